// Indexers of the request tables whose entries are records: LS team
// policies, RTM portsets and RTM module infos. A getter gives a pointer to
// the entry inside the table (which keeps the table's memory while it
// lives); a setter copies a whole entry record into the slot. An index is
// accepted when, read as an unsigned 32-bit value, it is below the count at
// the table's start.
#include <stdio.h>

#include "tables.h"

namespace {

struct RecordTable {
  const char *get, *set, *type, *entry_type;  // functions; records in messages
  size_t start, size;                         // entries: first byte, size
};

const RecordTable kLSTeams = {"LSTeamTable___getitem__", "LSTeamTable___setitem__",
                              "LSTeamTable *", "LSTeamPolicy const *", 4, sizeof(LSTeamPolicy)};
const RecordTable kPortsets = {"RTMIOCtlQuery___getitem__", "RTMIOCtlQuery___setitem__",
                               "RTMIOCtlQuery *", "RTM_Portset const *", 9, sizeof(RTM_Portset)};
const RecordTable kModules = {"RTMModIOCtlQuery___getitem__", "RTMModIOCtlQuery___setitem__",
                              "RTMModIOCtlQuery *", "RTM_ModInfo const *", 132,
                              sizeof(RTM_ModInfo)};

// Slot i, or null: a rejected index (nothing raised) or a refusal (raised).
char *slot(const RecordTable &t, const char *fn, void *table, size_t room, int i) {
  if (!table) {
    sw::null_argument(fn, 1, t.type);
    return nullptr;
  }
  if (!sw::head_fits(fn, room, 4))
    return nullptr;
  if ((uint32_t)i >= sw::count_at(table) || !sw::entry_fits(fn, i, t.start, t.size, room))
    return nullptr;
  return (char *)table + t.start + (size_t)(uint32_t)i * t.size;
}

void *get(const RecordTable &t, void *table, size_t room, int i) {
  char *p = slot(t, t.get, table, room, i);
  if (!p && !PyErr_Occurred())
    sw::say_invalid_index();
  return p;
}

void set(const RecordTable &t, void *table, size_t room, int i, const void *entry,
         size_t entry_room) {
  char *p = slot(t, t.set, table, room, i);
  if (!p) {
    if (!PyErr_Occurred())
      sw::say_invalid_index();
    return;
  }
  // The entry is read only for an accepted index: a None record there, or
  // one smaller than an entry, is refused then.
  if (!entry) {
    sw::null_argument(t.set, 3, t.entry_type);
    return;
  }
  char arg[160];
  snprintf(arg, sizeof arg, "in method '%s', argument 3 of type '%s'", t.set, t.entry_type);
  if (!dp::source_room_fits(entry_room, t.size, arg))
    return;
  memmove(p, entry, t.size);
}

}  // namespace

LSTeamPolicy *impl_LSTeamTable___getitem__(LSTeamTable *t, size_t room, int i) {
  return (LSTeamPolicy *)get(kLSTeams, t, room, i);
}

void impl_LSTeamTable___setitem__(LSTeamTable *t, size_t room, int i, LSTeamPolicy const *e,
                                  size_t e_room) {
  set(kLSTeams, t, room, i, e, e_room);
}

RTM_Portset *impl_RTMIOCtlQuery___getitem__(RTMIOCtlQuery *q, size_t room, int i) {
  return (RTM_Portset *)get(kPortsets, q, room, i);
}

void impl_RTMIOCtlQuery___setitem__(RTMIOCtlQuery *q, size_t room, int i, RTM_Portset const *e,
                                    size_t e_room) {
  set(kPortsets, q, room, i, e, e_room);
}

RTM_ModInfo *impl_RTMModIOCtlQuery___getitem__(RTMModIOCtlQuery *q, size_t room, int i) {
  return (RTM_ModInfo *)get(kModules, q, room, i);
}

void impl_RTMModIOCtlQuery___setitem__(RTMModIOCtlQuery *q, size_t room, int i,
                                       RTM_ModInfo const *e, size_t e_room) {
  set(kModules, q, room, i, e, e_room);
}
