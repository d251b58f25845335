// The control-plane lists, built from the host's switches at each call: the
// switches (by name), the virtual interfaces of VMs, containers and the
// hypervisor (the ports whose client is one), the hypervisor's NICs, the
// uplinks and the switches' properties; and the agent's status. The library
// keeps what it hands out (there is no release function) until the host is
// reset; the same contents come back as the same memory.
#include <string.h>

#include <string>
#include <vector>

#include "dp_constants.h"
#include "dpsim_impl.h"
#include "kcp.h"
#include "switch_view.h"

namespace {

using dpsim::PortClient;

constexpr size_t kMaxMacs = KCP_VIFINFO_MACADDRS_MAX;  // a VIF's MAC table

// A text into a fixed field, cut to leave its terminator.
template <size_t N>
void put(char (&field)[N], const std::string &text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  memcpy(field, text.data(), n);
  field[n] = '\0';
}

// The id a switch is listed by: the DVS store's name, else its own.
const std::string &switch_id(const dpsim::SwitchView &s) {
  return s.alias.empty() ? s.name : s.alias;
}

// A list record: the count, then the entries, kept under key.
template <class List, class Entry>
List *hand_out(const char *key, const std::vector<Entry> &entries) {
  uint32_t n = static_cast<uint32_t>(entries.size());
  std::vector<unsigned char> bytes(sizeof(uint32_t) + entries.size() * sizeof(Entry));
  memcpy(bytes.data(), &n, sizeof n);
  if (!entries.empty())
    memcpy(bytes.data() + sizeof n, entries.data(), entries.size() * sizeof(Entry));
  return static_cast<List *>(dpsim::kcp_store().lists.keep(key, bytes.data(), bytes.size()));
}

KCP_VIFList *vif_list(const char *key, PortClient client) {
  std::vector<KCP_VIFItem> items;
  for (const dpsim::SwitchView &s : dpsim::switch_views())
    for (const dpsim::PortView &p : s.ports) {
      if (p.client != client) continue;
      KCP_VIFItem item{};
      put(item.vifID, p.vif);
      put(item.dvPortID, p.dvport);
      put(item.switchID, switch_id(s));
      item.portID = p.id;
      size_t macs = p.macs.size() < kMaxMacs ? p.macs.size() : kMaxMacs;
      item.macAddrs.macAddrNum = static_cast<hyp_uint32>(macs);
      for (size_t i = 0; i < macs; ++i) memcpy(item.macAddrs.macAddr[i].eth, p.macs[i].data(), 6);
      items.push_back(item);
    }
  return hand_out<KCP_VIFList>(key, items);
}

}  // namespace

extern "C" KCP_PSList *sim_KCP_GetDVSList(void) {
  struct Slot {
    char name[128];
  };
  std::vector<Slot> names;
  for (const dpsim::SwitchView &s : dpsim::switch_views()) {
    Slot slot{};
    put(slot.name, s.name);
    names.push_back(slot);
  }
  return hand_out<KCP_PSList>("dvs", names);
}

extern "C" KCP_VIFList *sim_KCP_GetVIFList(void) { return vif_list("vif", PortClient::kVnic); }

extern "C" KCP_VIFList *sim_KCP_GetCIFList(void) {
  return vif_list("cif", PortClient::kContainer);
}

extern "C" KCP_VIFList *sim_KCP_GetHYPVIFList(void) {
  return vif_list("hypvif", PortClient::kVmknic);
}

extern "C" KCP_HYPNICList *sim_KCP_GetHYPNICList(void) {
  std::vector<KCP_HYPNIC> nics;
  for (const dpsim::SwitchView &s : dpsim::switch_views())
    for (const dpsim::PortView &p : s.ports) {
      if (p.client != PortClient::kVmknic) continue;
      KCP_HYPNIC nic{};
      nic.portID = p.id;
      put(nic.clientName, p.client_name);
      nics.push_back(nic);
    }
  return hand_out<KCP_HYPNICList>("hypnic", nics);
}

extern "C" KCP_UplinkList *sim_KCP_GetUplinkList(void) {
  std::vector<KCP_Uplink> uplinks;
  for (const dpsim::SwitchView &s : dpsim::switch_views())
    for (const dpsim::UplinkView &u : s.uplinks) {
      KCP_Uplink up{};
      up.portID = u.id;
      put(up.dvPortID, u.dvport);
      put(up.switchID, switch_id(s));
      put(up.clientName, u.name);
      put(up.alias, u.alias);
      uplinks.push_back(up);
    }
  return hand_out<KCP_UplinkList>("uplink", uplinks);
}

extern "C" KCP_PSPropList *sim_KCP_GetPSPropList(void) {
  std::vector<KCP_PSProp> props;
  for (const dpsim::SwitchView &s : dpsim::switch_views())
    for (const auto &prop : s.properties) {
      KCP_PSProp p{};
      put(p.propName, prop.first);
      put(p.propValue, prop.second);
      props.push_back(p);
    }
  return hand_out<KCP_PSPropList>("psprop", props);
}

extern "C" KCP_Status *sim_KCP_GetStatus(void) { return &dpsim::kcp_store().status; }
