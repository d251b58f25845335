// The control device of the KCP family: the simulated host has nothing to
// open or close, so both always succeed.
#include "dp_constants.h"
#include "dpsim_impl.h"
#include "platform_api.h"

extern "C" HYP_ReturnStatus sim_KCP_CharDevInit(void) { return HYP_OK; }

extern "C" HYP_ReturnStatus sim_KCP_CharDevCleanup(void) { return HYP_OK; }
