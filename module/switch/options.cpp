// Runtime option blocks: a totalLength, then type-length-value options laid
// end to end from offset 4 (an integer option is 8 bytes, a text option its
// header, the text and one zero byte, with no padding). The methods build
// and walk a block; the option names are the table behind cvar.
//
// A block the module allocated has a known size: no option is read or
// written past it, and a totalLength that runs past it is refused. A block
// of the library's is taken as its totalLength says.
#include <stdint.h>
#include <string.h>

#include "checked_call.h"
#include "module_gen.h"

extern const char *const dp_runtime_option_names[];

namespace {

constexpr uint16_t kLastIntOption = 14;   // types 0..14 hold a 32-bit value
constexpr uint16_t kNamedOptions = 17;    // entries of the name table
constexpr size_t kIntOptionLength = 8;
constexpr size_t kMaxOptionText = 127;
constexpr size_t kHeader = 4;

void null_reference(const char *func, int arg, const char *type) {
  PyErr_Format(PyExc_ValueError, "invalid null reference in method '%s', argument %d of type '%s'",
               func, arg, type);
}

void past_memory(const char *func, const char *what, size_t need, size_t room) {
  PyErr_Format(PyExc_ValueError,
               "%s: the %s lies past the end of its memory: it needs %zu bytes from "
               "its address, the block has %zu",
               func, what, need, room);
}

uint32_t total_length(const VSRuntimeOptions *block) {
  uint32_t n;
  memcpy(&n, block, sizeof n);
  return n;
}

uint16_t header_field(const VSRuntimeOptionHeader *h, size_t offset) {
  uint16_t v;
  memcpy(&v, (const char *)h + offset, sizeof v);
  return v;
}

// The end of the block's options (its address plus totalLength), checked
// against the memory the module knows of; false with the error raised.
bool block_end(const char *func, VSRuntimeOptions *block, size_t room, uintptr_t *end) {
  if (!block) {
    null_reference(func, 1, "VSRuntimeOptions *");
    return false;
  }
  if (room < sizeof(uint32_t)) {
    past_memory(func, "block's totalLength", sizeof(uint32_t), room);
    return false;
  }
  uint32_t total = total_length(block);
  if (room != SIZE_MAX && total > room) {
    PyErr_Format(PyExc_ValueError,
                 "%s: the block's totalLength %u runs past its memory of %zu bytes",
                 func, total, room);
    return false;
  }
  *end = (uintptr_t)block + total;
  return true;
}

// Whether an option position lies inside the block: strictly below its end,
// and, in memory the module knows, not before its start (a header of
// another block is outside this one).
bool inside(const VSRuntimeOptions *block, size_t room, uintptr_t pos, uintptr_t end) {
  if (room != SIZE_MAX && pos < (uintptr_t)block)
    return false;
  return pos < end;
}

// A header argument: not null, and its bytes inside its own memory.
bool header_arg(const char *func, int arg, const VSRuntimeOptionHeader *h, size_t room,
                size_t need) {
  if (!h) {
    null_reference(func, arg, "VSRuntimeOptionHeader *");
    return false;
  }
  if (room < need) {
    past_memory(func, "option", need, room);
    return false;
  }
  return true;
}

void write_header(VSRuntimeOptionHeader *h, uint16_t type, uint16_t length) {
  memcpy((char *)h, &type, sizeof type);
  memcpy((char *)h + 2, &length, sizeof length);
}

}  // namespace

VSRuntimeOptionHeader *impl_VSRuntimeOptions_get_first_option(VSRuntimeOptions *block,
                                                              size_t room) {
  static const char kFunc[] = "VSRuntimeOptions_get_first_option";
  if (!block) {
    null_reference(kFunc, 1, "VSRuntimeOptions *");
    return nullptr;
  }
  // totalLength is not looked at: the caller checks it before reading.
  if (room < kHeader) {
    past_memory(kFunc, "first option", kHeader, room);
    return nullptr;
  }
  return (VSRuntimeOptionHeader *)((char *)block + kHeader);
}

