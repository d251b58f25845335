// IPFIX flow export on the simulated host: the counters of each switch and
// port (arranged through dpsim), and the granular settings of each port.
#ifndef DPSIM_IPFIX_H
#define DPSIM_IPFIX_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dp_records.h"
#include "handouts.h"

namespace dpsim {

using PortKey = std::pair<std::string, std::string>;  // switch name, DV port id

struct IpfixStore {
  std::map<std::string, IpfixStats> switch_stats;  // zero when not arranged
  std::map<PortKey, IpfixStats> port_stats;
  // A port's settings as given: the record and its observation id text.
  std::map<PortKey, std::vector<unsigned char>> granular;
  Handouts handouts;  // settings handed out, for IPFIXDVS_FreeMemory
};

IpfixStore &ipfix_store();

}  // namespace dpsim

#endif
