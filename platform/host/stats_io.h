// The diagnostic counters' stores (IPFIX, BFD, service plane, control plane)
// as flat lines, for scenario files. The lines, fields separated by tabs,
// texts and raw records in hex:
//
//   IXS sw counter...            a switch's IPFIX counters, IpfixStats order
//   IXP sw dvport counter...     a port's
//   IXG sw dvport record         a port's granular settings as given
//   BFL level                    BFD log level
//   BFS session                  one BFD session record, in the engine's order
//   BFT counter...               BFD counters, BFDDev_Stats order
//   BFD sw type operation        a switch's discovery settings
//   SPFP sw dvport type id mac   a plumbed port, in plumbing order
//   SPFS sw counter...           a switch's SPF counters
//   SPFG id counter...           a guest-side port's counters
//   SPFV id counter...           a service-side port's counters
//   KCS out_of_sync activated full_sync_done
//
// Counters that are all zero, and a default log level or status, are left
// out: the host answers the same for them as for none.
#ifndef DPSIM_STATS_IO_H
#define DPSIM_STATS_IO_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "bfd.h"
#include "ipfix.h"
#include "kcp.h"
#include "spf.h"

namespace dpsim {

// What a document holds for these stores, read aside until all of it is good.
struct StatsImage {
  std::map<std::string, IpfixStats> ipfix_switches;
  std::map<PortKey, IpfixStats> ipfix_ports;
  std::map<PortKey, std::vector<unsigned char>> granular;
  uint32_t bfd_log_level = 0;
  std::vector<BFDDev_Session> bfd_sessions;
  BFDDev_Stats bfd_stats{};
  std::map<std::string, DiscoveryParam> discovery;
  std::map<std::string, std::vector<SpfPort>> spf_ports;
  std::map<std::string, SPF_SPFPortStats> spf_switches;
  std::map<uint32_t, SPF_GVMPortStats> gvm_stats;
  std::map<uint32_t, SPF_SVMPortStats> svm_stats;
  KCP_Status kcp{};
};

std::string stats_save_lines();
// Whether the line is one of these stores'.
bool is_stats_line(const std::string &line);
// Reads one line into *image; false with *error saying why.
bool read_stats_line(const std::string &line, StatsImage *image, std::string *error);
// Puts the image in place. Counters and the status handed out as the
// library's memory stay where they are and take the new values.
void apply_stats(StatsImage &&image);

}  // namespace dpsim

#endif
