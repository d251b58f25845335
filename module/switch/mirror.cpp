// Mirror session tables: a 20-byte head, numSessions sessions of 232 bytes,
// then numEntities entities of 52 bytes (a type, then a value whose form the
// type gives), all in one block. A table the module allocates is the
// caller's until free_dvmirror_session_table; the lists of session ids and
// promiscuous destinations are the host's.
//
// Positions stay inside the memory the module knows (a table it allocated,
// a record, a position into one) and inside the entity count a table
// states; a table of the library's is taken as its counts say.
#include <arpa/inet.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "checked_call.h"
#include "dp_constants.h"
#include "module_gen.h"

namespace {

constexpr uint32_t kMagic = 0xFACEBEEFu;
constexpr size_t kHead = sizeof(DVMirrorSessionTable);     // 20
constexpr size_t kSession = sizeof(DVMirrorSession);       // 232
constexpr size_t kEntity = sizeof(DVMirrorEntity);         // 52
constexpr size_t kListHead = 8;                            // totalEntries, numEntries
constexpr size_t kSessionId = 32;
constexpr size_t kPortId = sizeof(hyp_SwitchPortID);
constexpr size_t kDvPortText = 48, kUplinkText = 32;
// The value of an entity, from its offset 4: an IP entity's flag byte, then
// its address at offset 8; a MAC entity's six bytes.
constexpr size_t kValue = 4, kIpFlag = 4, kIpAddress = 8, kMac = 4;

const char kFree[] = "free_dvmirror_session_table";
const char kAlloc[] = "alloc_dvmirror_session_table";

// The indexers answer a rejected index with this text on standard output.
void invalid_index() {
  fputs("Invalid array index.", stdout);
  fflush(stdout);
}

bool null_reference(const char *func, int arg, const char *type) {
  PyErr_Format(PyExc_ValueError, "invalid null reference in method '%s', argument %d of type '%s'",
               func, arg, type);
  return false;
}

// Whether `need` bytes from the start of memory with `room` bytes left are
// inside it; else ValueError naming what lies past.
bool holds(const char *func, const char *what, size_t need, size_t room) {
  if (room == SIZE_MAX || need <= room)
    return true;
  PyErr_Format(PyExc_ValueError,
               "%s: the %s lies past the end of its memory: it needs %zu bytes from "
               "its address, the block has %zu",
               func, what, need, room);
  return false;
}

uint32_t load32(const void *p, size_t offset) {
  uint32_t v;
  memcpy(&v, (const char *)p + offset, sizeof v);
  return v;
}

void store32(void *p, size_t offset, uint32_t v) { memcpy((char *)p + offset, &v, sizeof v); }

// A table argument: not null, its head inside its memory.
bool table_arg(const char *func, const DVMirrorSessionTable *t, size_t room) {
  if (!t)
    return null_reference(func, 1, "DVMirrorSessionTable *");
  return holds(func, "table's head", kHead, room);
}

uint32_t num_sessions(const DVMirrorSessionTable *t) { return load32(t, 8); }
uint32_t num_entities(const DVMirrorSessionTable *t) { return load32(t, 12); }

bool entity_arg(const char *func, const DVMirrorEntity *e, size_t room) {
  if (!e)
    return null_reference(func, 1, "DVMirrorEntity *");
  return holds(func, "entity", kEntity, room);
}

// A list argument (session ids, destinations): not null, its head inside.
bool list_arg(const char *func, const void *l, const char *type, size_t room) {
  if (!l)
    return null_reference(func, 1, type);
  return holds(func, "list's head", kListHead, room);
}

// A decimal integer read from the start of the text, as atoi reads it:
// leading spaces and a sign, up to the first non-digit, 0 without digits.
long leading_integer(const char *text) { return strtol(text, nullptr, 10); }

}  // namespace

// ---- allocating and releasing

DVMirrorSessionTable *alloc_dvmirror_session_table(int sessions, int entities) {
  if (sessions < 0 || entities < 0)
    return nullptr;
  long long size = (long long)kHead + (long long)kSession * sessions +
                   (long long)kEntity * entities;
  if (size > INT32_MAX)
    return nullptr;
  void *p = dp::caller_alloc(1, (size_t)size, dp::T(DPT_p_DVMirrorSessionTable), kFree);
  if (!p)
    return nullptr;
  store32(p, 0, kMagic);
  store32(p, 8, (uint32_t)sessions);
  store32(p, 12, (uint32_t)entities);
  return (DVMirrorSessionTable *)p;
}

// Only a table of alloc_dvmirror_session_table, once; None is nothing to free.
void free_dvmirror_session_table(DVMirrorSessionTable *t) {
  if (t)
    dp::caller_block_release(t, kFree, kAlloc);
}

// ---- sessions

