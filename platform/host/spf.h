// Service-plane forwarding on the simulated host: the SPF ports plumbed on
// each switch and the counters of switches and ports.
#ifndef DPSIM_SPF_H
#define DPSIM_SPF_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "dp_records.h"
#include "handouts.h"

namespace dpsim {

struct SpfPort {
  std::string dvport;   // the DV port plumbed
  uint32_t type = 0;    // SPF_PORT_TYPE_*
  uint32_t id = 0;      // its numeric port id
  std::string mac;      // as given
};

// Counters are handed out as they are kept: the library's memory, valid
// (and current) until the host is reset. A map keeps each one in place.
struct SpfStore {
  std::map<std::string, std::vector<SpfPort>> ports;  // by switch, in plumbing order
  std::map<std::string, SPF_SPFPortStats> switch_stats;
  std::map<uint32_t, SPF_GVMPortStats> gvm_stats;     // by numeric port id
  std::map<uint32_t, SPF_SVMPortStats> svm_stats;
  KeptTables lists;                                   // the port lists handed out
};

SpfStore &spf_store();

}  // namespace dpsim

#endif
