// The switch store.
#include "switches.h"

#include <algorithm>

#include "stores.h"

namespace dpsim {

// Built on first use in static storage and never destroyed, so every caller gets the same store,
// even during process shutdown.
SwitchStore &switch_store() { return store_instance<SwitchStore>(); }

bool switch_exists(const std::string &name) { return switch_store().find(name) != nullptr; }

namespace {

// Serials go on across resets: a walk begun before a reset visits nothing
// made after it.
ResetHook reset_switches([] {
  // The creation count is read before the store is replaced and written back after, so serials
  // keep rising across a reset. Numeric port ids are not carried over and start again at
  // kFirstPortId. Assigning a fresh store also drops the index, so the next find rebuilds it over
  // this store's own switches.
  uint64_t serials = switch_store().serials();
  switch_store() = SwitchStore();
  switch_store().continue_serials(serials);
});

// Sizes are counted in bytes and the maximums leave out the terminator: with kDvPortIdMax 47, a
// 47-byte id passes and a 48-byte one is refused.
bool fits(const std::string &s, size_t max) { return s.size() <= max; }

// Type, port id, aging and elapsed are not part of the key. A set with the same MAC, VLAN and VNI
// but another type therefore replaces the entry instead of adding one.
bool same_key(const MacEntry &a, const MacEntry &b) {
  return a.mac == b.mac && a.vid == b.vid && a.vni == b.vni;
}

// VS_MAC_ADDR_TYPE_ALL asks for every type.
constexpr uint8_t kAllTypes = 3;
// Entries of this type are the ones learned_on and learning_info count.
constexpr uint8_t kLearned = 2;

// Appends to *out without clearing it and keeps the source order.
void append_typed(const std::vector<MacEntry> &from, uint8_t type,
                  std::vector<MacEntry> *out) {
  for (const MacEntry &e : from)
    if (type == kAllTypes || e.type == type) out->push_back(e);
}

}  // namespace

// ---------------------------------------------------------------- switches

Switch *SwitchIndex::find(std::string_view name) const {
  // A never-built index, or one built over no switches, has no slots, so every lookup misses.
  // Linear probing stops at the first empty slot, and add keeps at least half the slots empty, so
  // the loop always ends. The stored hash is compared before the name, so most non-matching slots
  // cost no string compare.
  if (slots_.empty()) return nullptr;
  uint64_t h = NameHash{}(name);
  // The table size is always a power of two (16, 32, …), so masking stands in for a modulo.
  size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot &slot = slots_[i];
    if (slot.sw == nullptr) return nullptr;
    if (slot.hash == h && slot.sw->name == name) return slot.sw;
  }
}

void SwitchIndex::add(Switch *s) {
  // At most half full, so a probe meets an empty slot soon.
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{0, nullptr});
    used_ = 0;
    for (const Slot &slot : old)
      if (slot.sw != nullptr) add(slot.sw);
  }
  uint64_t h = NameHash{}(s->name);
  size_t mask = slots_.size() - 1;
  size_t i = h & mask;
  while (slots_[i].sw != nullptr) i = (i + 1) & mask;
  slots_[i] = Slot{h, s};
  ++used_;
}

// Length checks come before uniqueness checks. An empty alias or DVS id is neither checked nor
// indexed, so any number of switches may share an empty one.
HYP_ReturnStatus SwitchStore::create(const std::string &name, const std::string &alias,
                                     const std::string &dvs_id, const SwitchArgs &args) {
  if (name.empty() || !fits(name, kSwitchNameMax) || !fits(alias, kAliasMax) ||
      !fits(dvs_id, kDvsIdMax))
    return kBadParam;
  if (switches_.count(name) || (!alias.empty() && by_alias_.count(alias)) ||
      (!dvs_id.empty() && by_dvs_id_.count(dvs_id)))
    return kExists;
  Switch s;
  s.name = name;
  s.alias = alias;
  s.dvs_id = dvs_id;
  s.max_ports = args.max_ports;
  s.flag = args.flag;
  s.mtu = args.mtu ? args.mtu : 1500;
  s.version = args.version;
  s.options = args.options;
  // This counter is shared with properties, so switch serials have gaps. Only their order matters
  // to walks.
  s.serial = new_serial();
  by_serial_[s.serial] = name;
  // Whether the index is current must be read before the emplace changes the switch count. If it
  // is current, the new switch is added to it. Otherwise the next find rebuilds it from scratch.
  bool indexed = index_.holds(switches_.size());
  Switch *made = &switches_.emplace(name, std::move(s)).first->second;
  if (indexed) index_.add(made);
  // Keeps names_ sorted. Duplicates cannot reach it because create refused an existing name above.
  name_added(name, alias);
  if (!alias.empty()) by_alias_[alias] = name;
  if (!dvs_id.empty()) by_dvs_id_[dvs_id] = name;
  return kOk;
}