VSRuntimeOptionHeader *impl_VSRuntimeOptions_get_next_option(VSRuntimeOptions *block,
                                                             size_t room,
                                                             VSRuntimeOptionHeader *hdr,
                                                             size_t hdr_room) {
  static const char kFunc[] = "VSRuntimeOptions_get_next_option";
  uintptr_t end;
  if (!block_end(kFunc, block, room, &end) || !header_arg(kFunc, 2, hdr, hdr_room, kHeader))
    return nullptr;
  uintptr_t next = (uintptr_t)hdr + header_field(hdr, 2);
  return inside(block, room, next, end) ? (VSRuntimeOptionHeader *)next : nullptr;
}

VSRuntimeOptionHeader *impl_VSRuntimeOptions_add_int_option(VSRuntimeOptions *block,
                                                            size_t room,
                                                            VSRuntimeOptionHeader *hdr,
                                                            size_t hdr_room, char *, int type,
                                                            int value) {
  static const char kFunc[] = "VSRuntimeOptions_add_int_option";
  uintptr_t end;
  if (!block_end(kFunc, block, room, &end) || !header_arg(kFunc, 2, hdr, hdr_room, 0))
    return nullptr;
  uintptr_t next = (uintptr_t)hdr + kIntOptionLength;
  if (!inside(block, room, (uintptr_t)hdr, end) || !inside(block, room, next, end))
    return nullptr;
  // Inside the block by its totalLength, yet the header's own memory may be
  // shorter (a header of another block, the library's block).
  if (hdr_room < kIntOptionLength) {
    past_memory(kFunc, "option", kIntOptionLength, hdr_room);
    return nullptr;
  }
  uint32_t v = (uint32_t)value;
  write_header(hdr, (uint16_t)type, (uint16_t)kIntOptionLength);
  memcpy((char *)hdr + kHeader, &v, sizeof v);
  return (VSRuntimeOptionHeader *)next;
}

VSRuntimeOptionHeader *impl_VSRuntimeOptions_add_str_option(VSRuntimeOptions *block,
                                                            size_t room,
                                                            VSRuntimeOptionHeader *hdr,
                                                            size_t hdr_room, char *, int type,
                                                            char *text) {
  static const char kFunc[] = "VSRuntimeOptions_add_str_option";
  uintptr_t end;
  if (!block_end(kFunc, block, room, &end) || !header_arg(kFunc, 2, hdr, hdr_room, 0))
    return nullptr;
  if (!text) {
    null_reference(kFunc, 5, "char *");
    return nullptr;
  }
  size_t n = strlen(text);
  uint16_t length = (uint16_t)(n + kHeader + 1);
  uintptr_t next = (uintptr_t)hdr + length;
  if (n > kMaxOptionText || !inside(block, room, (uintptr_t)hdr, end) ||
      !inside(block, room, next, end))
    return nullptr;
  if (hdr_room < length) {
    past_memory(kFunc, "option", length, hdr_room);
    return nullptr;
  }
  write_header(hdr, (uint16_t)type, length);
  memcpy((char *)hdr + kHeader, text, n + 1);
  return (VSRuntimeOptionHeader *)next;
}

void impl_VSRuntimeOptions_set_options_length(VSRuntimeOptions *block, size_t room, int n) {
  static const char kFunc[] = "VSRuntimeOptions_set_options_length";
  if (!block) {
    null_reference(kFunc, 1, "VSRuntimeOptions *");
    return;
  }
  if (room < sizeof(uint32_t)) {
    past_memory(kFunc, "block's totalLength", sizeof(uint32_t), room);
    return;
  }
  // Any length is stored as the caller says; reading past the memory is
  // refused when the block is walked.
  uint32_t total = (uint32_t)n + (uint32_t)kHeader;
  memcpy(block, &total, sizeof total);
}

