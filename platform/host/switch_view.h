// A read-only view of the host's switches for the stores that build on them
// (IPFIX, discovery, service-plane forwarding, the control-plane lists, the
// properties dump): snapshots by value, never pointers into the switch
// store. switch_views() reads the switch store; the lookups below are made
// from it.
#ifndef DPSIM_SWITCH_VIEW_H
#define DPSIM_SWITCH_VIEW_H

#include <stdint.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "sim.h"

namespace dpsim {

// What a port connects.
enum class PortClient { kNone, kVnic, kContainer, kVmknic };

struct PortView {
  std::string dvport;            // its DV port id
  uint32_t id = 0;               // its numeric port id
  PortClient client = PortClient::kNone;
  std::string client_name;       // "vm1.eth0", "vmk0"; empty when none
  std::string vif;               // the client interface's id; empty when none
  std::vector<std::array<uint8_t, 6>> macs;  // the client's MAC addresses
};

struct UplinkView {
  std::string name;              // the physical NIC, "vmnic0"
  std::string alias;             // its uplink name on the switch, "uplink1"
  std::string dvport;            // its DV port id; empty when none
  uint32_t id = 0;               // its numeric port id
};

struct SwitchView {
  std::string name;              // its portset name
  std::string alias;             // the name the DVS store knows it by
  std::vector<PortView> ports;   // in the order they were added
  std::vector<UplinkView> uplinks;
  // Its properties as (name, value) texts, in name order.
  std::vector<std::pair<std::string, std::string>> properties;
};

// Every switch of the host, in name order.
DPSIM_API std::vector<SwitchView> switch_views();

// The switch of this name; false when there is none.
inline bool find_switch(const std::string &name, SwitchView *out) {
  for (SwitchView &s : switch_views())
    if (s.name == name) {
      *out = std::move(s);
      return true;
    }
  return false;
}

// The port of switch sw with DV port id dvport; false when either is unknown.
inline bool find_port(const std::string &sw, const std::string &dvport, PortView *out) {
  SwitchView s;
  if (!find_switch(sw, &s)) return false;
  for (PortView &p : s.ports)
    if (p.dvport == dvport) {
      *out = std::move(p);
      return true;
    }
  return false;
}

}  // namespace dpsim

#endif
