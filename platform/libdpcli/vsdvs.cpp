// Switch and port configuration (VSDVS_*): decode the arguments, ask the
// switch store, encode what it answers. docs/simulated-switches.md says what
// each one does.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handouts.h"
#include "dpsim_impl.h"
#include "switch_codec.h"

using namespace dpsim;

namespace {

// Exported sim_VSDVS_ calls that configure simulated switches and their ports: each turns its C
// text arguments into keys with key_of, rejects ones that fail with kBadParam, looks up the switch
// or port in the store returned by switch_store(), and then either changes what it holds or copies
// it out in the caller's C layout. Every entry does its work inside answer, most of them through
// on_switch and on_port, which run a setting only once its switch or port has been found and
// otherwise pass on the lookup's status. Optional settings stay empty until set, so a getter
// answers kNotFound, or a default for flags, until its setter has run and again after its clear.
// Tables handed to the caller are built with new_table and given back through
// sim_VSDVS_FreeMemory.
SwitchStore &store() { return switch_store(); }

// The port that a switch text and a DV port id text select, or null with
// *st saying why.
Port *port_named(const char *sw, const char *dvport, HYP_ReturnStatus *st) {
  // Both texts must decode before the store is asked, so a bad text gives kBadParam even when the
  // switch does not exist.
  std::string s, p;
  if (!key_of(sw, &s) || !key_of(dvport, &p)) {
    *st = kBadParam;
    return nullptr;
  }
  // On a null port the caller returns whatever status the store left in *st.
  return store().port(s, p, st);
}

// A setting of the switch: f(switch) runs on a switch that exists.
template <class F>
HYP_ReturnStatus on_switch(const char *sw, F &&f) {
  // f's own checks, such as a null output pointer, are reached only after the switch is found, so
  // a missing switch is reported ahead of a bad output argument.
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = switch_named(sw, &st);
    return s ? f(*s) : st;
  });
}

// The port form of on_switch: the switch text and the DV port id text together select the port. f
// receives the Port held in the store, so its changes stay there.
template <class F>
HYP_ReturnStatus on_port(const char *sw, const char *dvport, F &&f) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Port *p = port_named(sw, dvport, &st);
    return p ? f(*p) : st;
  });
}

// A flag the caller reads: stored, or the default while nothing is stored.
HYP_ReturnStatus flag_out(std::optional<int8_t> have, int8_t dflt, hyp_Bool *out) {
  // A null out is rejected before anything is read. A stored value wins over dflt even when it is
  // zero, so a switch set to false answers false although the global default is true.
  if (!out) return kBadParam;
  *out = static_cast<hyp_Bool>(have ? *have : dflt);
  return kOk;
}

// A text setting of a port: present, not empty, and within max characters.
bool name_in(const char *text, size_t max, std::string *out) {
  // key_of runs first and fills *out, so *out can hold a rejected text when false is returned.
  // With max 3, "abcd" decodes but fails the size check, and "" fails the empty check.
  return key_of(text, out) && !out->empty() && out->size() <= max;
}

// ---- properties: the switch, the port (port scope) and the name select
// a value; the text and flag after it are kept with it.

HYP_ReturnStatus set_prop(PropScope scope, bool runtime, const char *sw, const char *port,
                          const char *name, const void *value, int len, const char *owner,
                          hyp_Bool flag) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p, n;
    // Only port scope reads the port text. A negative len, or a positive len with a null value, is
    // rejected before any lookup, while len 0 with a null value stores an empty value.
    if (!key_of(sw, &s) || (scope == PropScope::kPort && !key_of(port, &p)) ||
        !key_of(name, &n) || len < 0 || (len > 0 && !value))
      return kBadParam;
    // The value is read only for a switch (or port) that exists.
    HYP_ReturnStatus st = store().prop_owner(scope, s, scope == PropScope::kPort ? &p : nullptr);
    // Any status other than kOk from the owner check is returned as it is, before value is read.
    if (st != kOk) return st;
    Prop v;
    // The value is copied as len raw bytes, so zero bytes inside it are kept and no terminator is
    // needed.
    v.value.assign(static_cast<const char *>(value), static_cast<size_t>(len));
    // A null owner leaves the Prop's owner at its default.
    if (owner) v.owner = owner;
    v.flag = static_cast<int8_t>(flag);
    v.runtime = runtime;
    // The type follows the runtime flag: SetRuntimeHostProp passes true and gets kRuntimeProp, and
    // the other setters pass false and get kConfigProp.
    v.type = runtime ? kRuntimeProp : kConfigProp;
    return store().set_prop(scope, s, scope == PropScope::kPort ? &p : nullptr, n,
                            std::move(v));
  });
}

