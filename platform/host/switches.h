// The switches of the simulated host: their ports, uplinks, settings,
// properties and tables. Other stores refer to a switch by its name (its
// portset name) and to a port by its DV port id.
#ifndef DPSIM_SWITCHES_H
#define DPSIM_SWITCHES_H

#include <string>

#include "sim.h"

namespace dpsim {

// Whether a switch of this name exists.
DPSIM_API bool switch_exists(const std::string &name);

}  // namespace dpsim

#endif