PyObject *impl_VSRuntimeOptionHeader_get_option_name(VSRuntimeOptionHeader *hdr, size_t room) {
  static const char kFunc[] = "VSRuntimeOptionHeader_get_option_name";
  if (!header_arg(kFunc, 1, hdr, room, kHeader))
    return nullptr;
  uint16_t type = header_field(hdr, 0);
  if (type >= kNamedOptions) {
    PyErr_Format(PyExc_ValueError, "%s: option type %u has no name: the table names types 0 to %u",
                 kFunc, (unsigned)type, (unsigned)(kNamedOptions - 1));
    return nullptr;
  }
  return dp::FromCharPtr(dp_runtime_option_names[type]);
}

PyObject *impl_VSRuntimeOptionHeader_get_option_value(VSRuntimeOptionHeader *hdr, size_t room) {
  static const char kFunc[] = "VSRuntimeOptionHeader_get_option_value";
  if (!header_arg(kFunc, 1, hdr, room, kHeader))
    return nullptr;
  const char *data = (const char *)hdr + kHeader;
  if (header_field(hdr, 0) <= kLastIntOption) {
    if (room < kIntOptionLength) {
      past_memory(kFunc, "option", kIntOptionLength, room);
      return nullptr;
    }
    uint32_t v;
    memcpy(&v, data, sizeof v);
    return dp::FromUnsignedLong(v);
  }
  // The text up to its zero byte, never past the memory the module knows.
  size_t n = room == SIZE_MAX ? strlen(data) : strnlen(data, room - kHeader);
  return PyBytes_FromStringAndSize(data, (Py_ssize_t)n);
}

int get_runtime_option_type_from_name(char *name) {
  if (!name)
    return -1;
  for (int i = 0; i < kNamedOptions; ++i)
    if (strcmp(name, dp_runtime_option_names[i]) == 0)
      return i;
  return -1;
}

// ---- the library calls, with the memory they will read checked first

// A block of the module's whose totalLength runs past its memory would have
// the library read past it: refused before the call.
PyObject *_wrap_VSHYP_SetRuntimeOptions(PyObject *self, PyObject *args) {
  dpcli_switch::CheckedArg a;
  if (!dpcli_switch::resolve_arg(args, 0, dp::T(DPT_p_VSRuntimeOptions), &a))
    // No argument to check: the form's parsing reports it.
    return PyErr_Occurred() ? nullptr : _wrap_VSHYP_SetRuntimeOptions__form1(self, args);
  size_t room = a.room();
  if (a.ptr && (room < sizeof(uint32_t) ||
                (room != SIZE_MAX && total_length((VSRuntimeOptions *)a.ptr) > room))) {
    PyErr_Format(PyExc_ValueError,
                 "VSHYP_SetRuntimeOptions: the block's totalLength %u runs past its "
                 "memory of %zu bytes",
                 room < sizeof(uint32_t) ? 0u : total_length((VSRuntimeOptions *)a.ptr), room);
    a.release();
    return nullptr;
  }
  PyObject *r = _wrap_VSHYP_SetRuntimeOptions__form1(self, a.args);
  a.release();
  return r;
}

// The library reads `count` type codes: they must lie in the array's memory
// when the module knows it.
PyObject *_wrap_VSHYP_GetRuntimeOptions(PyObject *self, PyObject *args) {
  dpcli_switch::CheckedArg a;
  unsigned short count = 0;
  if (!dpcli_switch::resolve_arg(args, 0, dp::T(DPT_p_unsigned_short), &a))
    return PyErr_Occurred() ? nullptr : _wrap_VSHYP_GetRuntimeOptions__form1(self, args);
  if (a.ptr && PyTuple_GET_SIZE(args) == 2 &&
      dp::ToUnsignedShort(PyTuple_GET_ITEM(args, 1), &count) == dp::OK &&
      (size_t)count * sizeof(hyp_uint16) > a.room()) {
    PyErr_Format(PyExc_ValueError,
                 "VSHYP_GetRuntimeOptions: %u type codes need %zu bytes, the array's "
                 "memory holds %zu",
                 (unsigned)count, (size_t)count * sizeof(hyp_uint16), a.room());
    a.release();
    return nullptr;
  }
  PyObject *r = _wrap_VSHYP_GetRuntimeOptions__form1(self, a.args);
  a.release();
  return r;
}
