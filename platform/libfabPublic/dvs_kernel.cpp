// The kernel-side distributed switch store (DVSHYP_* switches, ports,
// properties, port data and uplink data): a switch is named by its alias;
// decode the arguments, ask the switch store, encode what it answers.
// docs/simulated-dvs-store.md says what each one does.
#include <algorithm>
#include <utility>
#include <vector>

#include "dpsim_impl.h"
#include "dvs_codec.h"

using namespace dpsim;

namespace {

SwitchStore &store() { return switch_store(); }

// f(switch, port) runs on the port of the switch of this alias.
template <class F>
HYP_ReturnStatus on_port(const char *alias, const char *dvport, F &&f) {
  std::string p;
  // Both texts are checked before the switch lookup, so the order is kBadParam, then an unknown
  // switch, then an unknown port as kNotFound.
  if (!alias || !key_of(dvport, &p)) return kBadParam;
  return on_dvs(alias, [&](Switch &s) -> HYP_ReturnStatus {
    Port *port = find_in(s.ports, p);
    return port ? f(s, *port) : kNotFound;
  });
}

// ---- properties at global or host scope (port null) or of a port

// The texts that name an owner of properties of this scope are there.
bool owner_texts(PropScope scope, const char *alias, const char *port, std::string *p) {
  // For port scope the port text must decode; for global and host scope a non-null port is itself
  // kBadParam. The alias must be non-null in both cases.
  return alias && (scope == PropScope::kPort ? key_of(port, p) : port == nullptr);
}

HYP_ReturnStatus prop_get(PropScope scope, const char *alias, const char *port,
                          const char *name, void **out, int *len) {
  std::string p, n;
  if (!owner_texts(scope, alias, port, &p) || !key_of(name, &n) || !out || !len)
    return kBadParam;
  return on_dvs(alias, [&](Switch &s) -> HYP_ReturnStatus {
    const Prop *v = nullptr;
    // The store decides the not-found cases; on success the property's bytes go out through
    // hand_out.
    HYP_ReturnStatus st = store().get_prop(scope, s.name, port ? &p : nullptr, n, &v);
    return st == kOk ? hand_out(v->value, out, len) : st;
  });
}

HYP_ReturnStatus prop_set(PropScope scope, const char *alias, const char *port,
                          const char *name, const void *data, int len, hyp_uint32 type) {
  std::string p, n;
  // A negative length is refused, and a zero length with null data is accepted as an empty value.
  if (!owner_texts(scope, alias, port, &p) || !key_of(name, &n) || len < 0 || (len > 0 && !data) ||
      !valid_prop_type(type))
    return kBadParam;
  return on_dvs(alias, [&](Switch &s) -> HYP_ReturnStatus {
    // The value is read only for a switch (or port) that exists.
    HYP_ReturnStatus st = store().prop_owner(scope, s.name, port ? &p : nullptr);
    if (st != kOk) return st;
    Prop v;
    // With len 0, assign takes no bytes, so data is never read.
    v.value.assign(static_cast<const char *>(data), static_cast<size_t>(len));
    v.type = type;
    // The runtime flag comes from the kRuntimeProp bit of the type itself.
    v.runtime = (type & kRuntimeProp) != 0;
    return store().set_prop(scope, s.name, port ? &p : nullptr, n, std::move(v));
  });
}

HYP_ReturnStatus prop_clear(PropScope scope, const char *alias, const char *port,
                            const char *name) {
  std::string p, n;
  if (!owner_texts(scope, alias, port, &p) || !key_of(name, &n))
    return kBadParam;
  return on_dvs(alias, [&](Switch &s) {
    // Owner and name are checked as for get and set; whether anything was there to clear is left
    // to the store.
    return store().clear_prop(scope, s.name, port ? &p : nullptr, n);
  });
}

// Properties whose names hold this mark are a switch's or a port's extra
// configuration; the others are its vendor properties.
bool extra_config(const std::string &name) {
  // The mark can appear anywhere in the name: "a.extraConfig.b" is extra configuration, while a
  // name that merely begins "extraConfig." is not, since the leading dot is part of the mark.
  return name.find(".extraConfig.") != std::string::npos;
}

// A container of the properties of one kind whose type has a bit of
// `types`, in the order they were first set.
HYP_ReturnStatus prop_list(PropScope scope, bool extra, const char *alias, const char *port,
                           DVSDataHandle *out, hyp_uint32 types) {
  std::string p;
  if (!owner_texts(scope, alias, port, &p) || !out)
    return kBadParam;
  return on_dvs(alias, [&](Switch &s) -> HYP_ReturnStatus {
    Port *owner = nullptr;
    // For port scope the port must exist on the switch; for the other scopes owner stays null.
    if (port && !(owner = find_in(s.ports, p))) return kNotFound;
    std::vector<std::pair<uint64_t, BlobItem>> picked;
    // A property is kept only when its type shares a bit with types (so types 0 picks none) and
    // its kind matches extra.
    for (const auto &kv : props_at(s, scope, owner))
      if ((kv.second.type & types) && extra_config(kv.first) == extra)
        picked.emplace_back(kv.second.serial, BlobItem{kv.first, kv.second.type, kv.second.value});
    // Sorting by serial gives the first-set order; the serials are then dropped and only the items
    // are packed into the container.
    std::sort(picked.begin(), picked.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<BlobItem> items;
    for (auto &i : picked) items.push_back(std::move(i.second));
    return dvs_memory().container_of(items, out);
  });
}

HYP_ReturnStatus switch_flag(const char *alias, bool associated) {
  return on_dvs(alias, [&](Switch &s) -> HYP_ReturnStatus {
    // Only the flag changes; the switch's ports and properties are untouched.
    s.associated = associated;
    return kOk;
  });
}

}  // namespace

// ------------------------------------------------------------- switches

// The alias first, as every DVSHYP_* call names a switch, then its portset
// name.
extern "C" HYP_ReturnStatus sim_DVSHYP_SwitchAdd(char const *a0, char const *a1, hyp_uint32 a2,
                                                FABVersion a3) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string alias, name;
    // Both texts must decode and the alias must be non-empty; the switch is created under the
    // portset name with the alias attached.
    if (!key_of(a0, &alias) || !key_of(a1, &name) || alias.empty()) return kBadParam;
    SwitchArgs args;
    args.max_ports = a2;
    args.version = a3;
    return store().create(name, alias, std::string(), args);
  });
}