HYP_ReturnStatus SwitchStore::destroy(const std::string &name) {
  // Every side table is cleaned first: port ids, uplink owners, alias, DVS id, serial and the name
  // list. The index is dropped before the switch is erased, so it never holds a pointer to an
  // erased switch.
  Switch *s = find(name);
  if (!s) return kNotFound;
  for (auto &kv : s->ports) by_id_.erase(kv.second.id);
  for (auto &kv : s->uplinks) {
    by_id_.erase(kv.second.port_id);
    uplink_switch_.erase(kv.first);
  }
  if (!s->alias.empty()) by_alias_.erase(s->alias);
  if (!s->dvs_id.empty()) by_dvs_id_.erase(s->dvs_id);
  by_serial_.erase(s->serial);
  name_removed(name);
  index_.drop();
  switches_.erase(name);
  return kOk;
}

Switch *SwitchStore::find_by_alias(const std::string &alias) {
  const std::string *name = find_in(by_alias_, alias);
  return name ? find(*name) : nullptr;
}

Switch *SwitchStore::find_by_dvs_id(const std::string &id) {
  const std::string *name = find_in(by_dvs_id_, id);
  return name ? find(*name) : nullptr;
}

// Gives the first serial strictly above `after`, so a walk passes the last serial it visited and
// starts from 0. With serials 1 and 3 left after 2 was destroyed, after = 1 yields switch 3.
Switch *SwitchStore::next_created(uint64_t after) {
  auto it = by_serial_.upper_bound(after);
  return it == by_serial_.end() ? nullptr : find(it->second);
}

Switch *SwitchStore::by_serial(uint64_t serial) {
  const std::string *name = find_in(by_serial_, serial);
  return name ? find(*name) : nullptr;
}

namespace {

bool name_before(const std::pair<std::string, std::string> &entry, const std::string &name) {
  return entry.first < name;
}

}  // namespace

// Sorted insert by name: lower_bound finds the first entry whose name is not less than the new
// one.
void SwitchStore::name_added(const std::string &name, const std::string &alias) {
  auto at = std::lower_bound(names_.begin(), names_.end(), name, name_before);
  names_.emplace(at, name, alias);
}

void SwitchStore::name_removed(const std::string &name) {
  auto at = std::lower_bound(names_.begin(), names_.end(), name, name_before);
  if (at != names_.end() && at->first == name) names_.erase(at);
}

// In alias mode, switches without an alias are skipped. Both modes follow name order, not alias
// order.
std::vector<std::string> SwitchStore::list(bool aliases) const {
  std::vector<std::string> out;
  out.reserve(names_.size());
  for (const auto &entry : names_) {
    const std::string &text = aliases ? entry.second : entry.first;
    if (!aliases || !text.empty()) out.push_back(text);
  }
  return out;
}

// ------------------------------------------------------------------- ports

HYP_ReturnStatus SwitchStore::add_port(const std::string &sw, const std::string &dvport,
                                       uint32_t connect_id, const std::string *external_id) {
  // An unknown switch is reported before bad parameters. A non-null external id makes the port
  // opaque even when it is empty, but only a non-empty one is indexed and must be unique.
  Switch *s = find(sw);
  if (!s) return kNotFound;
  if (dvport.empty() || !fits(dvport, kDvPortIdMax) ||
      (external_id && !fits(*external_id, kExternalIdMax)))
    return kBadParam;
  // A non-empty external id names one port of the switch.
  bool indexed = external_id && !external_id->empty();
  if (s->ports.count(dvport) || (indexed && s->by_external_id.count(*external_id)))
    return kExists;
  Port p;
  p.dvport = dvport;
  // Port ids come from one counter shared with uplinks. They rise from kFirstPortId and are never
  // reused within the store.
  p.id = new_port_id();
  p.connect_id = connect_id;
  if (external_id) {
    p.opaque = true;
    p.external_id = *external_id;
    if (indexed) s->by_external_id[*external_id] = dvport;
  }
  by_id_[p.id] = PortRef{sw, dvport, false};
  // port_order must change together with ports. listed_ports looks up each id's port with at(),
  // which throws if the two disagree.
  s->port_order[p.id] = dvport;
  s->ports.emplace(dvport, std::move(p));
  s->listed_changed();
  return kOk;
}

