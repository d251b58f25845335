// Loading, sanitising, cleaning up and resetting the distributed switch state
// store: the simulated store is always in memory and consistent, so each of
// these succeeds.
#include "dp_constants.h"
#include "dpsim_impl.h"
#include "dvs_handles.h"
#include "platform_api.h"

extern "C" HYP_ReturnStatus sim_DVSLoadConfig(void) { return HYP_OK; }

extern "C" HYP_ReturnStatus sim_DVSHYP_StateSanitize(void) { return HYP_OK; }

extern "C" HYP_ReturnStatus sim_DVSHYP_StateCleanup(void) { return HYP_OK; }

// The in-process view forgets its handles: every switch, port and item
// handle handed out before names nothing from now on. The switches, ports
// and properties are the host's and stay.
extern "C" HYP_ReturnStatus sim_DVSState_ConfigReset(void) {
  dpsim::dvs_handles().forget();
  return HYP_OK;
}
