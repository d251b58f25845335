// The kernel control plane on the simulated host: its agent's status, and
// the lists it hands out, built from the host's switches and kept as the
// library's until the host is reset.
#ifndef DPSIM_KCP_H
#define DPSIM_KCP_H

#include "dp_records.h"
#include "handouts.h"

namespace dpsim {

struct KcpStore {
  KCP_Status status{};  // arranged through dpsim; handed out in place
  KeptTables lists;
};

KcpStore &kcp_store();

}  // namespace dpsim

#endif
