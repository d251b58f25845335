// Handles of the distributed switch store, and its walks.
#include "dvs_handles.h"

#include "stores.h"

namespace dpsim {

DvsHandles &dvs_handles() { return store_instance<DvsHandles>(); }

namespace {

ResetHook reset_handles([] { dvs_handles().forget(); });

// Handle numbers: apart by 16, like addresses of small objects, and counted
// for the whole process so that a stale handle never names a new thing.
constexpr uintptr_t kHandleBase = 0xd75000000000;
uint64_t g_handles = 0;

Switch *switch_of(const DvsHandles::Entry &e) {
  Switch *s = switch_store().find(e.sw);
  return s && s->serial == e.sw_serial ? s : nullptr;
}

Port *port_of(Switch &s, const DvsHandles::Entry &e) {
  Port *p = find_in(s.ports, e.port);
  return p && p->id == e.port_id ? p : nullptr;
}

}  // namespace

void *DvsHandles::add(uint64_t key, std::unordered_map<uint64_t, uintptr_t> &by, Entry e) {
  if (const uintptr_t *have = find_in(by, key)) return reinterpret_cast<void *>(*have);
  uintptr_t h = kHandleBase + static_cast<uintptr_t>(g_handles + 1) * 16;
  entries_.emplace(h, std::move(e));
  try {
    by.emplace(key, h);
  } catch (...) {
    entries_.erase(h);
    throw;
  }
  ++g_handles;
  return reinterpret_cast<void *>(h);
}

void *DvsHandles::of_switch(const Switch &s) noexcept {
  try {
    if (const uintptr_t *have = find_in(switches_, s.serial)) return reinterpret_cast<void *>(*have);
    Entry e;
    e.kind = Kind::kSwitch;
    e.sw = s.name;
    e.sw_serial = s.serial;
    e.dvs_id = s.dvs_id;
    return add(s.serial, switches_, std::move(e));
  } catch (...) {
    return nullptr;
  }
}

void *DvsHandles::of_port(const Switch &s, const Port &p) noexcept {
  try {
    if (const uintptr_t *have = find_in(ports_, p.id)) return reinterpret_cast<void *>(*have);
    Entry e;
    e.kind = Kind::kPort;
    e.sw = s.name;
    e.sw_serial = s.serial;
    e.port = p.dvport;
    e.port_id = p.id;
    e.port_alias = p.external_id;
    return add(p.id, ports_, std::move(e));
  } catch (...) {
    return nullptr;
  }
}

void *DvsHandles::of_item(const Switch &s, PropScope scope, const Port *p,
                          const std::string &name, const Prop &prop) noexcept {
  try {
    if (const uintptr_t *have = find_in(items_, prop.serial))
      return reinterpret_cast<void *>(*have);
    Entry e;
    e.kind = Kind::kItem;
    e.sw = s.name;
    e.sw_serial = s.serial;
    if (p) {
      e.port = p->dvport;
      e.port_id = p->id;
    }
    e.scope = scope;
    e.prop = name;
    e.prop_serial = prop.serial;
    return add(prop.serial, items_, std::move(e));
  } catch (...) {
    return nullptr;
  }
}

DvsHandles::Entry *DvsHandles::live(void *h, Kind kind, Switch **sw, Port **port,
                                    const Prop **prop) {
  Entry *e = find_in(entries_, reinterpret_cast<uintptr_t>(h));
  if (!e || e->kind != kind) return nullptr;
  Switch *s = switch_of(*e);
  if (!s) return nullptr;
  Port *p = nullptr;
  if (kind == Kind::kPort || (kind == Kind::kItem && e->scope == PropScope::kPort)) {
    p = port_of(*s, *e);
    if (!p) return nullptr;
  }
  const Prop *v = nullptr;
  if (kind == Kind::kItem) {
    v = find_in(props_at(*s, e->scope, p), e->prop);
    if (!v || v->serial != e->prop_serial) return nullptr;
  }
  if (sw) *sw = s;
  if (port) *port = p;
  if (prop) *prop = v;
  return e;
}

// ------------------------------------------------------------------- walks
//
// A walk keeps only numbers in its frame while the callback runs: where it
// is (a serial or a port id), how far it may go (the count of creations
// when it began) and what it walks. Each step looks everything up again
// and keeps what it makes to itself.

namespace {

void *next_switch(uint64_t *at, uint64_t upto) noexcept {
  try {
    SwitchStore &st = switch_store();
    for (Switch *s = st.next_created(*at); s && s->serial <= upto; s = st.next_created(*at)) {
      *at = s->serial;
      if (!s->alias.empty()) return dvs_handles().of_switch(*s);
    }
  } catch (...) {
  }
  return nullptr;
}

void *next_port(uint64_t sw, uint32_t *at, uint32_t end) noexcept {
  try {
    Switch *s = switch_store().by_serial(sw);
    if (!s) return nullptr;
    auto it = s->port_order.upper_bound(*at);
    if (it == s->port_order.end() || it->first >= end) return nullptr;
    *at = it->first;
    return dvs_handles().of_port(*s, s->ports.at(it->second));
  } catch (...) {
    return nullptr;
  }
}

// The property with the least serial after *at, up to upto: properties are
// hashed by name, so each step looks at all of the owner's.
void *next_prop(uint64_t sw, uint32_t port_id, PropScope scope, uint64_t *at,
                uint64_t upto) noexcept {
  try {
    Switch *s = switch_store().by_serial(sw);
    if (!s) return nullptr;
    Port *p = nullptr;
    if (scope == PropScope::kPort) {
      const std::string *dvport = find_in(s->port_order, port_id);
      if (!dvport) return nullptr;
      p = &s->ports.at(*dvport);
    }
    const std::pair<const std::string, Prop> *next = nullptr;
    for (const auto &kv : props_at(*s, scope, p)) {
      uint64_t n = kv.second.serial;
      if (n > *at && n <= upto && (!next || n < next->second.serial)) next = &kv;
    }
    if (!next) return nullptr;
    *at = next->second.serial;
    return dvs_handles().of_item(*s, scope, p, next->first, next->second);
  } catch (...) {
    return nullptr;
  }
}

// What a handle names, as numbers: its switch's serial and its port id.
bool owner_of(void *h, DvsHandles::Kind kind, uint64_t *sw, uint32_t *port_id) noexcept {
  DvsHandles::Entry *e = dvs_handles().live(h, kind);
  if (!e) return false;
  *sw = e->sw_serial;
  *port_id = e->port_id;
  return true;
}

}  // namespace

void walk_switches(DvsCallback cb, void *data) {
  if (!cb) return;
  uint64_t at = 0, upto = switch_store().serials();
  for (void *h; (h = next_switch(&at, upto)) != nullptr;)
    if (!cb(h, data)) return;
}

void walk_ports(void *sw, DvsCallback cb, void *data) {
  uint64_t owner;
  uint32_t at = 0, unused;
  if (!cb || !owner_of(sw, DvsHandles::Kind::kSwitch, &owner, &unused)) return;
  uint32_t end = switch_store().port_ids_end();
  for (void *h; (h = next_port(owner, &at, end)) != nullptr;)
    if (!cb(h, data)) return;
}

void walk_props(void *owner, PropScope scope, DvsCallback cb, void *data) {
  uint64_t sw, at = 0;
  uint32_t port_id = 0;
  auto kind = scope == PropScope::kPort ? DvsHandles::Kind::kPort : DvsHandles::Kind::kSwitch;
  if (!cb || !owner_of(owner, kind, &sw, &port_id)) return;
  uint64_t upto = switch_store().serials();
  for (void *h; (h = next_prop(sw, port_id, scope, &at, upto)) != nullptr;)
    if (!cb(h, data)) return;
}

}  // namespace dpsim
