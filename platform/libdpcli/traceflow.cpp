// Traceflow: per-switch enablement, the in-band telemetry configuration and
// per-port counters, kept in the traceflow store. A probe request is
// accepted for a switch that has traceflow enabled; the records handed out
// are allocated for the caller, who releases them with free().
#include <stdlib.h>
#include <string.h>

#include "answers.h"
#include "dpsim_impl.h"
#include "switches.h"
#include "traceflow.h"

namespace {

// Maps one character to its digit value, or -1 for anything else, so '\0' also fails; for example
// 'B' gives 11 and 'g' gives -1.
int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// "xx:xx:xx:xx:xx:xx", hexadecimal digits of either case.
bool is_mac_text(const char *s) {
  // Takes six groups of three characters: two hex digits, then ':' or, after the sixth group, the
  // terminator. The text must be exactly 17 characters long. A terminator in a digit position
  // fails hex_digit before s[2] is read, so the loop never reads past the end.
  for (int i = 0; i < 6; ++i, s += 3) {
    if (hex_digit(s[0]) < 0 || hex_digit(s[1]) < 0) return false;
    if (s[2] != (i == 5 ? '\0' : ':')) return false;
  }
  return true;
}

}  // namespace

extern "C" HYP_ReturnStatus sim_TFHYP_CreateRequest(char const *sw, char const *port,
                                                    char const *src_mac, char const *dst_mac,
                                                    hyp_uint32, hyp_uint32, hyp_uint16,
                                                    hyp_uint64, hyp_uint64) {
  // Checks run in this order: bad arguments, then an unknown switch, then disabled traceflow. A
  // malformed MAC gives kBadParam even for a switch that does not exist.
  if (sw == nullptr || port == nullptr || src_mac == nullptr || dst_mac == nullptr ||
      !is_mac_text(src_mac) || !is_mac_text(dst_mac))
    return dpsim::kBadParam;
  // Building the std::string key can throw, and the exception must not cross the C interface.
  try {
    std::string name(sw);
    if (!dpsim::switch_exists(name)) return dpsim::kNotFound;
    // A switch with no entry counts as disabled, whether it was never set or has been cleared.
    const bool *enabled = dpsim::find_in(dpsim::traceflow_store().enabled, name);
    if (enabled == nullptr || !*enabled) return static_cast<HYP_ReturnStatus>(HYP_IS_DISABLED);
  } catch (...) {
    return static_cast<HYP_ReturnStatus>(HYP_NO_MEMORY);
  }
  return dpsim::kOk;
}

extern "C" HYP_ReturnStatus sim_TFHYP_SetTraceflowConfig(char const *sw, hyp_Bool enable) {
  std::string name;
  if (!dpsim::key_of(sw, &name)) return dpsim::kBadParam;
  if (!dpsim::switch_exists(name)) return dpsim::kNotFound;
  try {
    // Any nonzero enable counts as on. The first set for a switch creates its entry.
    dpsim::traceflow_store().enabled[name] = enable != 0;
  } catch (...) {
    return static_cast<HYP_ReturnStatus>(HYP_NO_MEMORY);
  }
  return dpsim::kOk;
}

extern "C" HYP_ReturnStatus sim_TFHYP_ClearTraceflowConfig(char const *sw) {
  std::string name;
  if (!dpsim::key_of(sw, &name)) return dpsim::kBadParam;
  if (!dpsim::switch_exists(name)) return dpsim::kNotFound;
  // Erasing an absent entry does nothing. Either way CreateRequest then answers HYP_IS_DISABLED.
  dpsim::traceflow_store().enabled.erase(name);
  return dpsim::kOk;
}

extern "C" HYP_ReturnStatus sim_TFHYP_SetINTConfig(TFIoctlINTConfig *config) {
  if (config == nullptr) return dpsim::kBadParam;
  int32_t mode = config->mode;
  // Only the mode is range-checked. The DSCP bit and value are stored as given.
  if (mode < TF_IOCTL_INT_MODE_NONE || mode > TF_IOCTL_INT_MODE_DSCP_VALUE)
    return dpsim::kBadParam;
  dpsim::TraceflowStore &store = dpsim::traceflow_store();
  store.int_mode = mode;
  store.int_dscp_bit = config->dscpBit;
  store.int_dscp_value = config->dscpValue;
  return dpsim::kOk;
}

extern "C" TFIoctlINTConfig *sim_TFHYP_GetINTConfig(void) {
  // calloc zeroes the record, and the caller releases it with free().
  TFIoctlINTConfig *config = static_cast<TFIoctlINTConfig *>(calloc(1, sizeof *config));
  if (config == nullptr) return nullptr;
  const dpsim::TraceflowStore &store = dpsim::traceflow_store();
  config->mode = static_cast<TFIoctlINTMode>(store.int_mode);
  config->dscpBit = store.int_dscp_bit;
  config->dscpValue = store.int_dscp_value;
  return config;
}

extern "C" TFIoctlPortStats *sim_TFHYP_GetPortStats(hyp_SwitchPortID port) {
  TFIoctlPortStats *stats = static_cast<TFIoctlPortStats *>(calloc(1, sizeof *stats));
  if (stats == nullptr) return nullptr;
  // A port with no recorded counters gets the all-zero record from calloc.
  const auto *counters = dpsim::find_in(dpsim::traceflow_store().port_stats, port);
  if (counters != nullptr) {
    // The record must be exactly the counters, 64 bits each, so one memcpy fills every field in
    // order.
    static_assert(sizeof *stats == sizeof(uint64_t) * dpsim::kTraceflowCounters,
                  "the counters, in order, and nothing else");
    memcpy(stats, counters->data(), sizeof *stats);
  }
  return stats;
}
