// Traceflow on the simulated host: whether each switch has traceflow
// enabled, the in-band telemetry configuration, and the per-port counters
// that scripts arrange through dpsim (zero until they do).
#ifndef DPSIM_TRACEFLOW_H
#define DPSIM_TRACEFLOW_H

#include <stdint.h>

#include <array>
#include <map>
#include <string>

namespace dpsim {

constexpr int kTraceflowCounters = 8;  // the counters of TFIoctlPortStats, in order

struct TraceflowStore {
  std::map<std::string, bool> enabled;  // switch name -> its configuration
  int32_t int_mode = 0;                 // TFIoctlINTConfig, as the caller set it
  uint8_t int_dscp_bit = 0;
  uint8_t int_dscp_value = 0;
  std::map<uint32_t, std::array<uint64_t, kTraceflowCounters>> port_stats;
};

TraceflowStore &traceflow_store();

}  // namespace dpsim

#endif