DVMirrorSession *impl_DVMirrorSessionTable___getitem__(DVMirrorSessionTable *t, size_t room,
                                                       int i) {
  static const char kFunc[] = "DVMirrorSessionTable___getitem__";
  if (!table_arg(kFunc, t, room))
    return nullptr;
  if ((uint32_t)i >= num_sessions(t)) {
    invalid_index();
    return nullptr;
  }
  size_t offset = kHead + kSession * (uint32_t)i;
  if (!holds(kFunc, "session", offset + kSession, room))
    return nullptr;
  return (DVMirrorSession *)((char *)t + offset);
}

void impl_DVMirrorSessionTable___setitem__(DVMirrorSessionTable *t, size_t room, int i,
                                           DVMirrorSession const *src, size_t src_room) {
  static const char kFunc[] = "DVMirrorSessionTable___setitem__";
  if (!table_arg(kFunc, t, room))
    return;
  if ((uint32_t)i >= num_sessions(t)) {
    invalid_index();
    return;
  }
  if (!src) {
    null_reference(kFunc, 3, "DVMirrorSession const *");
    return;
  }
  size_t offset = kHead + kSession * (uint32_t)i;
  if (!holds(kFunc, "session", offset + kSession, room) ||
      !holds(kFunc, "session copied from", kSession, src_room))
    return;
  memmove((char *)t + offset, src, kSession);
}

DVMirrorSession *impl_DVMirrorSessionTable_get_first_session(DVMirrorSessionTable *t,
                                                             size_t room) {
  static const char kFunc[] = "DVMirrorSessionTable_get_first_session";
  if (!table_arg(kFunc, t, room))
    return nullptr;
  return (DVMirrorSession *)((char *)t + kHead);
}

// ---- entities

// The entity at index i of the entity area. The caller passes a session's
// startIdx and steps through its entities; an index of numEntities is the
// end of the area (a session without entities may start there), any
// further one is refused.
DVMirrorEntity *impl_DVMirrorSessionTable_get_first_session_entity(DVMirrorSessionTable *t,
                                                                   size_t room, int i) {
  static const char kFunc[] = "DVMirrorSessionTable_get_first_session_entity";
  if (!table_arg(kFunc, t, room))
    return nullptr;
  uint32_t entities = num_entities(t);
  if ((uint32_t)i > entities) {
    PyErr_Format(PyExc_ValueError, "%s: index %d is outside the table's %u entities", kFunc, i,
                 entities);
    return nullptr;
  }
  size_t offset = kHead + kSession * (size_t)num_sessions(t) + kEntity * (uint32_t)i;
  if (!holds(kFunc, "entity", offset + ((uint32_t)i < entities ? kEntity : 0), room))
    return nullptr;
  return (DVMirrorEntity *)((char *)t + offset);
}

// The next entity; from the last one of a block, the block's end. Only a
// whole entity is stepped over.
DVMirrorEntity *impl_DVMirrorEntity___next__(DVMirrorEntity *e, size_t room) {
  if (!entity_arg("DVMirrorEntity___next__", e, room))
    return nullptr;
  return (DVMirrorEntity *)((char *)e + kEntity);
}

PyObject *impl_DVMirrorEntity_get_entity(DVMirrorEntity *e, size_t room) {
  static const char kFunc[] = "DVMirrorEntity_get_entity";
  if (!entity_arg(kFunc, e, room))
    return nullptr;
  const unsigned char *p = (const unsigned char *)e;
  char buf[kEntity] = {0};
  switch ((int32_t)load32(e, 0)) {
  case MIRROR_ENTTYPE_DVPORT:
    memcpy(buf, p + kValue, strnlen((const char *)p + kValue, kDvPortText));
    break;
  case MIRROR_ENTTYPE_UPLINK:
    memcpy(buf, p + kValue, strnlen((const char *)p + kValue, kUplinkText));
    break;
  case MIRROR_ENTTYPE_VLAN: {
    uint16_t vlan;
    memcpy(&vlan, p + kValue, sizeof vlan);
    snprintf(buf, sizeof buf, "%d", vlan);
    break;
  }
  case MIRROR_ENTTYPE_IP:
    if (!inet_ntop(p[kIpFlag] ? AF_INET6 : AF_INET, p + kIpAddress, buf, sizeof buf))
      buf[0] = 0;
    break;
  case MIRROR_ENTTYPE_PORT:
    snprintf(buf, sizeof buf, "%d", (int32_t)load32(e, kValue));
    break;
  case MIRROR_ENTTYPE_MAC:
    snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", p[kMac], p[kMac + 1],
             p[kMac + 2], p[kMac + 3], p[kMac + 4], p[kMac + 5]);
    break;
  default:
    break;
  }
  return dp::FromCharPtrAndSize(buf, strnlen(buf, sizeof buf));
}