const std::vector<Switch::ListedPort> &Switch::listed_ports() const {
  // Rebuilt only after listed_changed: from port_order, so rows follow port id order, which is
  // creation order.
  if (listed_stale_) {
    std::vector<ListedPort> rows;
    rows.reserve(port_order.size());
    for (const auto &kv : port_order)
      rows.push_back(ListedPort{kv.second, ports.at(kv.second).connect_id});
    listed_.swap(rows);
    listed_stale_ = false;
  }
  return listed_;
}

// port() leaves *status at HYP_NOT_FOUND on a miss. The switch's sink count drops only if this
// port's sink flag was set, matching how set_sink counts.
HYP_ReturnStatus SwitchStore::remove_port(const std::string &sw, const std::string &dvport) {
  HYP_ReturnStatus st;
  Port *p = port(sw, dvport, &st);
  if (!p) return st;
  by_id_.erase(p->id);
  Switch &s = *find(sw);
  s.sink_ports -= p->sink != 0;
  if (p->opaque && !p->external_id.empty()) s.by_external_id.erase(p->external_id);
  s.port_order.erase(p->id);
  s.ports.erase(dvport);
  s.listed_changed();
  return kOk;
}

// *status is set before the lookup and means something only when the result is null.
Port *SwitchStore::port(const std::string &sw, const std::string &dvport,
                        HYP_ReturnStatus *status) {
  *status = kNotFound;
  Switch *s = find(sw);
  return s ? find_in(s->ports, dvport) : nullptr;
}

// Ids that name an uplink, or nothing, give null.
Port *SwitchStore::port_by_id(uint32_t id) {
  const PortRef *r = by_port_id(id);
  if (!r || r->uplink) return nullptr;
  HYP_ReturnStatus st;
  return port(r->sw, r->key, &st);
}

// Only whether the flag is non-zero is counted. Going from 0 to 5 adds 1, from 1 to 0 subtracts 1,
// and from 1 to 7 leaves the count alone.
HYP_ReturnStatus SwitchStore::set_sink(const std::string &sw, const std::string &dvport,
                                       int8_t on) {
  HYP_ReturnStatus st;
  Port *p = port(sw, dvport, &st);
  if (!p) return st;
  Switch &s = *find(sw);
  s.sink_ports += (on != 0) - (p->sink != 0);
  p->sink = on;
  return kOk;
}

// ----------------------------------------------------------------- uplinks

HYP_ReturnStatus SwitchStore::add_uplink(const std::string &sw, const std::string &name,
                                         const std::string &dvport) {
  // Uplink names are unique across the host through uplink_switch_. A non-empty DV port id must be
  // unique within the switch, and an empty one is allowed.
  Switch *s = find(sw);
  if (!s) return kNotFound;
  if (name.empty() || !fits(name, kUplinkNameMax) || !fits(dvport, kDvPortIdMax))
    return kBadParam;
  // A physical NIC serves one switch at a time.
  if (uplink_switch_.count(name)) return kExists;
  if (!dvport.empty() && s->uplink_by_dvport.count(dvport)) return kExists;
  Uplink u;
  u.name = name;
  u.dvport = dvport;
  u.port_id = new_port_id();
  by_id_[u.port_id] = PortRef{sw, name, true};
  uplink_switch_[name] = sw;
  if (!dvport.empty()) s->uplink_by_dvport[dvport] = name;
  s->uplinks.emplace(name, std::move(u));
  s->uplink_order.push_back(name);
  return kOk;
}

