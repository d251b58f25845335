// The BFD engine's settings, kept in the host.
#include "dp_constants.h"
#include "dpsim_impl.h"
#include "host.h"
#include "platform_api.h"

// Any level is accepted: its meaning is the engine's, and the getter hands
// back the same 32 bits.
extern "C" HYP_ReturnStatus sim_BFD_SetLogLevel(hyp_int32 level) {
  dpsim::host().bfd_log_level = static_cast<hyp_uint32>(level);
  return HYP_OK;
}

extern "C" hyp_uint32 sim_BFD_GetLogLevel(void) { return dpsim::host().bfd_log_level; }
