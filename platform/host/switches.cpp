// The switch store.
#include "switches.h"

namespace dpsim {

// No switches yet: the store that keeps them comes with the switch family.
bool switch_exists(const std::string &) { return false; }

}  // namespace dpsim