// Copies the value into the query's buffer of propLen bytes and sets
// propLen to the value's length. A buffer too small gets the value's first
// propLen bytes and HYP_BUF_TOO_SMALL, propLen unchanged: the query never
// claims more bytes than its buffer holds, so a reader that ignores the
// status stays inside it.
HYP_ReturnStatus get_prop(PropScope scope, const char *sw, const char *port, const char *name,
                          FABQuery *q) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p, n;
    // The key rules are the same as in set_prop. q is checked here, but q->propLen only after the
    // value is found, so a missing property reports the store's status even when propLen is
    // negative.
    if (!key_of(sw, &s) || (scope == PropScope::kPort && !key_of(port, &p)) ||
        !key_of(name, &n) || !q)
      return kBadParam;
    const Prop *v = nullptr;
    HYP_ReturnStatus st =
        store().get_prop(scope, s, scope == PropScope::kPort ? &p : nullptr, n, &v);
    if (st != kOk) return st;
    if (q->propLen < 0) return kBadParam;
    size_t room = static_cast<size_t>(q->propLen);
    // With propLen 4 and a 10-byte value, 4 bytes are copied and kBufTooSmall is returned with
    // propLen still 4. With propLen 16 and the same value, 10 bytes are copied and propLen becomes
    // 10.
    size_t len = std::min(room, v->value.size());
    // A null buffer is allowed only when nothing is copied, that is when propLen is 0 or the value
    // is empty.
    if (len > 0 && !q->propValue) return kBadParam;
    if (len > 0) memcpy(q->propValue, v->value.data(), len);
    // The copy runs before this test, so a buffer that is too small still receives the value's
    // first bytes.
    if (v->value.size() > room) return kBufTooSmall;
    q->propLen = static_cast<int>(len);
    return kOk;
  });
}

// A clear makes no owner check first: the store is asked straight away and its status is returned
// unchanged.
HYP_ReturnStatus clear_prop(PropScope scope, const char *sw, const char *port,
                            const char *name) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p, n;
    if (!key_of(sw, &s) || (scope == PropScope::kPort && !key_of(port, &p)) ||
        !key_of(name, &n))
      return kBadParam;
    return store().clear_prop(scope, s, scope == PropScope::kPort ? &p : nullptr, n);
  });
}

// Turns a DV port id text into a numeric port id on a switch that is already looked up and may be
// null. The arguments are checked before the switch, so a bad text or a null out gives kBadParam
// even when the switch is missing.
HYP_ReturnStatus port_id_of(Switch *s, const char *dvport, int *out) {
  std::string p;
  if (!key_of(dvport, &p) || !out) return kBadParam;
  if (!s) return kNotFound;
  // Ordinary ports are searched first, so an id held both in ports and in uplink_by_dvport answers
  // with the ordinary port's id.
  if (const Port *port = find_in(s->ports, p)) {
    *out = static_cast<int>(port->id);
    return kOk;
  }
  if (const std::string *name = find_in(s->uplink_by_dvport, p)) {
    *out = static_cast<int>(s->uplinks.at(*name).port_id);
    return kOk;
  }
  // An id held in neither map gives kNotFound, the same answer as a missing switch.
  return kNotFound;
}

}  // namespace

// ------------------------------------------------- switch and port lifecycle

