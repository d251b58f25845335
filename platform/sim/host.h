// The simulated host's state: one object holding everything the stand-in
// libraries store, keyed by name where it has names. reset() empties it.
#ifndef DPSIM_HOST_H
#define DPSIM_HOST_H

#include <stdint.h>

#include "sim.h"

namespace dpsim {

struct Host {
  uint32_t bfd_log_level = 0;  // hyp_uint32, stored as the caller gave it

  // Every member back to its default: a new member is reset without
  // touching this.
  void reset() { *this = Host(); }
};

// The one host of the process, shared by both libraries.
DPSIM_API Host &host();

}  // namespace dpsim

#endif