// The entity's current type says how the text is read; text that does not
// read as that type leaves the entity as it was.
void impl_DVMirrorEntity_set_entity(DVMirrorEntity *e, size_t room, char const *text) {
  static const char kFunc[] = "DVMirrorEntity_set_entity";
  if (!entity_arg(kFunc, e, room))
    return;
  if (!text) {
    null_reference(kFunc, 2, "char const *");
    return;
  }
  unsigned char *p = (unsigned char *)e;
  switch ((int32_t)load32(e, 0)) {
  case MIRROR_ENTTYPE_DVPORT:
    strncpy((char *)p + kValue, text, kDvPortText);
    break;
  case MIRROR_ENTTYPE_UPLINK:
    strncpy((char *)p + kValue, text, kUplinkText);
    p[kValue + kUplinkText - 1] = 0;
    break;
  case MIRROR_ENTTYPE_VLAN: {
    uint16_t vlan = (uint16_t)leading_integer(text);
    memcpy(p + kValue, &vlan, sizeof vlan);
    break;
  }
  case MIRROR_ENTTYPE_IP: {
    unsigned char addr[16];
    if (inet_pton(AF_INET, text, addr) == 1) {
      memcpy(p + kIpAddress, addr, 4);
      p[kIpFlag] = 0;
    } else if (inet_pton(AF_INET6, text, addr) == 1) {
      memcpy(p + kIpAddress, addr, 16);
      p[kIpFlag] = 1;
    }
    break;
  }
  case MIRROR_ENTTYPE_PORT:
    store32(e, kValue, (uint32_t)leading_integer(text));
    break;
  case MIRROR_ENTTYPE_MAC:
    // Bytes after the first that does not read are left as they were.
    sscanf(text, "%2hhx:%2hhx:%2hhx:%2hhx:%2hhx:%2hhx", p + kMac, p + kMac + 1, p + kMac + 2,
           p + kMac + 3, p + kMac + 4, p + kMac + 5);
    break;
  default:
    break;
  }
}

// Markers of the libraries' headers, with nothing to do at run time.
void impl_MIRROR_ENCAP_TYPE(void) {}

void impl_MIRROR_ASSERT(void) {}

// ---- the lists the host hands out

PyObject *impl_VSDVMirrorSessionIDs___getitem__(VSDVMirrorSessionIDs *l, size_t room, int i) {
  static const char kFunc[] = "VSDVMirrorSessionIDs___getitem__";
  if (!list_arg(kFunc, l, "VSDVMirrorSessionIDs *", room))
    return nullptr;
  if ((uint32_t)i >= load32(l, 4)) {
    invalid_index();
    Py_RETURN_NONE;
  }
  size_t offset = kListHead + kSessionId * (uint32_t)i;
  if (!holds(kFunc, "session id", offset + kSessionId, room))
    return nullptr;
  return PyBytes_FromStringAndSize((const char *)l + offset, kSessionId);
}

hyp_uint32 impl_VSPromiscSessionActiveDsts___getitem__(VSPromiscSessionActiveDsts *l,
                                                       size_t room, int i) {
  static const char kFunc[] = "VSPromiscSessionActiveDsts___getitem__";
  if (!list_arg(kFunc, l, "VSPromiscSessionActiveDsts *", room))
    return 0;
  if ((uint32_t)i >= load32(l, 4)) {
    invalid_index();
    return 0;
  }
  size_t offset = kListHead + kPortId * (uint32_t)i;
  if (!holds(kFunc, "port id", offset + kPortId, room))
    return 0;
  return load32(l, offset);
}

void impl_VSPromiscSessionActiveDsts___setitem__(VSPromiscSessionActiveDsts *l, size_t room,
                                                 int i, hyp_SwitchPortID port) {
  static const char kFunc[] = "VSPromiscSessionActiveDsts___setitem__";
  if (!list_arg(kFunc, l, "VSPromiscSessionActiveDsts *", room))
    return;
  if ((uint32_t)i >= load32(l, 4)) {
    invalid_index();
    return;
  }
  size_t offset = kListHead + kPortId * (uint32_t)i;
  if (holds(kFunc, "port id", offset + kPortId, room))
    store32(l, offset, port);
}

// ---- appending: the library reads every session and entity the head counts

PyObject *_wrap_VSDVS_AppendDVMirrorSessions(PyObject *self, PyObject *args) {
  dpcli_switch::CheckedArg a;
  if (!dpcli_switch::resolve_arg(args, 2, dp::T(DPT_p_DVMirrorSessionTable), &a))
    // No argument to check: the form's parsing reports it.
    return PyErr_Occurred() ? nullptr : _wrap_VSDVS_AppendDVMirrorSessions__form1(self, args);
  size_t room = a.room();
  if (a.ptr && room != SIZE_MAX) {
    bool head = room >= kHead;
    uint32_t sessions = head ? num_sessions((DVMirrorSessionTable *)a.ptr) : 0;
    uint32_t entities = head ? num_entities((DVMirrorSessionTable *)a.ptr) : 0;
    size_t need = kHead + kSession * (size_t)sessions + kEntity * (size_t)entities;
    if (need > room) {
      PyErr_Format(PyExc_ValueError,
                   "VSDVS_AppendDVMirrorSessions: the table's %u sessions and %u entities "
                   "need %zu bytes, its memory holds %zu",
                   sessions, entities, need, room);
      a.release();
      return nullptr;
    }
  }
  PyObject *r = _wrap_VSDVS_AppendDVMirrorSessions__form1(self, a.args);
  a.release();
  return r;
}
