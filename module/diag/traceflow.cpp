// The traceflow per-port counters, each an unsigned 64-bit value of a
// TFIoctlPortStats, read from any alignment and never past the record's
// memory when the module knows it.
#include <string.h>

#include "module_gen.h"

namespace {

PyObject *counter(const TFIoctlPortStats *stats, size_t room, const char *fn, size_t offset) {
  if (!stats) {
    PyErr_Format(PyExc_ValueError, "invalid null reference in method '%s', argument 1 of type "
                 "'TFIoctlPortStats *'", fn);
    return nullptr;
  }
  if (room < offset + 8) {
    PyErr_Format(PyExc_ValueError, "in method '%s': the record needs %zu bytes from its "
                 "address, its memory holds %zu", fn, offset + 8, room);
    return nullptr;
  }
  uint64_t v;
  memcpy(&v, (const char *)stats + offset, sizeof v);
  return dp::FromUnsignedLongLong(v);
}

}  // namespace

#define COUNTER(name)                                                                   \
  PyObject *impl_TFIoctlPortStats_get_##name(TFIoctlPortStats *stats, size_t room) {    \
    return counter(stats, room, "TFIoctlPortStats_get_" #name,                          \
                   offsetof(TFIoctlPortStats, name));                                   \
  }

COUNTER(tx_total)
COUNTER(tx_overlay)
COUNTER(tx_mtuExceeded)
COUNTER(tx_tso)
COUNTER(tx_unsupported)
COUNTER(tx_dscpCollided)
COUNTER(tx_failure)
COUNTER(rx_total)
