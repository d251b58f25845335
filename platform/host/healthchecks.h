// The health checks of the simulated host: per switch, the teaming check and
// the VLAN/MTU check (deployment and parameter each), and per port of a
// switch the results that scripts arrange through dpsim. Switches are named
// by their name, ports by their DV port id.
#ifndef DPSIM_HEALTHCHECKS_H
#define DPSIM_HEALTHCHECKS_H

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dpsim {

// An inclusive range of VLAN IDs, 0 to 4095.
struct VlanRange {
  uint16_t first, last;
};

// One check's deployment: hyp_Bool and hyp_uint32, as the caller gave them.
struct CheckDeploy {
  char enabled = 0;
  uint32_t interval = 0;
};

struct SwitchChecks {
  CheckDeploy team;
  char team_param = 0;            // the teaming check's flag, as given
  CheckDeploy vlan_mtu;
  uint64_t vlan_bitmap[64] = {};  // VLAN IDs the VLAN/MTU check probes
};

// A port's result of one check: two lists of ranges (trunked and untrunked
// for the VLAN check, allowed and disallowed for the MTU check).
struct PortResult {
  std::vector<VlanRange> ranges[2];
};

enum CheckKind { kVlanCheck = 0, kMtuCheck = 1 };

struct HealthCheckStore {
  std::map<std::string, SwitchChecks> switches;
  // (switch, port) -> results, by CheckKind. A port without one has empty
  // results.
  std::map<std::pair<std::string, std::string>, PortResult> results[2];
};

HealthCheckStore &healthcheck_store();

// A result record of `ranges` entries allocated for a caller, which gives it
// back through release_result; null when memory ran out. Results handed out
// survive a reset of the host: the caller still holds them.
void *new_result(const PortResult &result);
// Frees a result made by new_result; anything else is left alone (false).
bool release_result(void *p);

}  // namespace dpsim

#endif