// Does nothing for an unknown name. The uplink is removed from every LAG's member list, while the
// LAGs themselves stay, possibly with no members. The map entry is erased last because u points
// into it.
void SwitchStore::forget_uplink(Switch &s, const std::string &name) {
  Uplink *u = find_in(s.uplinks, name);
  if (!u) return;
  by_id_.erase(u->port_id);
  uplink_switch_.erase(name);
  if (!u->dvport.empty()) s.uplink_by_dvport.erase(u->dvport);
  s.uplink_order.erase(std::find(s.uplink_order.begin(), s.uplink_order.end(), name));
  for (Lag &lag : s.lags)
    lag.uplinks.erase(std::remove(lag.uplinks.begin(), lag.uplinks.end(), name),
                      lag.uplinks.end());
  s.uplinks.erase(name);
}

HYP_ReturnStatus SwitchStore::remove_uplink(const std::string &sw, const std::string &name) {
  HYP_ReturnStatus st;
  if (!uplink(sw, name, &st)) return st;
  forget_uplink(*find(sw), name);
  return kOk;
}

// Walks a copy because forget_uplink erases from uplink_order.
HYP_ReturnStatus SwitchStore::clear_uplinks(const std::string &sw) {
  Switch *s = find(sw);
  if (!s) return kNotFound;
  std::vector<std::string> names = s->uplink_order;
  for (const std::string &n : names) forget_uplink(*s, n);
  return kOk;
}

// The post-increment returns the earlier count, so a repeated name or non-empty DV port id is
// refused. For example, ("vmnic0","p1"),("vmnic0","p2") fails at the second pair. An uplink owned
// by another switch gives HYP_EXISTS. All checks finish before anything is changed.
HYP_ReturnStatus SwitchStore::set_uplinks(
    const std::string &sw, const std::vector<std::pair<std::string, std::string>> &ups) {
  Switch *s = find(sw);
  if (!s) return kNotFound;
  // Check everything first: a refused set changes nothing.
  std::unordered_map<std::string, int> names, ids;
  for (const auto &u : ups) {
    if (u.first.empty() || !fits(u.first, kUplinkNameMax) || !fits(u.second, kDvPortIdMax) ||
        names[u.first]++ || (!u.second.empty() && ids[u.second]++))
      return kBadParam;
    const std::string *owner = find_in(uplink_switch_, u.first);
    if (owner && *owner != sw) return kExists;
  }
  // Only uplinks missing from the new set are forgotten. Kept ones keep their port id, link state,
  // MAC table and LAG membership.
  std::vector<std::string> old = s->uplink_order;
  for (const std::string &n : old)
    if (!names.count(n)) forget_uplink(*s, n);
  // The DV port index and the order are rebuilt in full, since a kept uplink may have changed its
  // DV port id or its place.
  s->uplink_by_dvport.clear();
  s->uplink_order.clear();
  for (const auto &u : ups) {
    Uplink *have = find_in(s->uplinks, u.first);
    if (!have) {
      Uplink fresh;
      fresh.name = u.first;
      fresh.port_id = new_port_id();
      by_id_[fresh.port_id] = PortRef{sw, u.first, true};
      uplink_switch_[u.first] = sw;
      have = &s->uplinks.emplace(u.first, std::move(fresh)).first->second;
    }
    have->dvport = u.second;
    if (!u.second.empty()) s->uplink_by_dvport[u.second] = u.first;
    s->uplink_order.push_back(u.first);
  }
  return kOk;
}

Uplink *SwitchStore::uplink(const std::string &sw, const std::string &name,
                            HYP_ReturnStatus *status) {
  *status = kNotFound;
  Switch *s = find(sw);
  return s ? find_in(s->uplinks, name) : nullptr;
}

Uplink *SwitchStore::uplink_anywhere(const std::string &name) {
  const std::string *sw = find_in(uplink_switch_, name);
  HYP_ReturnStatus st;
  return sw ? uplink(*sw, name, &st) : nullptr;
}

// Up when the uplink's link is up and it is a member of a LAG that is up.
int32_t SwitchStore::lacp_state(const Switch &s, const Uplink &u) const {
  // A link set down (admin state 0) is never up. Otherwise it is up if any LAG with a non-zero
  // state lists the uplink.
  if (u.admin_state == 0) return 0;
  for (const Lag &lag : s.lags)
    if (lag.state != 0 &&
        std::find(lag.uplinks.begin(), lag.uplinks.end(), u.name) != lag.uplinks.end())
      return 1;
  return 0;
}

