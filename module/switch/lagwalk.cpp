// The LAG table's walkers: the LAG records lie end to end from offset 4 of
// the table, each an 88-byte head and then its numUplinks names of 32
// bytes. The walker does not stop by itself: a caller visits numLAGs
// records. In memory the module knows, no step leaves it.
#include "tables.h"

namespace {

constexpr size_t kHead = 88;      // a LAG record without its names
constexpr size_t kName = 32;
constexpr size_t kCount = 84;     // numUplinks
constexpr size_t kLagName = 8;    // the LAG's own name

}  // namespace

VSLAGStatus *impl_VSLAGTable_vs_lag_table_first_lag(VSLAGTable *t, size_t room) {
  const char *fn = "VSLAGTable_vs_lag_table_first_lag";
  if (!t)
    return (VSLAGStatus *)(sw::null_argument(fn, 1, "VSLAGTable *"), nullptr);
  if (!sw::head_fits(fn, room, 4))
    return nullptr;
  return (VSLAGStatus *)((char *)t + 4);
}

VSLAGStatus *impl_VSLAGStatus_vs_lag_table_next_lag(VSLAGStatus *s, size_t room) {
  const char *fn = "VSLAGStatus_vs_lag_table_next_lag";
  if (!s)
    return (VSLAGStatus *)(sw::null_argument(fn, 1, "VSLAGStatus *"), nullptr);
  if (!sw::head_fits(fn, room, kHead))
    return nullptr;
  size_t step = kHead + kName * (size_t)sw::count_at((char *)s + kCount);
  // The record after the last one starts where the memory ends: a loop
  // that steps once per LAG reaches it, and reads nothing there.
  if (room != sw::kUnknown && step > room) {
    PyErr_Format(PyExc_ValueError,
                 "%s: the next LAG would start %zu bytes on, past the table's memory, "
                 "which ends %zu bytes on", fn, step, room);
    return nullptr;
  }
  return (VSLAGStatus *)((char *)s + step);
}

PyObject *impl_VSLAGStatus_get_name(VSLAGStatus *s, size_t room) {
  const char *fn = "VSLAGStatus_get_name";
  if (!s)
    return (sw::null_argument(fn, 1, "VSLAGStatus *"), nullptr);
  if (!sw::head_fits(fn, room, kHead))
    return nullptr;
  return sw::text_at((char *)s + kLagName, room == sw::kUnknown ? room : room - kLagName);
}
