// BFD and discovery: the engine's sessions, counters and log level, kept in
// the BFD store, and the discovery settings of the host's switches. The
// sessions and counters handed out are Python's: plain malloc, which the
// records' destructors free.
#include <stdlib.h>
#include <string.h>

#include "answers.h"
#include "bfd.h"
#include "dp_constants.h"
#include "dpsim_impl.h"
#include "switches.h"

namespace {

// A switch that was never set listens for CDP, as a new switch does.
constexpr DiscoveryParam kDefaultDiscovery = {(hyp_uint8)DISCOVERY_TYPE_CDP,
                                              (hyp_uint8)DISCOVERY_OPERATION_LISTEN};
constexpr size_t kMaxSessions = 0xFFFF;  // numSessions is 16 bits

}  // namespace

// Any level is accepted: its meaning is the engine's, and the getter hands
// back the same 32 bits.
extern "C" HYP_ReturnStatus sim_BFD_SetLogLevel(hyp_int32 level) {
  dpsim::bfd_store().log_level = static_cast<hyp_uint32>(level);
  return HYP_OK;
}

extern "C" hyp_uint32 sim_BFD_GetLogLevel(void) { return dpsim::bfd_store().log_level; }

// The sessions whose type has a bit of `types`, in the engine's order.
extern "C" BFDDev_Sessions *sim_BFD_GetSessions(BFDDev_TypeBitMap types) {
  const std::vector<BFDDev_Session> &all = dpsim::bfd_store().sessions;
  size_t n = 0;
  for (const BFDDev_Session &s : all)
    if (s.bfdType & types) ++n;
  if (n > kMaxSessions) n = kMaxSessions;
  auto *out = static_cast<BFDDev_Sessions *>(
      calloc(1, sizeof(BFDDev_Sessions) + n * sizeof(BFDDev_Session)));
  if (out == nullptr) return nullptr;
  out->numSessions = static_cast<hyp_uint16>(n);
  size_t i = 0;
  for (const BFDDev_Session &s : all)
    if ((s.bfdType & types) && i < n) out->sessions[i++] = s;
  return out;
}

extern "C" BFDDev_Stats *sim_BFD_GetStats(void) {
  auto *out = static_cast<BFDDev_Stats *>(malloc(sizeof(BFDDev_Stats)));
  if (out != nullptr) *out = dpsim::bfd_store().stats;
  return out;
}

extern "C" HYP_ReturnStatus sim_Discovery_GetParam(char const *sw, DiscoveryParam *out) {
  if (sw == nullptr || out == nullptr) return dpsim::kBadParam;
  if (!dpsim::switch_exists(sw)) return dpsim::kNotFound;
  const DiscoveryParam *set = dpsim::find_in(dpsim::bfd_store().discovery, std::string(sw));
  *out = set ? *set : kDefaultDiscovery;
  return dpsim::kOk;
}

extern "C" HYP_ReturnStatus sim_Discovery_SetParam(char const *sw, DiscoveryParam const *param) {
  if (sw == nullptr || param == nullptr) return dpsim::kBadParam;
  if (!dpsim::switch_exists(sw)) return dpsim::kNotFound;
  if (param->type > DISCOVERY_TYPE_LLDP || param->operation > DISCOVERY_OPERATION_BOTH)
    return dpsim::kBadParam;
  dpsim::bfd_store().discovery[sw] = *param;
  return dpsim::kOk;
}
