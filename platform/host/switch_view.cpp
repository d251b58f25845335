// The switch view, read from the switch store. A VM's interface is an
// opaque DV port with an external id (the interface's id); the store knows
// no containers' or vmknics' ports, nor uplink aliases. Properties are the
// switch's global ones with its host ones over them, in name order.
#include "switch_view.h"

#include <algorithm>
#include <map>

#include "switches.h"

namespace dpsim {

namespace {

PortView port_view(const Port &p) {
  PortView v;
  v.dvport = p.dvport;
  v.id = p.id;
  if (p.opaque && !p.external_id.empty()) {
    v.client = PortClient::kVnic;
    v.vif = p.external_id;
  }
  for (const MacEntry &e : p.macs) v.macs.push_back(e.mac);
  return v;
}

}  // namespace

std::vector<SwitchView> switch_views() {
  SwitchStore &store = switch_store();
  std::vector<SwitchView> out;
  for (const std::string &name : store.list(false)) {
    const Switch *s = store.find(name);
    if (s == nullptr) continue;
    SwitchView v;
    v.name = s->name;
    v.alias = s->alias;
    for (const auto &entry : s->ports) v.ports.push_back(port_view(entry.second));
    // Port ids are handed out in order: the order the ports were added.
    std::sort(v.ports.begin(), v.ports.end(),
              [](const PortView &a, const PortView &b) { return a.id < b.id; });
    for (const std::string &up : s->uplink_order) {
      const Uplink *u = find_in(s->uplinks, up);
      if (u != nullptr) v.uplinks.push_back({u->name, "", u->dvport, u->port_id});
    }
    std::map<std::string, std::string> props;
    for (const auto &p : s->glob_props) props[p.first] = p.second.value;
    for (const auto &p : s->host_props) props[p.first] = p.second.value;
    v.properties.assign(props.begin(), props.end());
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace dpsim
