// Readers of the packed records the livetrace calls return: sessions and
// their list, count-action results and their entries, per-port data.
// Multi-byte fields are read in host order, from any alignment. A record
// known to lie in a block of the module's is never read past its end.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "livetrace.h"

namespace {

constexpr size_t kSessionSize = 22, kMaxSessions = 32, kEntrySize = 26;

PyObject *null_record(const char *fn, const char *type, int n = 1) {
  PyErr_Format(PyExc_ValueError, "invalid null reference in method '%s', argument %d of type '%s'",
               fn, n, type);
  return nullptr;
}

// Whether `need` bytes from the record's address lie in its memory (`room`
// bytes, SIZE_MAX when not known); else raises.
bool holds(const char *fn, size_t room, size_t need) {
  if (room >= need)
    return true;
  PyErr_Format(PyExc_ValueError,
               "in method '%s': the record needs %zu bytes from its address, its memory "
               "holds %zu", fn, need, room);
  return false;
}

// The unsigned field of `width` bytes at `offset`.
PyObject *read(const void *rec, size_t room, const char *fn, const char *type, size_t offset,
               size_t width) {
  if (!rec)
    return null_record(fn, type);
  if (!holds(fn, room, offset + width))
    return nullptr;
  unsigned long long v = 0;
  memcpy(&v, (const char *)rec + offset, width);  // host order, little-endian hosts
  return dp::FromUnsignedLongLong(v);
}

// Session `index` of the list, or null: without an error when the index is
// outside the list's count, with one when it lies past the 32 sessions a
// list holds or past the list's memory.
LTRIoctlSession *session_at(LTRIoctlSessionList *list, int index, size_t room) {
  if (!holds("GetSessionEntry", room, 1))
    return nullptr;
  unsigned char count = *(const unsigned char *)list;
  if (index < 0 || index >= count)
    return nullptr;
  size_t end = 1 + kSessionSize * ((size_t)index + 1);
  if ((size_t)index >= kMaxSessions) {
    PyErr_Format(PyExc_ValueError,
                 "GetSessionEntry: index %d lies past the %zu sessions a list holds (its "
                 "count is %u)", index, kMaxSessions, (unsigned)count);
    return nullptr;
  }
  if (!holds("GetSessionEntry", room, end))
    return nullptr;
  return (LTRIoctlSession *)((char *)list + 1 + kSessionSize * (size_t)index);
}

const char kSession[] = "LTRIoctlSession *";
const char kList[] = "LTRIoctlSessionList *";
const char kInfo[] = "LTRIoctlCountActionResultInfo *";
const char kEntry[] = "LTRIoctlCountActionResultEntry *";
const char kPortData[] = "LTRIoctlPortData *";

}  // namespace

extern "C" DP_EXPORT LTRIoctlSession *GetSessionEntry(LTRIoctlSessionList *list, int index) {
  if (!list) {
    null_record("GetSessionEntry", kList);
    return nullptr;
  }
  uint32_t b = dp::block_by_base(list);
  return session_at(list, index, b ? dp::block_at(b)->size : (size_t)-1);
}

// The entry holds the list's memory while it lives (the helper's pointer
// result does).
LTRIoctlSession *impl_GetSessionEntry(LTRIoctlSessionList *list, size_t room, int index) {
  if (!list) {
    null_record("GetSessionEntry", kList);
    return nullptr;
  }
  return session_at(list, index, room);
}

#define READER(fn, Record, type, offset, width)                  \
  PyObject *impl_##fn(Record *rec, size_t room) {                \
    return read(rec, room, #fn, type, offset, width);            \
  }

