// BFD and discovery: the engine's settings, kept in the BFD store.
#include "bfd.h"
#include "dp_constants.h"
#include "dpsim_impl.h"

// Any level is accepted: its meaning is the engine's, and the getter hands
// back the same 32 bits.
extern "C" HYP_ReturnStatus sim_BFD_SetLogLevel(hyp_int32 level) {
  dpsim::bfd_store().log_level = static_cast<hyp_uint32>(level);
  return HYP_OK;
}

extern "C" hyp_uint32 sim_BFD_GetLogLevel(void) { return dpsim::bfd_store().log_level; }
