// dpsim's controls for what no call of the switch families sets: the LAGs
// of a switch and the traffic counters its statistics report. They check
// their arguments and hand over to the switch store, like the adapters.
#include <string.h>

#include <string>

#include "control.h"
#include "switch_codec.h"

using namespace dpsim;

namespace {

// One row per counter: the record field it fills, whether a port (else the
// switch) has it, and whether the field is 64 bits wide (else 32).
struct CounterRow {
  const char *name;
  bool port;
  bool wide;
};

constexpr CounterRow kCounters[] = {
    {"rarpPktsSent", false, false},          // VSRARPStats
    {"maxRARPTime", false, false},
    {"rarpTime", false, true},
    {"txFromSrvPort", false, true},          // VSServicePortTeamingStats
    {"txUsingSrvPortFRP", false, true},
    {"txUsingPktSrcPortFRP", false, true},
    {"txErrors", false, true},
    {"rxToSrvPort", false, true},
    {"rxRpfOverride", false, true},
    {"teamAllowedPktsWithPortLimit", false, true},  // VSMACLearningSwitchInfo
    {"noLearningAllowedPkts", true, true},   // VSPMACLearningStats
    {"noLearningDroppedPkts", true, true},
    {"numMACsMoved", true, true},
};

const CounterRow *counter_row(const char *name) {
  for (const CounterRow &c : kCounters)
    if (strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

int control_result(HYP_ReturnStatus st) {
  if (st == kOk) return DPSIM_OK;
  if (st == kNotFound) return DPSIM_NOT_FOUND;
  if (st == kNoMemory) return DPSIM_NO_MEMORY;
  return DPSIM_BAD_VALUE;
}

}  // namespace

extern "C" int dpsim_switch_set_lag(const char *sw, const char *lag, int id, int up,
                                    const char *uplinks) {
  if (!sw || !lag || !uplinks) return DPSIM_BAD_VALUE;
  return control_result(answer([&]() -> HYP_ReturnStatus {
    Lag l;
    l.name = lag;
    l.id = static_cast<uint32_t>(id);
    l.state = up ? 1 : 0;
    for (const char *at = uplinks; *at;) {
      const char *end = strchr(at, '\n');
      size_t n = end ? static_cast<size_t>(end - at) : strlen(at);
      l.uplinks.emplace_back(at, n);
      at += n + (end ? 1 : 0);
    }
    return switch_store().set_lag(sw, std::move(l));
  }));
}

extern "C" int dpsim_switch_set_counter(const char *sw, const char *port, const char *counter,
                                        long long value) {
  const CounterRow *row = counter ? counter_row(counter) : nullptr;
  uint64_t bits = static_cast<uint64_t>(value);
  if (!sw || !row || row->port != (port != nullptr) || (!row->wide && bits > UINT32_MAX))
    return DPSIM_BAD_VALUE;
  return control_result(answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st = kNotFound;
    Counters *counters = nullptr;
    if (port) {
      if (Port *p = switch_store().port(sw, port, &st)) counters = &p->counters;
    } else if (Switch *s = switch_store().find(sw)) {
      counters = &s->counters;
    }
    if (!counters) return st;
    (*counters)[row->name] = bits;
    return kOk;
  }));
}