READER(LTRIoctlSession_get_session_id, LTRIoctlSession, kSession, 0, 8)
READER(LTRIoctlSession_get_slot, LTRIoctlSession, kSession, 8, 1)
READER(LTRIoctlSession_get_bidir, LTRIoctlSession, kSession, 9, 1)
READER(LTRIoctlSession_get_port_id, LTRIoctlSession, kSession, 10, 4)
READER(LTRIoctlSession_get_actions, LTRIoctlSession, kSession, 14, 2)
READER(LTRIoctlSession_get_dest_port_id, LTRIoctlSession, kSession, 16, 4)
READER(LTRIoctlSession_get_dest_actions, LTRIoctlSession, kSession, 20, 2)
READER(LTRIoctlSessionList___len__, LTRIoctlSessionList, kList, 0, 1)
READER(LTRIoctlCountActionResultEntry_get_type, LTRIoctlCountActionResultEntry, kEntry, 16, 2)
READER(LTRIoctlCountActionResultEntry_get_number, LTRIoctlCountActionResultEntry, kEntry, 18, 8)
READER(LTRIoctlPortData_get_session_id, LTRIoctlPortData, kPortData, 0, 8)
READER(LTRIoctlPortData_get_filtered, LTRIoctlPortData, kPortData, 8, 8)
READER(LTRIoctlPortData_get_actions, LTRIoctlPortData, kPortData, 16, 2)
READER(LTRIoctlPortData_get_timeout, LTRIoctlPortData, kPortData, 18, 2)
READER(LTRIoctlPortData_get_slot, LTRIoctlPortData, kPortData, 20, 1)

PyObject *impl_LTRIoctlCountActionResultInfo___len__(LTRIoctlCountActionResultInfo *info,
                                                     size_t room) {
  const char fn[] = "LTRIoctlCountActionResultInfo___len__";
  if (!info)
    return null_record(fn, kInfo);
  if (!holds(fn, room, 8))
    return nullptr;
  int32_t low;  // the low 32 bits of the 64-bit count, read as signed
  memcpy(&low, info, sizeof low);
  return dp::FromLong(low);
}

PyObject *impl_LTRIoctlCountActionResultInfo___getitem__(LTRIoctlCountActionResultInfo *info,
                                                         size_t room, int index) {
  const char fn[] = "LTRIoctlCountActionResultInfo___getitem__";
  if (!info)
    return null_record(fn, kInfo);
  if (!holds(fn, room, 8))
    return nullptr;
  // The record counts its entries: none past the count is read.
  uint64_t count;
  memcpy(&count, info, sizeof count);
  if (index < 0 || (uint64_t)index >= count) {
    PyErr_SetString(PyExc_ValueError, "Range Error");
    return nullptr;
  }
  size_t at = 8 + kEntrySize * (size_t)index;
  if (!holds(fn, room, at + kEntrySize))
    return nullptr;
  // A copy of Python's own, freed by the entry's destructor.
  void *copy = malloc(kEntrySize);
  uint32_t b = copy ? dp::block_new(copy, kEntrySize,
                                    dp::T(DPT_p_LTRIoctlCountActionResultEntry), nullptr)
                    : 0;
  if (!b) {
    free(copy);
    return PyErr_NoMemory();
  }
  memcpy(copy, (const char *)info + at, kEntrySize);
  PyObject *obj =
      dp::new_pointer_in(copy, dp::T(DPT_p_LTRIoctlCountActionResultEntry), dp::NEW_OWN, b);
  if (!obj) {
    dp::block_discard(b);
    free(copy);
  }
  return obj;
}

PyObject *impl_LTRIoctlCountActionResultEntry_get_port_id(LTRIoctlCountActionResultEntry *e,
                                                          size_t room) {
  const char fn[] = "LTRIoctlCountActionResultEntry_get_port_id";
  if (!e)
    return null_record(fn, kEntry);
  if (!holds(fn, room, 4))
    return nullptr;
  uint32_t port;
  memcpy(&port, e, sizeof port);
  char text[16];
  snprintf(text, sizeof text, "%u", port);
  return dp::FromCharPtr(text);
}

PyObject *impl_LTRIoctlCountActionResultEntry_get_lrp_id(LTRIoctlCountActionResultEntry *e,
                                                         size_t room) {
  const char fn[] = "LTRIoctlCountActionResultEntry_get_lrp_id";
  if (!e)
    return null_record(fn, kEntry);
  if (!holds(fn, room, 16))
    return nullptr;
  const unsigned char *u = (const unsigned char *)e;
  char text[40];
  snprintf(text, sizeof text,
           "%02hhx%02hhx%02hhx%02hhx-%02hhx%02hhx-%02hhx%02hhx-%02hhx%02hhx-"
           "%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx",
           u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12],
           u[13], u[14], u[15]);
  return dp::FromCharPtr(text);
}