// A name of 67 characters still fits the 68-byte field with its terminator. Replacing a LAG keeps
// its place in the list, and a new LAG goes at the end.
HYP_ReturnStatus SwitchStore::set_lag(const std::string &sw, Lag lag) {
  Switch *s = find(sw);
  if (!s) return kNotFound;
  // VSLAGStatus holds a 68-byte name; its link-up bitmap has 64 bits.
  if (lag.name.empty() || lag.name.size() >= 68 || lag.uplinks.size() > 64) return kBadParam;
  for (const std::string &u : lag.uplinks)
    if (!s->uplinks.count(u)) return kNotFound;
  for (Lag &have : s->lags)
    if (have.name == lag.name) {
      have = std::move(lag);
      return kOk;
    }
  s->lags.push_back(std::move(lag));
  return kOk;
}

// -------------------------------------------------------------- MAC tables

std::vector<MacEntry> *SwitchStore::mac_list(const std::string &sw, const std::string &port,
                                             uint32_t *port_id, HYP_ReturnStatus *status) {
  *status = kNotFound;
  // A DV port of the switch is tried before an uplink's DV port id. An uplink without a DV port id
  // has no reachable MAC table here.
  Switch *s = find(sw);
  if (!s) return nullptr;
  if (Port *p = find_in(s->ports, port)) {
    *port_id = p->id;
    return &p->macs;
  }
  if (const std::string *name = find_in(s->uplink_by_dvport, port)) {
    Uplink &u = s->uplinks.at(*name);
    *port_id = u.port_id;
    return &u.macs;
  }
  return nullptr;
}

// An entry is the port's: its port id is the port's, whatever the caller
// wrote. One entry per MAC address, VLAN and VNI; a later set replaces it.
HYP_ReturnStatus SwitchStore::set_mac(const std::string &sw, const std::string &port,
                                      MacEntry e) {
  HYP_ReturnStatus st;
  uint32_t id = 0;
  std::vector<MacEntry> *list = mac_list(sw, port, &id, &st);
  if (!list) return st;
  e.port_id = id;
  // A replaced entry keeps its place in the table.
  for (MacEntry &have : *list)
    if (same_key(have, e)) {
      have = e;
      return kOk;
    }
  list->push_back(e);
  return kOk;
}

HYP_ReturnStatus SwitchStore::clear_mac(const std::string &sw, const std::string &port,
                                        const MacEntry *e) {
  HYP_ReturnStatus st;
  uint32_t id = 0;
  std::vector<MacEntry> *list = mac_list(sw, port, &id, &st);
  if (!list) return st;
  // Since set_mac keeps one entry per key, at most one entry can match below.
  if (!e) {  // no entry: the whole table
    list->clear();
    return kOk;
  }
  for (auto it = list->begin(); it != list->end(); ++it)
    if (same_key(*it, *e)) {
      list->erase(it);
      return kOk;
    }
  return kNotFound;
}

// A port text is needed only for port scope. The team scope skips the port block and reads just
// the uplinks. Entries are appended to *out, which is not cleared.
HYP_ReturnStatus SwitchStore::macs(const std::string &sw, const std::string *port,
                                   MacScope scope, uint8_t type, std::vector<MacEntry> *out) {
  Switch *s = find(sw);
  if (!s) return kNotFound;
  if (scope == MacScope::kPort) {
    HYP_ReturnStatus st;
    uint32_t id = 0;
    std::vector<MacEntry> *list = mac_list(sw, *port, &id, &st);
    if (!list) return st;
    append_typed(*list, type, out);
    return kOk;
  }
  // Ports in port id order, then the uplinks in their order: a stable table.
  if (scope == MacScope::kSwitch) {
    std::vector<const Port *> ports;
    for (const auto &kv : s->ports)
      if (!kv.second.macs.empty()) ports.push_back(&kv.second);
    std::sort(ports.begin(), ports.end(),
              [](const Port *a, const Port *b) { return a->id < b->id; });
    for (const Port *p : ports) append_typed(p->macs, type, out);
  }
  for (const std::string &n : s->uplink_order) append_typed(s->uplinks.at(n).macs, type, out);
  return kOk;
}

