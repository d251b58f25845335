// The BFD engine's state.
#ifndef DPSIM_BFD_H
#define DPSIM_BFD_H

#include <stdint.h>

namespace dpsim {

struct BfdStore {
  uint32_t log_level = 0;  // hyp_uint32, stored as the caller gave it
};

BfdStore &bfd_store();

}  // namespace dpsim

#endif
