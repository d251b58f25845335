/*
 * Hands out the single traceflow store, empties it whenever the reset hooks run, and lets a dpsim
 * control set one counter of one port.
 */
#include "traceflow.h"

#include "control.h"
#include "stores.h"

namespace dpsim {

TraceflowStore &traceflow_store() { return store_instance<TraceflowStore>(); }

namespace {
ResetHook reset_traceflow([] { traceflow_store() = TraceflowStore(); });
}  // namespace

}  // namespace dpsim

// ---- controls (dpsim)

extern "C" int dpsim_traceflow_set_port_stat(long long port, int counter, long long value) {
  if (port < 0 || port > 0xFFFFFFFFLL || counter < 0 || counter >= dpsim::kTraceflowCounters)
    return DPSIM_BAD_VALUE;
  try {
    // On first use for a port, operator[] makes its row with every counter zero, then sets just
    // the named one.
    dpsim::traceflow_store().port_stats[static_cast<uint32_t>(port)][counter] =
        static_cast<uint64_t>(value);
  } catch (...) {
    return DPSIM_NO_MEMORY;
  }
  return DPSIM_OK;
}
