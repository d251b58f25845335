// The request records a caller allocates before a call and gives back with
// the partner function: tables sized by a count, a property query with its
// value buffer, a switch information record. They are exported for other
// native code too (which calls them holding the interpreter lock).
//
// Each is a block of the module's that only its partner gives back: no
// destructor frees it, and a partner refuses any other memory (a record of
// new_<C>, a library's, one given back already) instead of freeing it.
// While a wrapped pointer into one lives, its memory stays (given back, it
// goes with the last of them).
#include <stdio.h>
#include <stdlib.h>

#include "tables.h"

namespace {

void *allocate(size_t size, int ty, const char *releaser) {
  return dp::caller_alloc(1, size, dp::T(ty), releaser);
}

// Table sizes are reckoned in 32-bit signed arithmetic: a negative count,
// or a size past that range, is a failed allocation (0).
size_t table_size(int n, long long base, long long per) {
  long long size = base + per * n;
  return n < 0 || size > INT32_MAX ? 0 : (size_t)size;
}

void give_back(void *p, const char *releaser, const char *maker) {
  if (p)  // None is nothing, as for free()
    dp::caller_block_release(p, releaser, maker);
}

const char kFreeLSTeams[] = "free_ls_team_table";
const char kFreeRTM[] = "free_rtm_query";
const char kFreeRTMMod[] = "free_rtm_mod_query";
const char kFreeFab[] = "free_fab_query";
const char kFreeInfo[] = "free_vs_info";

}  // namespace

extern "C" DP_EXPORT LSTeamTable *alloc_ls_team_table(int n) {
  size_t size = table_size(n, 4, sizeof(LSTeamPolicy));
  auto *t = size ? (LSTeamTable *)allocate(size, DPT_p_LSTeamTable, kFreeLSTeams) : nullptr;
  if (t)
    t->numLSTeam = (uint32_t)n;
  return t;
}

extern "C" DP_EXPORT void free_ls_team_table(LSTeamTable *t) {
  give_back(t, kFreeLSTeams, "alloc_ls_team_table");
}

extern "C" DP_EXPORT RTMIOCtlQuery *alloc_rtm_query(int n) {
  size_t size = table_size(n, 9, sizeof(RTM_Portset));
  auto *q = size ? (RTMIOCtlQuery *)allocate(size, DPT_p_RTMIOCtlQuery, kFreeRTM) : nullptr;
  if (!q) {
    printf("Calloc failed for RTMIOCtlQuery");
    return nullptr;
  }
  uint32_t count = (uint32_t)n, outage = 0;
  memcpy(&q->numPortsets, &count, 4);  // packed: no aligned stores
  memcpy(&q->maxAllowedOutage, &outage, 4);
  return q;
}

extern "C" DP_EXPORT void free_rtm_query(RTMIOCtlQuery *q) {
  give_back(q, kFreeRTM, "alloc_rtm_query");
}

extern "C" DP_EXPORT RTMModIOCtlQuery *alloc_rtm_mod_query(int n) {
  size_t size = table_size(n, 132, sizeof(RTM_ModInfo));
  auto *q = size ? (RTMModIOCtlQuery *)allocate(size, DPT_p_RTMModIOCtlQuery, kFreeRTMMod)
                 : nullptr;
  if (!q) {
    printf("Calloc failed for RTMModIOCtlQuery");
    return nullptr;
  }
  uint32_t count = (uint32_t)n;
  memcpy(&q->numMod, &count, 4);
  return q;
}

extern "C" DP_EXPORT void free_rtm_mod_query(RTMModIOCtlQuery *q) {
  give_back(q, kFreeRTMMod, "alloc_rtm_mod_query");
}

// The query first, then its value buffer. A size of 0 or less has no
// buffer: propValue is null.
extern "C" DP_EXPORT FABQuery *alloc_fab_query(int size) {
  auto *q = (FABQuery *)allocate(sizeof(FABQuery), DPT_p_FABQuery, kFreeFab);
  if (!q) {
    printf("Calloc failed for FABQuery");
    return nullptr;
  }
  char *value = nullptr;
  if (size > 0 && !(value = (char *)calloc(1, (size_t)size))) {
    printf("Calloc failed for property value");
    dp::caller_discard(q);
    return nullptr;
  }
  int32_t len = size;
  memcpy(q, &len, 4);
  memcpy((char *)q + 4, &value, sizeof value);
  return q;
}

// The value first (the string setter may have put a copy of its own
// there), then the query; a pointer into it that outlives the query reads
// no value.
extern "C" DP_EXPORT void free_fab_query(FABQuery *q) {
  if (!q)
    return;
  uint32_t b = dp::caller_block(q, kFreeFab, "alloc_fab_query");
  if (!b)
    return;
  char *value;
  memcpy(&value, (char *)q + 4, sizeof value);
  if (value)
    dp::string_disowned(value);
  free(value);
  memset((char *)q + 4, 0, sizeof value);
  dp::block_release(b);
}

// Zeroed although nothing is promised of its contents: no caller sees what
// the allocator left there.
extern "C" DP_EXPORT VSInfo *alloc_vs_info(void) {
  auto *info = (VSInfo *)allocate(sizeof(VSInfo), DPT_p_VSInfo, kFreeInfo);
  if (!info)
    printf("malloc failed for VSInfo");
  return info;
}

extern "C" DP_EXPORT void free_vs_info(VSInfo *info) {
  give_back(info, kFreeInfo, "alloc_vs_info");
}
