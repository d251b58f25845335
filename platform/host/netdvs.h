// The properties dump on the simulated host: the texts handed out, which
// NetDVS_FreeMemory takes back.
#ifndef DPSIM_NETDVS_H
#define DPSIM_NETDVS_H

#include "handouts.h"

namespace dpsim {

struct NetDvsStore {
  Handouts texts;
};

NetDvsStore &netdvs_store();

}  // namespace dpsim

#endif