extern "C" HYP_ReturnStatus sim_DVSHYP_SwitchRemove(char const *a0) {
  return on_dvs(a0, [&](Switch &s) {
    // The name is copied out of s first, so destroy never receives a reference into the switch it
    // removes.
    std::string name = s.name;
    return store().destroy(name);
  });
}

extern "C" HYP_ReturnStatus sim_DVSHYP_SwitchAssociate(char const *a0) {
  return switch_flag(a0, true);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_SwitchDissociate(char const *a0) {
  return switch_flag(a0, false);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_SwitchSetVersion(char const *a0, FABVersion a1) {
  return on_dvs(a0, [&](Switch &s) -> HYP_ReturnStatus {
    s.version = a1;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_DVSHYP_SwitchSetMaxPorts(char const *a0, hyp_uint32 a1) {
  return on_dvs(a0, [&](Switch &s) -> HYP_ReturnStatus {
    s.max_ports = a1;
    return kOk;
  });
}

// Every port of the host is active: the other types list none.
extern "C" HYP_ReturnStatus sim_DVSHYP_SwitchPortList(char const *a0, DVPortList **a1,
                                                     DVSPortType a2) {
  return on_dvs(a0, [&](Switch &s) -> HYP_ReturnStatus {
    // The type and output are checked inside the lookup, so an unknown switch is reported before a
    // bad type or a null output.
    if (!a1 || a2 < DVSPORT_TYPE_ACTIVE || a2 > DVSPORT_TYPE_LOCALCACHE) return kBadParam;
    const std::vector<Switch::ListedPort> &listed = s.listed_ports();
    // Only the active type lists ports; every other valid type yields zero rows.
    size_t n = a2 == DVSPORT_TYPE_ACTIVE ? listed.size() : 0;
    // max() makes the block at least sizeof(DVPortList), so an empty list still gets a whole
    // header.
    size_t bytes = std::max(offsetof(DVPortList, dvPort) + sizeof(DVPortData) * n,
                            sizeof(DVPortList));
    auto *l = static_cast<DVPortList *>(dvs_memory().hand_out_zeroed(bytes));
    if (!l) return kNoMemory;
    l->nports = static_cast<int>(n);
    l->type = a2;
    auto *row = reinterpret_cast<DVPortData *>(reinterpret_cast<char *>(l) +
                                               offsetof(DVPortList, dvPort));
    // With n zero, listed may still hold ports, so the guard stops rows from being written past
    // the header.
    if (n)
      for (const Switch::ListedPort &p : listed) {
        text_out(row->dvPortId, sizeof row->dvPortId, p.dvport);
        row->connectId = p.connect_id;
        ++row;
      }
    *a1 = l;
    return kOk;
  });
}

// The commands the switch takes: "echo" answers its input, "state" and
// "persistentState" the switch's part of the state snapshot.
extern "C" HYP_ReturnStatus sim_DVSHYP_CmdExec(char const *a0, char const *a1, void *a2, int a3,
                                              void **a4, int *a5) {
  std::string cmd;
  // Argument checks come before the switch lookup; input bytes of length 0 may be null.
  if (!a0 || !key_of(a1, &cmd) || a3 < 0 || (a3 > 0 && !a2) || !a4 || !a5) return kBadParam;
  return on_dvs(a0, [&](Switch &s) -> HYP_ReturnStatus {
    if (cmd == "echo")
      return hand_out(std::string(static_cast<const char *>(a2), static_cast<size_t>(a3)), a4, a5);
    if (cmd == "state" || cmd == "persistentState")
      return hand_out(switch_blob(s, cmd != "state", 0), a4, a5);
    // Any other command is kNotSupported, and only once the switch has been found.
    return kNotSupported;
  });
}

// ------------------------------------------------------------ properties

extern "C" HYP_ReturnStatus sim_DVSHYP_GlobalPropGet(char const *a0, char const *a1, void **a2,
                                                    int *a3) {
  return prop_get(PropScope::kGlobal, a0, nullptr, a1, a2, a3);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_GlobalPropSet(char const *a0, char const *a1, void *a2,
                                                    int a3, hyp_uint32 a4) {
  return prop_set(PropScope::kGlobal, a0, nullptr, a1, a2, a3, a4);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_GlobalPropClear(char const *a0, char const *a1) {
  return prop_clear(PropScope::kGlobal, a0, nullptr, a1);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_HostPropGet(char const *a0, char const *a1, void **a2,
                                                  int *a3) {
  return prop_get(PropScope::kHost, a0, nullptr, a1, a2, a3);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_HostPropSet(char const *a0, char const *a1, void *a2,
                                                  int a3, hyp_uint32 a4) {
  return prop_set(PropScope::kHost, a0, nullptr, a1, a2, a3, a4);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_HostPropClear(char const *a0, char const *a1) {
  return prop_clear(PropScope::kHost, a0, nullptr, a1);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_VendorGlobalPropList(char const *a0, DVSDataHandle *a1,
                                                           hyp_uint32 a2) {
  return prop_list(PropScope::kGlobal, false, a0, nullptr, a1, a2);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_VendorHostPropList(char const *a0, DVSDataHandle *a1,
                                                         hyp_uint32 a2) {
  return prop_list(PropScope::kHost, false, a0, nullptr, a1, a2);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_ExtraConfigPropList(char const *a0, DVSDataHandle *a1,
                                                          hyp_uint32 a2) {
  return prop_list(PropScope::kGlobal, true, a0, nullptr, a1, a2);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_VendorPortPropList(char const *a0, char const *a1,
                                                         DVSDataHandle *a2, hyp_uint32 a3) {
  return prop_list(PropScope::kPort, false, a0, a1, a2, a3);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_ExtraConfigPortPropList(char const *a0, char const *a1,
                                                              DVSDataHandle *a2, hyp_uint32 a3) {
  return prop_list(PropScope::kPort, true, a0, a1, a2, a3);
}

// ----------------------------------------------------------------- ports

// The data, when given, is a port's snapshot (DVSHYP_PortStateGet's form):
// what it holds is set on the new port.
extern "C" HYP_ReturnStatus sim_DVSHYP_PortAdd(char const *a0, char const *a1, void *a2, int a3) {
  std::string p;
  if (!a0 || !key_of(a1, &p) || a3 < 0 || (a3 > 0 && !a2)) return kBadParam;
  return on_dvs(a0, [&](Switch &s) {
    // With no data, null is passed and the new port starts without a snapshot applied.
    return add_port_from(s.name, p, a3 > 0 ? a2 : nullptr, static_cast<size_t>(a3));
  });
}

extern "C" HYP_ReturnStatus sim_DVSHYP_PortRemove(char const *a0, char const *a1) {
  return on_port(a0, a1, [&](Switch &s, Port &p) {
    // Both names are copied before removal, so remove_port never receives references into the
    // switch or port it removes.
    std::string name = s.name, dvport = p.dvport;
    return store().remove_port(name, dvport);
  });
}

extern "C" HYP_ReturnStatus sim_DVSHYP_PortFind(char const *a0, char const *a1) {
  // kOk only when the switch and the port both exist; the status alone is the answer.
  return on_port(a0, a1, [](Switch &, Port &) { return kOk; });
}

extern "C" HYP_ReturnStatus sim_DVSHYP_PortGetByExternalId(char const *a0, char const *a1,
                                                          OpaqueDVPortData **a2) {
  std::string ext;
  if (!a0 || !key_of(a1, &ext) || !a2) return kBadParam;
  return on_dvs(a0, [&](Switch &s) -> HYP_ReturnStatus {
    // by_external_id maps an external id to the dvport name of a port.
    const std::string *dvport = find_in(s.by_external_id, ext);
    if (!dvport) return kNotFound;
    // The record comes back zeroed from dvs_memory, and then both ids are written into it.
    auto *r = static_cast<OpaqueDVPortData *>(dvs_memory().hand_out_zeroed(sizeof(OpaqueDVPortData)));
    if (!r) return kNoMemory;
    text_out(r->dvPortId, sizeof r->dvPortId, *dvport);
    text_out(r->externalId, sizeof r->externalId, ext);
    *a2 = r;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_DVSHYP_PortDataGet(char const *a0, char const *a1,
                                                  char const *a2, void **a3, int *a4) {
  return prop_get(PropScope::kPort, a0, a1, a2, a3, a4);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_PortDataSet(char const *a0, char const *a1,
                                                  char const *a2, void *a3, int a4,
                                                  hyp_uint32 a5) {
  return prop_set(PropScope::kPort, a0, a1, a2, a3, a4, a5);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_PortDataClear(char const *a0, char const *a1,
                                                    char const *a2) {
  return prop_clear(PropScope::kPort, a0, a1, a2);
}

// --------------------------------------------------------------- uplinks

// Data of one of the switch's uplinks (by name), under a number of the
// caller's choosing.
extern "C" HYP_ReturnStatus sim_DVSHYP_UplinkDataGet(char const *a0, char const *a1,
                                                    hyp_uint32 a2, void **a3, int *a4) {
  std::string u;
  if (!a0 || !key_of(a1, &u) || !a3 || !a4) return kBadParam;
  return on_dvs(a0, [&](Switch &s) -> HYP_ReturnStatus {
    Uplink *up = find_in(s.uplinks, u);
    // Data is keyed by the caller's number within one uplink; an unknown uplink and an unset
    // number both give kNotFound.
    const Prop *v = up ? find_in(up->data, a2) : nullptr;
    return v ? hand_out(v->value, a3, a4) : kNotFound;
  });
}

extern "C" HYP_ReturnStatus sim_DVSHYP_UplinkDataSet(char const *a0, char const *a1,
                                                    hyp_uint32 a2, void *a3, int a4,
                                                    hyp_uint32 a5) {
  std::string u;
  // The same length, data and type checks as prop_set.
  if (!a0 || !key_of(a1, &u) || a4 < 0 || (a4 > 0 && !a3) || !valid_prop_type(a5))
    return kBadParam;
  return on_dvs(a0, [&](Switch &s) -> HYP_ReturnStatus {
    Uplink *up = find_in(s.uplinks, u);
    if (!up) return kNotFound;
    Prop v;
    v.value.assign(static_cast<const char *>(a3), static_cast<size_t>(a4));
    v.type = a5;
    v.runtime = (a5 & kRuntimeProp) != 0;
    // operator[] creates the entry for a new number or replaces the value already stored under it.
    up->data[a2] = std::move(v);
    return kOk;
  });
}
