// Until the switch store defines it: a host without switches.
#include "switch_view.h"

namespace dpsim {

std::vector<SwitchView> switch_views() { return {}; }

}  // namespace dpsim
