// Loading, sanitising, cleaning up and resetting the distributed switch state
// store: the simulated store is always in memory and consistent, so each of
// these succeeds.
#include "dp_constants.h"
#include "dpsim_impl.h"
#include "platform_api.h"

extern "C" HYP_ReturnStatus sim_DVSLoadConfig(void) { return HYP_OK; }

extern "C" HYP_ReturnStatus sim_DVSHYP_StateSanitize(void) { return HYP_OK; }

extern "C" HYP_ReturnStatus sim_DVSHYP_StateCleanup(void) { return HYP_OK; }

extern "C" HYP_ReturnStatus sim_DVSState_ConfigReset(void) { return HYP_OK; }