uint32_t SwitchStore::learned_on(const Port &p) const {
  uint32_t n = 0;
  for (const MacEntry &e : p.macs) n += e.type == kLearned;
  return n;
}

// A mac_limit of 0 never counts as reached. With a limit of 4 and 4 learned entries, a learning
// port is at its limit. Team MACs are counted from the uplinks only.
LearningInfo SwitchStore::learning_info(const Switch &s) const {
  LearningInfo info;
  for (const auto &kv : s.ports) {
    const Port &p = kv.second;
    uint32_t learned = learned_on(p);
    info.macs_learned += learned;
    if (p.mac_learning && p.mac_learning->learning) {
      ++info.learning_ports;
      if (p.mac_learning->mac_limit && learned >= p.mac_learning->mac_limit)
        ++info.ports_at_limit;
    }
  }
  for (const auto &kv : s.uplinks)
    for (const MacEntry &e : kv.second.macs) info.team_macs_learned += e.type == kLearned;
  return info;
}

// ----------------------------------------------------------------- teaming

// The port's teaming override, else the first uplink of the port's teaming
// policy, else of the switch's, else the switch's first uplink.
HYP_ReturnStatus SwitchStore::uplink_hint(uint32_t port_id, std::string *out) {
  // by_id_.at cannot throw here, because port_by_id just found the id. An empty override falls
  // through to the policies. The override name is returned without checking that such an uplink
  // exists.
  Port *p = port_by_id(port_id);
  if (!p) return kNotFound;
  Switch &s = *find(by_id_.at(port_id).sw);
  if (p->team_override && !p->team_override->empty()) {
    *out = *p->team_override;
  } else if (p->team && !p->team->uplinks.empty()) {
    *out = p->team->uplinks.front();
  } else if (s.team && !s.team->uplinks.empty()) {
    *out = s.team->uplinks.front();
  } else if (!s.uplink_order.empty()) {
    *out = s.uplink_order.front();
  } else {
    return kNotFound;
  }
  return kOk;
}

// -------------------------------------------------------------- properties

Props *SwitchStore::props_of(PropScope scope, const std::string &sw, const std::string *port,
                             HYP_ReturnStatus *status) {
  *status = kNotFound;
  // Port scope needs a non-null port text. The final return only satisfies compilers for scopes
  // outside the enum.
  Switch *s = find(sw);
  if (!s) return nullptr;
  switch (scope) {
  case PropScope::kGlobal: return &s->glob_props;
  case PropScope::kHost: return &s->host_props;
  case PropScope::kPort: {
    Port *p = find_in(s->ports, *port);
    return p ? &p->props : nullptr;
  }
  }
  return nullptr;
}

// An unknown owner is reported before an empty name. Any serial in the given value is replaced: a
// property set again keeps its old serial, and a new one takes the next one from the counter
// shared with switches.
HYP_ReturnStatus SwitchStore::set_prop(PropScope scope, const std::string &sw,
                                       const std::string *port, const std::string &name,
                                       Prop value) {
  HYP_ReturnStatus st;
  Props *props = props_of(scope, sw, port, &st);
  if (!props) return st;
  if (name.empty()) return kBadParam;
  // A property set again keeps its place in walks.
  Prop *have = find_in(*props, name);
  value.serial = have ? have->serial : new_serial();
  (*props)[name] = std::move(value);
  return kOk;
}

// On a miss *out is left null along with HYP_NOT_FOUND.
HYP_ReturnStatus SwitchStore::get_prop(PropScope scope, const std::string &sw,
                                       const std::string *port, const std::string &name,
                                       const Prop **out) {
  HYP_ReturnStatus st;
  Props *props = props_of(scope, sw, port, &st);
  if (!props) return st;
  *out = find_in(*props, name);
  return *out ? kOk : kNotFound;
}

HYP_ReturnStatus SwitchStore::clear_prop(PropScope scope, const std::string &sw,
                                         const std::string *port, const std::string &name) {
  HYP_ReturnStatus st;
  Props *props = props_of(scope, sw, port, &st);
  if (!props) return st;
  // erase returns the number removed, so clearing an absent property gives HYP_NOT_FOUND.
  return props->erase(name) ? kOk : kNotFound;
}

}  // namespace dpsim
