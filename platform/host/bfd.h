// The BFD engine's state, and the link discovery settings of each switch.
#ifndef DPSIM_BFD_H
#define DPSIM_BFD_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "dp_records.h"

namespace dpsim {

struct BfdStore {
  uint32_t log_level = 0;                 // hyp_uint32, stored as the caller gave it
  std::vector<BFDDev_Session> sessions;   // the engine's, arranged through dpsim
  BFDDev_Stats stats{};                   // likewise
  std::map<std::string, DiscoveryParam> discovery;  // by switch; absent: the default
};

BfdStore &bfd_store();

}  // namespace dpsim

#endif
