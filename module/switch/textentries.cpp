// Indexers of the tables whose entries are texts: uplink port names and
// ids, uplinks (the name part of each entry), the team policies' uplink
// names and a LAG's uplink names. An index is accepted when, read as an
// unsigned 32-bit value, it is below the table's count (or its fixed
// capacity); a getter reads the entry's text up to its NUL, a setter copies
// at most the entry's width and zero-fills the rest.
#include "tables.h"

namespace {

struct TextTable {
  const char *get, *set, *type;  // the functions, and the record in messages
  int count_offset;              // the 32-bit count; -1: a fixed capacity
  uint32_t capacity;
  size_t start, size, width;     // entries: first byte, stride, text width
};

const TextTable kUplinkPorts = {"VSUplinkPorts___getitem__", "VSUplinkPorts___setitem__",
                                "VSUplinkPorts *", 0, 0, 4, 81, 81};
const TextTable kUplinkPortIds = {"VSUplinkPortIds___getitem__", "VSUplinkPortIds___setitem__",
                                  "VSUplinkPortIds *", 0, 0, 4, 48, 48};
// An entry is a 32-byte name and then the port id, which a setter leaves.
const TextTable kUplinks = {"VSUplinks___getitem__", "VSUplinks___setitem__", "VSUplinks *",
                            4, 0, 8, 36, 32};
const TextTable kTeamPolicy = {"VSTeamPolicy___getitem__", "VSTeamPolicy___setitem__",
                               "VSTeamPolicy *", -1, 32, 24, 81, 81};
const TextTable kLSTeamPolicy = {"LSTeamPolicy___getitem__", "LSTeamPolicy___setitem__",
                                 "LSTeamPolicy *", -1, 32, 156, 81, 81};
const TextTable kLAGUplinks = {"VSLAGStatus___getitem__", "VSLAGStatus___setitem__",
                               "VSLAGStatus *", 84, 0, 88, 32, 32};

// The entry that index i names, or null: a rejected index (nothing raised)
// or a refusal (raised). *room becomes the bytes known from the entry on.
char *entry(const TextTable &t, const char *fn, void *rec, size_t *room, int i) {
  if (!rec) {
    sw::null_argument(fn, 1, t.type);
    return nullptr;
  }
  uint32_t bound = t.capacity;
  if (t.count_offset >= 0) {
    if (!sw::head_fits(fn, *room, (size_t)t.count_offset + 4))
      return nullptr;
    bound = sw::count_at((char *)rec + t.count_offset);
  }
  if ((uint32_t)i >= bound || !sw::entry_fits(fn, i, t.start, t.size, *room))
    return nullptr;
  size_t offset = t.start + (size_t)(uint32_t)i * t.size;
  if (*room != sw::kUnknown)
    *room -= offset;
  return (char *)rec + offset;
}

PyObject *get(const TextTable &t, void *rec, size_t room, int i, bool say) {
  char *p = entry(t, t.get, rec, &room, i);
  if (p)
    return sw::text_at(p, room);
  if (PyErr_Occurred())
    return nullptr;
  if (say)
    sw::say_invalid_index();
  Py_RETURN_NONE;
}

void set(const TextTable &t, void *rec, size_t room, int i, const char *text) {
  char *p = entry(t, t.set, rec, &room, i);
  if (!p) {
    if (!PyErr_Occurred())
      sw::say_invalid_index();
    return;
  }
  // None stores the empty text; a text of the full width or longer fills
  // the entry without a NUL.
  size_t n = text ? strnlen(text, t.width) : 0;
  memmove(p, text ? text : "", n);
  memset(p + n, 0, t.width - n);
}

int count(const char *fn, const char *type, void *rec, size_t room, size_t offset) {
  if (!rec)
    return sw::null_argument(fn, 1, type);
  if (!sw::head_fits(fn, room, offset + 4))
    return 0;
  return (int32_t)sw::count_at((char *)rec + offset);
}

}  // namespace

int impl_VSUplinkPorts___len__(VSUplinkPorts *t, size_t room) {
  return count("VSUplinkPorts___len__", "VSUplinkPorts *", t, room, 0);
}

int impl_VSUplinkPortIds___len__(VSUplinkPortIds *t, size_t room) {
  return count("VSUplinkPortIds___len__", "VSUplinkPortIds *", t, room, 0);
}

int impl_VSUplinks___len__(VSUplinks *t, size_t room) {
  return count("VSUplinks___len__", "VSUplinks *", t, room, 4);
}

#define TEXT_TABLE(REC, TABLE)                                                   \
  PyObject *impl_##REC##___getitem__(REC *t, size_t room, int i) {               \
    return get(TABLE, t, room, i, true);                                         \
  }                                                                              \
  void impl_##REC##___setitem__(REC *t, size_t room, int i, char const *text) {  \
    set(TABLE, t, room, i, text);                                                \
  }

TEXT_TABLE(VSUplinkPorts, kUplinkPorts)
TEXT_TABLE(VSUplinkPortIds, kUplinkPortIds)
TEXT_TABLE(VSUplinks, kUplinks)
TEXT_TABLE(VSTeamPolicy, kTeamPolicy)
TEXT_TABLE(LSTeamPolicy, kLSTeamPolicy)
TEXT_TABLE(VSLAGStatus, kLAGUplinks)

// The same entries as VSLAGStatus___getitem__, but a rejected index is None
// without the message.
PyObject *impl_VSLAGStatus_get_uplink_name(VSLAGStatus *s, size_t room, int i) {
  TextTable t = kLAGUplinks;
  t.get = "VSLAGStatus_get_uplink_name";
  return get(t, s, room, i, false);
}
