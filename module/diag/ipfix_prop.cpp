// The IPFIX per-port property record as Python sees it: made with its
// observation id, released, and its source address and observation id read
// and written from Python values.
#include <string.h>

#include "address.h"
#include "entries.h"
#include "ipfix.h"

namespace {

constexpr size_t kRecord = sizeof(IpfixOvlPortProp);  // the id text follows
constexpr size_t kMaxObsLen = 65535;                   // virtualObsLen is 16 bits
constexpr const char *kNoMemory = "Fail to alloc memory for IPFIX granular settings.";

// The unreleased block of ours that starts at p and was made as this record
// (or as any type), or 0.
uint32_t record_block(const void *p) {
  uint32_t b = dp::block_by_base(p);
  if (!b)
    return 0;
  const dp::Block *e = dp::block_at(b);
  return !e->released && (!e->ty || e->ty == dp::T(DPT_p_IpfixOvlPortProp)) ? b : 0;
}

}  // namespace

extern "C" DP_EXPORT IpfixOvlPortProp *New_IpfixOvlPortProp(PyObject *text) {
  const char *utf8 = nullptr;
  Py_ssize_t n = 0;
  if (text) {
    utf8 = PyUnicode_Check(text) ? PyUnicode_AsUTF8AndSize(text, &n) : nullptr;
    if (!utf8) {
      PyErr_Clear();  // a str without a UTF-8 form is missing too
      PyErr_SetString(PyExc_ValueError, "Missing virtualObsID");
      return nullptr;
    }
    if ((size_t)n > kMaxObsLen) {
      PyErr_SetString(PyExc_ValueError, "Too long virutalObsID, the maximun length is 65535.");
      return nullptr;
    }
  }
  size_t size = kRecord + (size_t)n;
  unsigned char *p = (unsigned char *)malloc(size);
  // A block of ours: Python's pointers to it are bounded by its size, and
  // only the module's records are released by Delete_IpfixOvlPortProp.
  uint32_t b = p ? dp::block_new(p, size, dp::T(DPT_p_IpfixOvlPortProp), nullptr) : 0;
  if (!b) {
    free(p);
    PyErr_SetString(PyExc_TypeError, kNoMemory);
    return nullptr;
  }
  memset(p, 0, size);
  uint16_t len = (uint16_t)n;
  memcpy(p + offsetof(IpfixOvlPortProp, virtualObsLen), &len, sizeof len);
  if (n)
    memcpy(p + kRecord, utf8, (size_t)n);
  return (IpfixOvlPortProp *)p;
}

extern "C" DP_EXPORT void Delete_IpfixOvlPortProp(IpfixOvlPortProp *prop) {
  uint32_t b = prop ? record_block(prop) : 0;
  if (b)
    dp::block_release(b);  // freed now, or when the last pointer into it goes
}

// Python's record holds its block: the field accessors and the methods
// below stay inside it.
PyObject *impl_New_IpfixOvlPortProp(PyObject *text) {
  IpfixOvlPortProp *prop = New_IpfixOvlPortProp(text);
  if (!prop)
    return nullptr;
  PyObject *obj = dp::new_pointer_in(prop, dp::T(DPT_p_IpfixOvlPortProp), 0,
                                     dp::block_by_base(prop));
  if (!obj)
    Delete_IpfixOvlPortProp(prop);
  return obj;
}

// The handle given lets go of the record at once, as delete_<C> does; a
// record the module did not make (the library's, a pointer into another
// record, one released before) is refused, never freed.
PyObject *_wrap_Delete_IpfixOvlPortProp(PyObject *, PyObject *args) {
  PyObject *obj;
  if (!PyArg_ParseTuple(args, "O:Delete_IpfixOvlPortProp", &obj))
    return nullptr;
  if (obj == Py_None)
    Py_RETURN_NONE;  // nothing to release
  dp::SwigPyObject *top, *s;
  if (dp::match_pointer(obj, dp::T(DPT_p_IpfixOvlPortProp), &top, &s) != dp::OK) {
    Py_XDECREF(top);
    dp::arg_error(dp::ERR_GENERIC,
                  "in method 'Delete_IpfixOvlPortProp', argument 1 of type 'IpfixOvlPortProp *'");
    return nullptr;
  }
  uint32_t held = dp::block_of(s);
  uint32_t b = s->ptr ? record_block(s->ptr) : 0;
  if (!b || (held && held != b)) {
    Py_DECREF(top);
    PyErr_SetString(PyExc_ValueError,
                    "Delete_IpfixOvlPortProp: the record is not one the module made "
                    "(owned by the library, a pointer into another record, or already "
                    "released)");
    return nullptr;
  }
  void *prop = s->ptr;
  s->own = 0;
  s->ptr = nullptr;
  if (held) {
    s->block = 0;
    --dp::block_at(b)->refs;  // the handle's hold, given up with the release
  }
  Delete_IpfixOvlPortProp((IpfixOvlPortProp *)prop);
  Py_DECREF(top);
  Py_RETURN_NONE;
}

PyObject *impl_IpfixOvlPortProp_get_virtualObsID(IpfixOvlPortProp *prop, size_t room) {
  static const char fn[] = "IpfixOvlPortProp_get_virtualObsID";
  if (!prop)
    return diag::null_reference(fn, 1, "IpfixOvlPortProp *");
  if (!diag::fits(fn, room, offsetof(IpfixOvlPortProp, virtualObsLen) + 2))
    return nullptr;
  uint16_t len;
  memcpy(&len, (const char *)prop + offsetof(IpfixOvlPortProp, virtualObsLen), sizeof len);
  // The text follows the record; in a block of ours it must end inside it.
  if (!diag::fits(fn, room, kRecord + len))
    return nullptr;
  const char *text = (const char *)prop + kRecord;
  return dp::FromCharPtrAndSize(text, strnlen(text, len));
}

PyObject *impl_IpfixOvlPortProp_set_sourceIP(IpfixOvlPortProp *prop, size_t room,
                                             PyObject *text) {
  static const char fn[] = "IpfixOvlPortProp_set_sourceIP";
  if (!prop)
    return diag::null_reference(fn, 1, "IpfixOvlPortProp *");
  if (!diag::fits(fn, room, offsetof(IpfixOvlPortProp, srcIPv4) + 4))
    return nullptr;
  hyp_uint32 addr;
  if (ip4FromStr(text, &addr, "sourceIP") < 0)
    return nullptr;
  memcpy((char *)prop + offsetof(IpfixOvlPortProp, srcIPv4), &addr, sizeof addr);
  Py_RETURN_NONE;
}

PyObject *impl_IpfixOvlPortProp_get_sourceIP(IpfixOvlPortProp *prop, size_t room) {
  static const char fn[] = "IpfixOvlPortProp_get_sourceIP";
  if (!prop)
    return diag::null_reference(fn, 1, "IpfixOvlPortProp *");
  if (!diag::fits(fn, room, offsetof(IpfixOvlPortProp, srcIPv4) + 4))
    return nullptr;
  hyp_uint32 addr;
  memcpy(&addr, (const char *)prop + offsetof(IpfixOvlPortProp, srcIPv4), sizeof addr);
  PyObject *text = ip4Str(addr);
  if (!text) {
    PyErr_Clear();
    PyErr_SetString(PyExc_ValueError, "Invalid source IP");
  }
  return text;
}
