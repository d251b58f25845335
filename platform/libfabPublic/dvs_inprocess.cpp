// The in-process view of the distributed switch store (DVS_*, DVSState_*):
// look the handle or the alias up, answer from the switch store.
// docs/simulated-dvs-store.md says what each one does.
#include "dpsim_impl.h"
#include "dvs_codec.h"

using namespace dpsim;
using Kind = DvsHandles::Kind;

namespace {

// Gives the entry only when the handle is live and of switch kind; s, when given, receives its
// switch.
DvsHandles::Entry *live_switch(void *h, Switch **s = nullptr) {
  return dvs_handles().live(h, Kind::kSwitch, s);
}

// The same check as live_switch, for port-kind handles.
DvsHandles::Entry *live_port(void *h) { return dvs_handles().live(h, Kind::kPort); }

HYP_ReturnStatus prop_lookup(PropScope scope, const char *alias, const char *name,
                             DVSDataItem *out) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string n;
    // A null alias, name or output is kBadParam before the switch is looked up.
    if (!alias || !key_of(name, &n) || !out) return kBadParam;
    HYP_ReturnStatus st;
    Switch *s = dvs_switch(alias, &st);
    if (!s) return st;
    // With a null owner, props_at gives the switch-level properties of this scope, and the name
    // must be among them.
    const Prop *p = find_in(props_at(*s, scope, nullptr), n);
    if (!p) return kNotFound;
    // The item handle names the switch, scope and property; a null handle is reported as
    // kNoMemory.
    void *item = dvs_handles().of_item(*s, scope, nullptr, n, *p);
    if (!item) return kNoMemory;
    *out = item;
    return kOk;
  });
}

}  // namespace

// ---------------------------------------------------------- read accessors

extern "C" char const *sim_DVS_SwitchId(DVSwitchHandle a0) {
  DvsHandles::Entry *e = live_switch(a0);
  // Null for a dead handle or one of another kind; otherwise the text points into the handle's
  // entry.
  return e ? e->dvs_id.c_str() : nullptr;
}

extern "C" char const *sim_DVS_SwitchName(DVSwitchHandle a0) {
  DvsHandles::Entry *e = live_switch(a0);
  return e ? e->sw.c_str() : nullptr;
}

extern "C" char const *sim_DVS_ClassName(DVSwitchHandle a0) {
  // Every live switch handle reports the same class name.
  return live_switch(a0) ? CSWITCH_CNAME_STR : nullptr;
}

extern "C" int sim_DVS_GetMaxPorts(DVSwitchHandle a0) {
  Switch *s;
  // -1 marks a dead handle; the port limit is cast to int.
  return live_switch(a0, &s) ? static_cast<int>(s->max_ports) : -1;
}

extern "C" hyp_uint32 sim_DVS_Version(DVSwitchHandle a0) {
  Switch *s;
  // 0 marks a dead handle.
  return live_switch(a0, &s) ? s->version : 0;
}

extern "C" char const *sim_DVS_PortId(DVSPortHandle a0) {
  DvsHandles::Entry *e = live_port(a0);
  return e ? e->port.c_str() : nullptr;
}

extern "C" char const *sim_DVS_PortAlias(DVSPortHandle a0) {
  DvsHandles::Entry *e = live_port(a0);
  return e ? e->port_alias.c_str() : nullptr;
}

// ----------------------------------------------------------------- lookups

extern "C" DVSwitchHandle sim_DVSState_SwitchFindByAlias(char const *a0) {
  void *h = nullptr;
  // The status is discarded, so a bad alias, an unknown switch and a failed handle creation all
  // come back as a null handle.
  answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    if (Switch *s = dvs_switch(a0, &st)) h = dvs_handles().of_switch(*s);
    return kOk;
  });
  return h;
}

extern "C" DVSPortHandle sim_DVSState_PortFind(char const *a0, char const *a1) {
  void *h = nullptr;
  answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    std::string p;
    // The port text is decoded first; the switch is looked up only when that succeeds.
    Switch *s = key_of(a1, &p) ? dvs_switch(a0, &st) : nullptr;
    // The port is found by name in that switch's ports, and the handle names both.
    if (Port *port = s ? find_in(s->ports, p) : nullptr) h = dvs_handles().of_port(*s, *port);
    return kOk;
  });
  return h;
}

extern "C" HYP_ReturnStatus sim_DVSState_HostPropLookup(char const *a0, char const *a1,
                                                       DVSDataItem *a2) {
  return prop_lookup(PropScope::kHost, a0, a1, a2);
}

extern "C" HYP_ReturnStatus sim_DVSState_GlobalPropLookup(char const *a0, char const *a1,
                                                         DVSDataItem *a2) {
  return prop_lookup(PropScope::kGlobal, a0, a1, a2);
}

// ------------------------------------------------------------------- walks

extern "C" void sim_DVSState_SwitchForEach(DVSwitchCallback a0, void *a1) {
  walk_switches(a0, a1);
}

extern "C" void sim_DVSState_PortForEach(DVSwitchHandle a0, DVSPortCallback a1, void *a2) {
  walk_ports(a0, a1, a2);
}

extern "C" void sim_DVSState_HostPropForEach(DVSwitchHandle a0, DVSPortDataCallback a1,
                                            void *a2) {
  walk_props(a0, PropScope::kHost, a1, a2);
}

extern "C" void sim_DVSState_GlobalPropForEach(DVSwitchHandle a0, DVSPortDataCallback a1,
                                              void *a2) {
  walk_props(a0, PropScope::kGlobal, a1, a2);
}

extern "C" void sim_DVSState_PortDataForEach(DVSPortHandle a0, DVSPortDataCallback a1,
                                            void *a2) {
  // Port data uses the same walk as host and global properties, with a port handle in place of a
  // switch handle.
  walk_props(a0, PropScope::kPort, a1, a2);
}
