// The control API: checks its arguments and hands over to the call log, the
// fault table and the host.
#include "control.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "calls.h"
#include "faults.h"
#include "stores.h"

namespace {

struct Range {
  dpsim::ResultKind kind;
  long long lo, hi;
};

// One row per result kind, in ResultKind order. Integers accept both
// readings of their width (0xbad0001 and -1 are both statuses); a pointer
// result can only be made null.
constexpr Range kRanges[] = {
    {dpsim::RES_STATUS, INT32_MIN, UINT32_MAX},
    {dpsim::RES_INT, INT32_MIN, UINT32_MAX},
    {dpsim::RES_UINT, INT32_MIN, UINT32_MAX},
    {dpsim::RES_TEXT, 0, 0},
    {dpsim::RES_BOOLCHAR, INT8_MIN, UINT8_MAX},
    {dpsim::RES_POINTER, 0, 0},
    {dpsim::RES_VOID, LLONG_MIN, LLONG_MAX},  // nothing is returned
};

constexpr bool rows_in_order() {
  for (size_t i = 0; i < sizeof kRanges / sizeof kRanges[0]; ++i)
    if (kRanges[i].kind != static_cast<int>(i)) return false;
  return true;
}
static_assert(rows_in_order() &&
                  sizeof kRanges / sizeof kRanges[0] == dpsim::RES_VOID + 1,
              "one row per ResultKind, in order");

bool known(int fn) { return fn >= 0 && fn < dpsim::fn_count; }

const Range &range_of(int fn) { return kRanges[dpsim::fn_table[fn].result]; }

// The log of fn when it has a call i; else null.
const dpsim::FnLog *call_at(int fn, size_t i) {
  const dpsim::FnLog *calls = dpsim::calls_of(fn);
  return calls != nullptr && i < calls->count() ? calls : nullptr;
}

}  // namespace

extern "C" {

int dpsim_fn_id(const char *name) {
  if (name == nullptr) return -1;
  for (int fn = 0; fn < dpsim::fn_count; ++fn)
    if (strcmp(dpsim::fn_table[fn].name, name) == 0) return fn;
  return -1;
}

int dpsim_result_range(int fn, long long *lo, long long *hi) {
  if (!known(fn)) return DPSIM_UNKNOWN_FN;
  if (lo) *lo = range_of(fn).lo;
  if (hi) *hi = range_of(fn).hi;
  return DPSIM_OK;
}

void dpsim_reset(void) {
  dpsim::clear_calls();
  dpsim::clear_all_faults();
  dpsim::reset_stores();
}

int dpsim_set_result(int fn, long long value) {
  if (!known(fn)) return DPSIM_UNKNOWN_FN;
  if (value < range_of(fn).lo || value > range_of(fn).hi) return DPSIM_BAD_VALUE;
  return dpsim::set_result_fault(fn, value) ? DPSIM_OK : DPSIM_NO_MEMORY;
}

int dpsim_set_raise(int fn, struct _object *exc_type, const char *message) {
  if (!known(fn)) return DPSIM_UNKNOWN_FN;
  if (exc_type == nullptr || message == nullptr) return DPSIM_BAD_VALUE;
  if (!dpsim::fn_table[fn].guarded) return DPSIM_UNGUARDED;
  return dpsim::set_raise_fault(fn, exc_type, message) ? DPSIM_OK : DPSIM_NO_MEMORY;
}

void dpsim_clear_faults(void) { dpsim::clear_all_faults(); }

void dpsim_clear_calls(void) { dpsim::clear_calls(); }

size_t dpsim_call_count(int fn) {
  const dpsim::FnLog *calls = dpsim::calls_of(fn);
  return calls ? calls->count() : 0;
}

size_t dpsim_call_argc(int fn, size_t i) {
  const dpsim::FnLog *c = call_at(fn, i);
  return c ? c->argc() : 0;
}

int dpsim_call_arg(int fn, size_t i, size_t j, long long *ival, const char **buf,
                   size_t *len) {
  const dpsim::FnLog *c = call_at(fn, i);
  if (c == nullptr || j >= c->argc()) return -1;
  const dpsim::Arg &a = c->arg(i, j);
  if (ival) *ival = a.value();
  if (buf) *buf = a.bytes();
  if (len) *len = a.len;
  return a.kind;
}

}  // extern "C"