extern "C" HYP_ReturnStatus sim_VSDVS_CreateVSwitch(char const *a0, char const *a1,
                                                   char const *a2, hyp_uint32 a3, hyp_Bool a4,
                                                   hyp_uint32 a5, hyp_uint32 a6,
                                                   hyp_uint32 a7) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string name, alias, id;
    // All three texts must decode. The numbers after them are copied into SwitchArgs without
    // checks here, so any limits on them belong to the store's create.
    if (!key_of(a0, &name) || !key_of(a1, &alias) || !key_of(a2, &id)) return kBadParam;
    SwitchArgs args;
    args.max_ports = a3;
    args.flag = static_cast<int8_t>(a4);
    args.mtu = a5;
    args.version = a6;
    args.options = a7;
    return store().create(name, alias, id, args);
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_DestroyVSwitch(char const *a0) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string name;
    return key_of(a0, &name) ? store().destroy(name) : kBadParam;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_AddDVPort(char const *a0, char const *a1, hyp_uint32 a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p;
    if (!key_of(a0, &s) || !key_of(a1, &p)) return kBadParam;
    // A plain DV port passes its number and a null opaque text. AddOpaqueDVPort passes 0 and a
    // text instead, so the store can tell the two kinds apart by the pointer.
    return store().add_port(s, p, a2, nullptr);
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_AddOpaqueDVPort(char const *a0, char const *a1,
                                                     char const *a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p, ext;
    if (!key_of(a0, &s) || !key_of(a1, &p) || !key_of(a2, &ext)) return kBadParam;
    // The number is always 0 on this path, and the third text reaches the store through its
    // pointer.
    return store().add_port(s, p, 0, &ext);
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_RemoveDVPort(char const *a0, char const *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p;
    if (!key_of(a0, &s) || !key_of(a1, &p)) return kBadParam;
    return store().remove_port(s, p);
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_AddSwitchUplinkPort(char const *a0, char const *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, u;
    if (!key_of(a0, &s) || !key_of(a1, &u)) return kBadParam;
    // The uplink is added with an empty DV port id. SetSwitchUplinkPorts is the call that pairs
    // names with DV port ids.
    return store().add_uplink(s, u, std::string());
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_RemoveSwitchUplinkPort(char const *a0, char const *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, u;
    if (!key_of(a0, &s) || !key_of(a1, &u)) return kBadParam;
    return store().remove_uplink(s, u);
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearSwitchUplinkPorts(char const *a0) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s;
    return key_of(a0, &s) ? store().clear_uplinks(s) : kBadParam;
  });
}

// Row i of the names goes with row i of the DV port ids; both tables have
// the same count.
extern "C" HYP_ReturnStatus sim_VSDVS_SetSwitchUplinkPorts(char const *a0,
                                                          VSUplinkPorts const *a1,
                                                          VSUplinkPortIds const *a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s;
    if (!key_of(a0, &s) || !a1 || !a2) return kBadParam;
    // The tables are read only for a switch that exists.
    if (!store().find(s)) return kNotFound;
    // The counts are compared only after the switch is known to exist, so a missing switch reports
    // kNotFound even when the tables disagree. Counts above kMaxRequestEntries are rejected before
    // any row is read.
    if (a1->nUplinkPorts != a2->nUplinkPorts || a1->nUplinkPorts > kMaxRequestEntries)
      return kBadParam;
    std::vector<std::pair<std::string, std::string>> ups;
    // Each table starts with a 4-byte count, and its rows follow packed at 81 bytes per name and
    // 48 per DV port id. For example, the name in row 2 starts at byte 4 + 162.
    const char *names = reinterpret_cast<const char *>(a1) + 4;
    const char *ids = reinterpret_cast<const char *>(a2) + 4;
    for (uint32_t i = 0; i < a1->nUplinkPorts; ++i)
      ups.emplace_back(text_in(names + 81 * i, 81), text_in(ids + 48 * i, 48));
    return store().set_uplinks(s, ups);
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetSwitchUplinkPorts(char const *a0, VSUplinkPorts **a1,
                                                          VSUplinkPortIds **a2) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    if (!a1 || !a2) return kBadParam;
    // The rows follow uplink_order, and each entry of that list keys uplinks.
    size_t n = s.uplink_order.size();
    // The sizes mirror the layout that SetSwitchUplinkPorts reads: a 4-byte count, then n rows.
    // With no uplinks, each table holds only its count.
    VSUplinkPorts *names = new_table<VSUplinkPorts>(4 + 81 * n);
    VSUplinkPortIds *ids = new_table<VSUplinkPortIds>(4 + 48 * n);
    // If either allocation fails, both are freed (freeing a null pointer does nothing) and neither
    // out pointer is written.
    if (!names || !ids) {
      free(names);
      free(ids);
      return kNoMemory;
    }
    names->nUplinkPorts = ids->nUplinkPorts = static_cast<hyp_uint32>(n);
    char *name_at = reinterpret_cast<char *>(names) + 4;
    char *id_at = reinterpret_cast<char *>(ids) + 4;
    for (size_t i = 0; i < n; ++i) {
      const Uplink &u = s.uplinks.at(s.uplink_order[i]);
      text_out(name_at + 81 * i, 81, u.name);
      text_out(id_at + 48 * i, 48, u.dvport);
    }
    *a1 = names;
    *a2 = ids;
    // The out pointers are written only on this path, and the caller gives each table back through
    // sim_VSDVS_FreeMemory.
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetMTU(char const *a0, hyp_uint32 a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    // Any value is stored; no range is checked here.
    s.mtu = a1;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetMTU(char const *a0, hyp_uint32 *a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    if (!a1) return kBadParam;
    *a1 = s.mtu;
    return kOk;
  });
}

// ------------------------------------------------------------ MAC learning
// The switch's static MAC flags answer the host's global MAC learning
// properties until they are set, and again after a clear.

extern "C" HYP_ReturnStatus sim_VSDVS_SetStaticMACAllow(char const *a0, hyp_Bool a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    // Once set, even to false, the switch's value replaces the global one in the getter.
    s.static_mac_allow = static_cast<int8_t>(a1);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetStaticMACAllow(char const *a0, hyp_Bool *a1) {
  return on_switch(a0, [&](Switch &s) {
    // The global value is read at call time, so a change to it shows through for every switch that
    // has no value of its own.
    return flag_out(s.static_mac_allow, store().global_mac.static_mac_allow, a1);
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearStaticMACAllow(char const *a0) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    // Emptying the optional makes the getter fall back to the global value again.
    s.static_mac_allow.reset();
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetLearnStatic(char const *a0, hyp_Bool a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    s.learn_static = static_cast<int8_t>(a1);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetLearnStatic(char const *a0, hyp_Bool *a1) {
  return on_switch(a0, [&](Switch &s) {
    // The fallback here works the same way as for the static MAC allow flag.
    return flag_out(s.learn_static, store().global_mac.learn_static, a1);
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearLearnStatic(char const *a0) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    s.learn_static.reset();
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetMACLearning(char const *a0,
                                                    VSPropMACLearning const *a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    if (!a1) return kBadParam;
    MacLearning m;
    // The aging time is packed into three bytes, lowest byte first: bytes {0x2C, 0x01, 0x00} give
    // 0x012C, which is 300.
    m.aging_time = a1->_bits0[0] | a1->_bits0[1] << 8 | a1->_bits0[2] << 16;
    m.reserved = a1->reserved;
    m.mac_limit = a1->macLimit;
    // The whole record replaces any earlier one, and reserved is kept exactly as given.
    s.mac_learning = m;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetMACLearning(char const *a0, VSPropMACLearning *a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    if (!a1) return kBadParam;
    // Unlike the static MAC flags, an unset record has no default and gives kNotFound.
    if (!s.mac_learning) return kNotFound;
    const MacLearning &m = *s.mac_learning;
    // This reverses the setter's packing: only the low 24 bits of aging_time are written, so 300
    // comes back as {0x2C, 0x01, 0x00}.
    for (int i = 0; i < 3; ++i) a1->_bits0[i] = static_cast<unsigned char>(m.aging_time >> (8 * i));
    a1->reserved = m.reserved;
    a1->macLimit = m.mac_limit;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearMACLearning(char const *a0) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    s.mac_learning.reset();
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetPortMACLearning(char const *a0, char const *a1,
                                                        VSPMACLearning const *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    if (!a2) return kBadParam;
    PortMacLearning m;
    m.learning = static_cast<int8_t>(a2->learning);
    m.flooding = static_cast<int8_t>(a2->flooding);
    m.mac_limit = a2->macLimit;
    m.limit_policy = a2->macLimitPolicy;
    // The port's record is held in the Port, apart from the switch's mac_learning.
    p.mac_learning = m;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetPortMACLearning(char const *a0, char const *a1,
                                                        VSPMACLearning *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    if (!a2) return kBadParam;
    // As with the switch's record, an unset port record gives kNotFound.
    if (!p.mac_learning) return kNotFound;
    a2->learning = static_cast<hyp_Bool>(p.mac_learning->learning);
    a2->flooding = static_cast<hyp_Bool>(p.mac_learning->flooding);
    a2->macLimit = p.mac_learning->mac_limit;
    a2->macLimitPolicy = p.mac_learning->limit_policy;
    return kOk;
  });
}

// ----------------------------------------------------------------- teaming

extern "C" HYP_ReturnStatus sim_VSDVS_SetTeamingPolicy(char const *a0, VSTeamPolicy const *a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    TeamPolicy t;
    // team_in decodes the policy. A false return gives kBadParam and keeps the switch's earlier
    // policy, because t is moved in only afterwards.
    if (!a1 || !team_in(*a1, &t)) return kBadParam;
    s.team = std::move(t);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetTeamingPolicy(char const *a0, VSTeamPolicy *a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    if (!a1) return kBadParam;
    if (!s.team) return kNotFound;
    team_out(a1, *s.team);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearTeamingPolicy(char const *a0) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    s.team.reset();
    return kOk;
  });
}

// The switch is selected by its DVS id, the third text it was created with.
extern "C" HYP_ReturnStatus sim_VSDVS_GetTeamingPolicyFromDVSID(char const *a0,
                                                               VSTeamPolicy *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string id;
    if (!key_of(a0, &id) || !a1) return kBadParam;
    Switch *s = store().find_by_dvs_id(id);
    // A missing switch and a switch with no policy both give kNotFound.
    if (!s || !s->team) return kNotFound;
    team_out(a1, *s->team);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetPortTeamingPolicy(char const *a0, char const *a1,
                                                          VSTeamPolicy const *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    TeamPolicy t;
    // The decoding matches the switch-level setter, and the result is stored on the port.
    if (!a2 || !team_in(*a2, &t)) return kBadParam;
    p.team = std::move(t);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetPortTeamingPolicy(char const *a0, char const *a1,
                                                          VSTeamPolicy *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    if (!a2) return kBadParam;
    if (!p.team) return kNotFound;
    team_out(a2, *p.team);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearPortTeamingPolicy(char const *a0, char const *a1) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    p.team.reset();
    return kOk;
  });
}

// The override names the uplink port that the port's traffic takes.
extern "C" HYP_ReturnStatus sim_VSDVS_SetPortTeamingOverride(char const *a0, char const *a1,
                                                            char const *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    std::string name;
    // The override must be a nonempty text of at most kUplinkPortNameMax characters; it is not
    // checked against the switch's uplinks.
    if (!name_in(a2, kUplinkPortNameMax, &name)) return kBadParam;
    p.team_override = std::move(name);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetPortTeamingOverride(char const *a0, char const *a1,
                                                            char *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    if (!a2) return kBadParam;
    if (!p.team_override) return kNotFound;
    // The caller's buffer is written with a width of 81.
    text_out(a2, 81, *p.team_override);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearPortTeamingOverride(char const *a0, char const *a1) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    p.team_override.reset();
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetLSTeamingPolicy(char const *a0, LSTeamTable const *a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    // The count cap is checked before any record is read.
    if (!a1 || a1->numLSTeam > kMaxRequestEntries) return kBadParam;
    std::vector<LsTeamPolicy> teams(a1->numLSTeam);
    // The records follow a 4-byte count and are spaced sizeof(LSTeamPolicy) bytes apart.
    const char *at = reinterpret_cast<const char *>(a1) + 4;
    for (LsTeamPolicy &t : teams) {
      // One bad record rejects the whole table, and the switch keeps its earlier table because
      // teams is moved in only after every record has decoded.
      if (!ls_team_in(*reinterpret_cast<const LSTeamPolicy *>(at), &t)) return kBadParam;
      at += sizeof(LSTeamPolicy);
    }
    // A count of zero stores an empty table, which the getter then returns instead of kNotFound.
    s.ls_teams = std::move(teams);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetLSTeamingPolicyTable(char const *a0, LSTeamTable **a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    if (!a1) return kBadParam;
    if (!s.ls_teams) return kNotFound;
    // ls_table_out builds the table that the caller later frees, and a false return from it is
    // reported as kNoMemory.
    return ls_table_out(*s.ls_teams, a1) ? kOk : kNoMemory;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearLSTeamingPolicy(char const *a0) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    s.ls_teams.reset();
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetPortLSTeamingPolicy(char const *a0, char const *a1,
                                                            char const *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    std::string name;
    // The name must be nonempty and at most kLsPolicyNameMax characters; it is not matched against
    // the switch's table.
    if (!name_in(a2, kLsPolicyNameMax, &name)) return kBadParam;
    p.ls_policy = std::move(name);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetPortLSTeamingPolicyName(char const *a0, char const *a1,
                                                                char *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    if (!a2) return kBadParam;
    if (!p.ls_policy) return kNotFound;
    // The caller's buffer is written with a width of 136.
    text_out(a2, 136, *p.ls_policy);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearPortLSTeamingPolicy(char const *a0, char const *a1) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    p.ls_policy.reset();
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetTxUplinkAlways(char const *a0, char const *a1,
                                                       hyp_Bool a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    p.tx_uplink_always = static_cast<int8_t>(a2);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetTxUplinkAlways(char const *a0, char const *a1,
                                                       hyp_Bool *a2) {
  // A port whose flag was never set answers 0.
  return on_port(a0, a1, [&](Port &p) { return flag_out(p.tx_uplink_always, 0, a2); });
}

// ------------------------------------------- port filters, security, VLANs

extern "C" HYP_ReturnStatus sim_VSDVS_SetExtraEthFilter(char const *a0, char const *a1,
                                                       VSExtraEthFilter const *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    // More than 32 multicast addresses is rejected, so a stored filter never holds more than 32
    // and the getter copies at most that many.
    if (!a2 || a2->numMulticastAddrs > 32) return kBadParam;
    EthFilter f;
    f.flags = a2->flags;
    for (unsigned i = 0; i < a2->numMulticastAddrs; ++i) {
      Mac m;
      // Each address is copied as 6 raw bytes.
      memcpy(m.data(), a2->multicastAddrs[i], 6);
      f.addrs.push_back(m);
    }
    p.eth_filter = std::move(f);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetExtraEthFilter(char const *a0, char const *a1,
                                                       VSExtraEthFilter *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    if (!a2) return kBadParam;
    if (!p.eth_filter) return kNotFound;
    // The whole struct is zeroed first, so address slots past the count read as zero.
    memset(a2, 0, sizeof *a2);
    a2->flags = p.eth_filter->flags;
    a2->numMulticastAddrs = static_cast<hyp_uint16>(p.eth_filter->addrs.size());
    for (size_t i = 0; i < p.eth_filter->addrs.size(); ++i)
      memcpy(a2->multicastAddrs[i], p.eth_filter->addrs[i].data(), 6);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearExtraEthFilter(char const *a0, char const *a1) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    p.eth_filter.reset();
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetPortSecurity(char const *a0, char const *a1,
                                                     VSPropSecurity const *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    if (!a2) return kBadParam;
    p.security = a2->flags;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetPortSecurity(char const *a0, char const *a1,
                                                     VSPropSecurity *a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    if (!a2) return kBadParam;
    // Security flags that were never set give kNotFound instead of zero flags.
    if (!p.security) return kNotFound;
    a2->flags = *p.security;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetPortNestedVLANTagging(char const *a0, char const *a1,
                                                              hyp_Bool a2) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    p.nested_tagging = static_cast<int8_t>(a2);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetPortNestedVLANTagging(char const *a0, char const *a1,
                                                              hyp_Bool *a2) {
  // A port whose flag was never set answers 0.
  return on_port(a0, a1, [&](Port &p) { return flag_out(p.nested_tagging, 0, a2); });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ConfigureSinkPort(char const *a0, char const *a1,
                                                       hyp_Bool a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p;
    if (!key_of(a0, &s) || !key_of(a1, &p)) return kBadParam;
    // The sink flag is set through the store, which does its own port lookup, while the getter
    // goes through on_port.
    return store().set_sink(s, p, static_cast<int8_t>(a2));
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_IsSinkPortEnabled(char const *a0, char const *a1,
                                                       hyp_Bool *a2) {
  // A port that was never configured as a sink answers 0.
  return on_port(a0, a1, [&](Port &p) { return flag_out(p.sink, 0, a2); });
}

// The two flags become VSPORT_VLAN_GUEST_TAGGING and
// VSPORT_VLAN_PVLAN_ENABLED of the policy; the int comes back as the
// getter's int.
extern "C" HYP_ReturnStatus sim_VSDVS_SetPortVLANPolicy(char const *a0, char const *a1,
                                                       hyp_uint16 a2, int a3, hyp_Bool a4,
                                                       hyp_Bool a5, hyp_FABPortVIDRange *a6,
                                                       hyp_uint16 a7) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    // a7 counts the ranges in a6, and a null a6 is accepted only when a7 is 0. A VLAN id above
    // 4095 is rejected.
    if ((a7 && !a6) || a2 > 4095) return kBadParam;
    VlanPolicy v;
    v.vlan_id = a2;
    // mode is stored without a check and comes back as the getter's int.
    v.mode = a3;
    v.guest_tagging = static_cast<int8_t>(a4);
    v.pvlan = static_cast<int8_t>(a5);
    for (unsigned i = 0; i < a7; ++i) {
      const hyp_FABPortVIDRange &r = a6[i];
      // A range with min above max, such as 10..5, or ending above 4095 rejects the whole call.
      // The port keeps its earlier policy, because v is moved in only at the end.
      if (r.minVID > r.maxVID || r.maxVID > 4095) return kBadParam;
      v.ranges.push_back(VidRange{r.minVID, r.maxVID});
    }
    p.vlan = std::move(v);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetPortVLANPolicy(char const *a0, char const *a1,
                                                       VSPortVlanPolicy **a2, int *a3) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    if (!a2 || !a3) return kBadParam;
    if (!p.vlan) return kNotFound;
    const VlanPolicy &v = *p.vlan;
    // One allocation holds an 8-byte header with the ranges packed after it; 3 ranges take 8 + 3 *
    // sizeof(hyp_FABPortVIDRange) bytes.
    VSPortVlanPolicy *r =
        new_table<VSPortVlanPolicy>(8 + sizeof(hyp_FABPortVIDRange) * v.ranges.size());
    if (!r) return kNoMemory;
    r->flags = static_cast<hyp_uint16>((v.guest_tagging ? VSPORT_VLAN_GUEST_TAGGING : 0) |
                                       (v.pvlan ? VSPORT_VLAN_PVLAN_ENABLED : 0));
    r->vlanID = v.vlan_id;
    r->numRanges = static_cast<hyp_uint16>(v.ranges.size());
    hyp_FABPortVIDRange *out = reinterpret_cast<hyp_FABPortVIDRange *>(
        reinterpret_cast<char *>(r) + 8);
    for (size_t i = 0; i < v.ranges.size(); ++i) {
      out[i].minVID = v.ranges[i].min;
      out[i].maxVID = v.ranges[i].max;
    }
    *a2 = r;
    *a3 = v.mode;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearPortVLANPolicy(char const *a0, char const *a1) {
  return on_port(a0, a1, [&](Port &p) -> HYP_ReturnStatus {
    p.vlan.reset();
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetPrivateVLANMap(char const *a0, VSPvlanMapEntry const *a1,
                                                       int a2) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    // Negative counts, counts above kMaxRequestEntries, and a positive count with a null array are
    // rejected. These checks run only after a0 has named an existing switch.
    if (a2 < 0 || static_cast<uint32_t>(a2) > kMaxRequestEntries || (a2 > 0 && !a1))
      return kBadParam;
    std::vector<PvlanEntry> map;
    for (int i = 0; i < a2; ++i)
      map.push_back(PvlanEntry{a1[i].primaryVID, a1[i].secondaryVID, a1[i].pvlanType});
    // A zero count stores an empty map, so the getter then answers kOk with count 0 instead of
    // kNotFound.
    s.pvlan = std::move(map);
    return kOk;
  });
}

// The entries in one allocation (at least one entry's room, so that the
// pointer is never null on success), and their count.
extern "C" HYP_ReturnStatus sim_VSDVS_GetPrivateVLANMap(char const *a0, VSPvlanMapEntry **a1,
                                                       int *a2) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    if (!a1 || !a2) return kBadParam;
    if (!s.pvlan) return kNotFound;
    // The allocation is sized as count times entry size, and the caller gives it back through
    // sim_VSDVS_FreeMemory.
    VSPvlanMapEntry *map = new_table<VSPvlanMapEntry>(sizeof(VSPvlanMapEntry) * s.pvlan->size());
    if (!map) return kNoMemory;
    for (size_t i = 0; i < s.pvlan->size(); ++i) {
      map[i].primaryVID = (*s.pvlan)[i].primary;
      map[i].secondaryVID = (*s.pvlan)[i].secondary;
      map[i].pvlanType = (*s.pvlan)[i].type;
    }
    *a1 = map;
    *a2 = static_cast<int>(s.pvlan->size());
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetMcastFilterMode(char const *a0, VSMcastFilterMode a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    // Only modes from VS_MCAST_FILTER_MODE_LEGACY through VS_MCAST_FILTER_MODE_MLD, both included,
    // are accepted, by comparing the enum values.
    if (a1 < VS_MCAST_FILTER_MODE_LEGACY || a1 > VS_MCAST_FILTER_MODE_MLD) return kBadParam;
    s.mcast_mode = a1;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetMcastFilterMode(char const *a0, int *a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    // A switch with no mode set answers whatever its mcast_mode holds.
    if (!a1) return kBadParam;
    *a1 = s.mcast_mode;
    return kOk;
  });
}

// -------------------------------------------------------------- properties

extern "C" HYP_ReturnStatus sim_VSDVS_SetGlobProp(char const *a0, char const *a1, void *a2,
                                                 int a3, char const *a4, hyp_Bool a5) {
  // Global and host setters pass no port text, since set_prop reads it only for port scope.
  return set_prop(PropScope::kGlobal, false, a0, nullptr, a1, a2, a3, a4, a5);
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetHostProp(char const *a0, char const *a1, void *a2,
                                                 int a3, char const *a4, hyp_Bool a5) {
  return set_prop(PropScope::kHost, false, a0, nullptr, a1, a2, a3, a4, a5);
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetRuntimeHostProp(char const *a0, char const *a1,
                                                        void *a2, int a3, char const *a4,
                                                        hyp_Bool a5) {
  // This differs from SetHostProp only in the runtime flag, which also selects kRuntimeProp.
  return set_prop(PropScope::kHost, true, a0, nullptr, a1, a2, a3, a4, a5);
}

extern "C" HYP_ReturnStatus sim_VSDVS_SetPortProp(char const *a0, char const *a1,
                                                 char const *a2, void *a3, int a4,
                                                 char const *a5, hyp_Bool a6) {
  return set_prop(PropScope::kPort, false, a0, a1, a2, a3, a4, a5, a6);
}

// The trailing owner text and flag are accepted but never read by the getters.
extern "C" HYP_ReturnStatus sim_VSDVS_GetGlobProp(char const *a0, char const *a1, FABQuery *a2,
                                                 char const *, hyp_Bool) {
  return get_prop(PropScope::kGlobal, a0, nullptr, a1, a2);
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetHostProp(char const *a0, char const *a1, FABQuery *a2,
                                                 char const *, hyp_Bool) {
  return get_prop(PropScope::kHost, a0, nullptr, a1, a2);
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetPortProp(char const *a0, char const *a1,
                                                 char const *a2, FABQuery *a3, char const *,
                                                 hyp_Bool) {
  return get_prop(PropScope::kPort, a0, a1, a2, a3);
}

// The clears also ignore their trailing owner text and flag.
extern "C" HYP_ReturnStatus sim_VSDVS_ClearGlobProp(char const *a0, char const *a1,
                                                   char const *, hyp_Bool) {
  return clear_prop(PropScope::kGlobal, a0, nullptr, a1);
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearHostProp(char const *a0, char const *a1,
                                                   char const *, hyp_Bool) {
  return clear_prop(PropScope::kHost, a0, nullptr, a1);
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearPortProp(char const *a0, char const *a1,
                                                   char const *a2, char const *, hyp_Bool) {
  return clear_prop(PropScope::kPort, a0, a1, a2);
}

// ---------------------------------------------------- names and identities

extern "C" HYP_ReturnStatus sim_VSDVS_DvPortIDToPortID(char const *a0, char const *a1, int *a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s;
    if (!key_of(a0, &s)) return kBadParam;
    // find may return null, and port_id_of reports that as kNotFound after checking its own
    // arguments.
    return port_id_of(store().find(s), a1, a2);
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_DvPortIDToPortIDFromDVSID(char const *a0, char const *a1,
                                                               int *a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string id;
    if (!key_of(a0, &id)) return kBadParam;
    // The id is resolved the same way, with the switch selected by its DVS id.
    return port_id_of(store().find_by_dvs_id(id), a1, a2);
  });
}

extern "C" HYP_ReturnStatus sim_VSDVS_GetAliasFromPortset(char const *a0, char *a1) {
  return on_switch(a0, [&](Switch &s) -> HYP_ReturnStatus {
    if (!a1) return kBadParam;
    // The alias is written with a width of 128.
    text_out(a1, 128, s.alias);
    return kOk;
  });
}

// Only a table the switch families handed out, and only once.
extern "C" void sim_VSDVS_FreeMemory(void *a0) { dpsim::switch_tables().take_back(a0); }
