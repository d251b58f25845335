// The switch store as flat lines, for scenario files: dpsim turns the lines
// into its JSON document and back. One record per line, fields separated by
// tabs; texts are hex so tabs, newlines and zero bytes pass unharmed.
//
//   G aging mac_limit learn_static static_mac_allow next_port
//   S name alias dvs_id max_ports flag mtu version options mcast_mode
//   SL sw aging reserved mac_limit          a switch's MAC learning
//   SF sw static_mac_allow|- learn_static|-
//   P sw dvport id connect_id opaque external_id tx_always nested sink
//   PS sw dvport security                   PL sw dvport learn flood limit policy
//   U sw name dvport port_id admin_state    (in the switch's uplink order)
//   A sw lag id state uplink...
//   R g|h|p sw port name value owner flag runtime
//   C sw port counter value                 (port empty: the switch's)
//   M sw p|u port mac type port_id aging vid vni elapsed
//   ST sw lb criteria pct_err duplex speed flags active standby uplink...
//   PT sw dvport (the same fields)          a port's teaming policy
//   SLT sw                                  the switch has LS team policies:
//   SLP sw name lb criteria flags active standby uplink...
//   SPV sw                                  the switch has a private VLAN map:
//   SPE sw primary secondary type
//   PO sw dvport text   PLS sw dvport text  teaming override, LS policy name
//   PE sw dvport flags mac...               extra Ethernet filter
//   PV sw dvport vlan mode guest pvlan min max min max...
//   DVA sw                                  the host joined the distributed switch
//   DVT sw g|h|p port name type             a property's type, when not the
//                                           one its runtime flag implies
//   DVU sw uplink id type value             an uplink's data item
// Switches go in the order they were made and properties in the order they
// were set: walks and serialised states go in that order, and a load makes
// them again in line order.
#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "lines.h"
#include "switches.h"

namespace dpsim {

namespace {

// Line builds one tab-separated record. Each call appends a single field, so the first call, which
// is always a word, sets the record kind, and the remaining calls follow the field layout the
// loader reads by position. Text goes through hex; numbers go out in decimal.
class Line {
 public:
  void text(const std::string &s) { field(hex(s)); }
  void num(long long v) { field(std::to_string(v)); }
  void unum(unsigned long long v) { field(std::to_string(v)); }
  void word(const char *w) { field(w); }
  // Returns the fields gathered so far plus a newline, but does not clear them, so every record
  // here uses a fresh Line.
  std::string done() { return out_ + "\n"; }

 private:
  // A tab goes before every field except the first, so there is no trailing separator. After the
  // kind, even an empty field still gets its tab, which keeps the later positions stable, as with
  // the empty port field in a switch's own C record.
  void field(const std::string &f) {
    if (!out_.empty()) out_ += '\t';
    out_ += f;
  }
  std::string out_;
};

// Encodes the MAC's bytes with the same hex as text fields; the loader reads them back through
// f.bytes with a length of 6.
std::string mac_hex(const Mac &m) { return hex(std::string(m.begin(), m.end())); }

// The type a property set through the switch family has.
uint32_t implied_type(bool runtime) { return runtime ? kRuntimeProp : kConfigProp; }

// Accepts a type only when it is nonzero and has no bit outside kAllPropTypes. For example,
// kRuntimeProp alone passes, while 0 or any bit not in kAllPropTypes fails.
bool valid_type(uint32_t type) { return type != 0 && (type & ~kAllPropTypes) == 0; }

// Props are looked up by name, so (serial, name) pairs are sorted to write the properties in the
// order they were set. The loader gives each R line a new serial in line order, so that order
// survives a round trip. A DVT line is added only when the stored type differs from the one the
// runtime flag implies, because the loader starts every property with the implied type.
void props_lines(const char *scope, const std::string &sw, const std::string &port,
                 const Props &props, std::string *out) {
  std::vector<std::pair<uint64_t, const std::string *>> order;
  for (const auto &kv : props) order.emplace_back(kv.second.serial, &kv.first);
  std::sort(order.begin(), order.end());
  for (const auto &o : order) {
    const std::string &name = *o.second;
    const Prop &p = props.at(name);
    Line l;
    l.word("R");
    l.word(scope);
    l.text(sw);
    l.text(port);
    l.text(name);
    l.text(p.value);
    l.text(p.owner);
    l.num(p.flag);
    l.num(p.runtime);
    *out += l.done();
    if (p.type != implied_type(p.runtime)) {
      Line t;
      // DVT puts the switch before the scope, unlike R. This is why the loader takes the switch
      // name from field 1 for every kind except R.
      t.word("DVT");
      t.text(sw);
      t.word(scope);
      t.text(port);
      t.text(name);
      t.unum(p.type);
      *out += t.done();
    }
  }
}

// Writes counters in key order. An empty port field marks the switch's own counters, and the
// loader routes them by that.
void counter_lines(const std::string &sw, const std::string &port, const Counters &c,
                   std::string *out) {
  for (const std::string &name : sorted_keys(c)) {
    Line l;
    l.word("C");
    l.text(sw);
    l.text(port);
    l.text(name);
    l.unum(c.at(name));
    *out += l.done();
  }
}

// Entries are written in their stored order. The loader appends them in line order, so the list
// order and any duplicates are kept. The word "where" tells the loader whether the port field
// names a port ("p") or an uplink ("u").
void mac_lines(const std::string &sw, const char *where, const std::string &port,
               const std::vector<MacEntry> &macs, std::string *out) {
  for (const MacEntry &e : macs) {
    Line l;
    l.word("M");
    l.text(sw);
    l.word(where);
    l.text(port);
    // mac_hex has already encoded the MAC, so the result goes in as a word and is not hex-encoded
    // a second time.
    l.word(mac_hex(e.mac).c_str());
    l.num(e.type);
    l.unum(e.port_id);
    l.num(e.aging);
    l.num(e.vid);
    l.unum(e.vni);
    l.unum(e.elapsed);
    *out += l.done();
  }
}

// The top of the 32-bit unsigned range, held as long long so it fits the same num range arguments
// as the signed bounds such as INT8_MIN.
constexpr long long kU32 = UINT32_MAX;

// Writes the eight numbers in the order read_team expects, then one text field per uplink. The
// number of uplinks comes from the field count, not from num_active or num_standby.
void team_fields(const TeamPolicy &t, Line *l) {
  l->unum(t.load_balance);
  l->unum(t.link_criteria);
  l->unum(t.percent_error);
  l->unum(t.full_duplex);
  l->unum(t.speed);
  l->unum(t.flags);
  l->unum(t.num_active);
  l->unum(t.num_standby);
  for (const std::string &u : t.uplinks) l->text(u);
}

// Reads eight numbers starting at field "at" and takes every field after them as an uplink name.
// ST passes 2 (after kind and switch) and PT passes 3 (after the dvport). percent_error and
// full_duplex must fit a byte and speed 16 bits. If a field fails, t may be partly filled; the
// callers then fail and drop it.
bool read_team(const Fields &f, size_t at, TeamPolicy *t) {
  if (f.size() < at + 8 || !f.num(at, 0, kU32, &t->load_balance) ||
      !f.num(at + 1, 0, kU32, &t->link_criteria) || !f.num(at + 2, 0, 255, &t->percent_error) ||
      !f.num(at + 3, 0, 255, &t->full_duplex) || !f.num(at + 4, 0, 0xffff, &t->speed) ||
      !f.num(at + 5, 0, kU32, &t->flags) || !f.num(at + 6, 0, kU32, &t->num_active) ||
      !f.num(at + 7, 0, kU32, &t->num_standby))
    return false;
  for (size_t i = at + 8; i < f.size(); ++i) {
    std::string u;
    if (!f.text(i, &u)) return false;
    t->uplinks.push_back(u);
  }
  return true;
}

}  // namespace

// Records are written so that each one follows whatever it refers to, which the loader requires. G
// comes first. Then, for each switch, the S line, its optional switch settings, its ports by id
// (each followed by its own records), its uplinks (each followed by MACs and data), its LAGs, and
// finally its properties and counters.
std::string SwitchStore::save_lines() const {
  std::string out;
  {
    Line l;
    l.word("G");
    l.unum(global_mac.aging_time);
    l.unum(global_mac.mac_limit);
    l.num(global_mac.learn_static);
    l.num(global_mac.static_mac_allow);
    // next_port_ is saved so the loader can restore it and check every loaded port id against it.
    l.unum(next_port_);
    out += l.done();
  }
  // by_serial_ is ordered by creation serial, so switches come out in creation order. The loader
  // gives them new serials in that same order.
  for (const auto &made : by_serial_) {
    const std::string &name = made.second;
    const Switch &s = switches_.at(name);
    Line l;
    l.word("S");
    l.text(s.name);
    l.text(s.alias);
    l.text(s.dvs_id);
    l.unum(s.max_ports);
    l.num(s.flag);
    l.unum(s.mtu);
    l.unum(s.version);
    l.unum(s.options);
    l.num(s.mcast_mode);
    out += l.done();
    // Optional settings get a record only when they are set, so an unset one stays unset after a
    // load.
    if (s.associated) {
      Line a;
      a.word("DVA");
      a.text(name);
      out += a.done();
    }
    if (s.mac_learning) {
      Line m;
      m.word("SL");
      m.text(name);
      m.unum(s.mac_learning->aging_time);
      m.unum(s.mac_learning->reserved);
      m.unum(s.mac_learning->mac_limit);
      out += m.done();
    }
    if (s.team) {
      Line t;
      t.word("ST");
      t.text(name);
      team_fields(*s.team, &t);
      out += t.done();
    }
    // SLT is written even for an empty list, which keeps "present but empty" distinct from
    // "absent". The loader rejects an SLP line that has no SLT before it.
    if (s.ls_teams) {
      Line t;
      t.word("SLT");
      t.text(name);
      out += t.done();
      for (const LsTeamPolicy &p : *s.ls_teams) {
        Line e;
        e.word("SLP");
        e.text(name);
        e.text(p.name);
        e.unum(p.load_balance);
        e.unum(p.link_criteria);
        e.unum(p.flags);
        e.unum(p.num_active);
        e.unum(p.num_standby);
        for (const std::string &u : p.uplinks) e.text(u);
        out += e.done();
      }
    }
    // SPV marks the map as present even when it has no entries. The loader refuses an SPE line
    // until SPV has been seen.
    if (s.pvlan) {
      Line t;
      t.word("SPV");
      t.text(name);
      out += t.done();
      for (const PvlanEntry &p : *s.pvlan) {
        Line e;
        e.word("SPE");
        e.text(name);
        e.unum(p.primary);
        e.unum(p.secondary);
        e.unum(p.type);
        out += e.done();
      }
    }
    // A "-" stands for an unset flag. For example, static_mac_allow 1 with learn_static unset
    // gives the fields "1" and "-".
    if (s.static_mac_allow || s.learn_static) {
      Line f;
      f.word("SF");
      f.text(name);
      // to_string on the int8_t value promotes it to int, so the flag prints as a number and not
      // as a character.
      f.word(s.static_mac_allow ? std::to_string(*s.static_mac_allow).c_str() : "-");
      f.word(s.learn_static ? std::to_string(*s.learn_static).c_str() : "-");
      out += f.done();
    }
    // Ports are keyed by dvport, so they are sorted by id here. The loader rebuilds port_order
    // from the ids and adds the P lines in this same order.
    std::vector<const Port *> ports;
    for (const auto &kv : s.ports) ports.push_back(&kv.second);
    std::sort(ports.begin(), ports.end(),
              [](const Port *a, const Port *b) { return a->id < b->id; });
    for (const Port *p : ports) {
      Line pl;
      pl.word("P");
      pl.text(name);
      pl.text(p->dvport);
      pl.unum(p->id);
      pl.unum(p->connect_id);
      pl.num(p->opaque);
      pl.text(p->external_id);
      pl.num(p->tx_uplink_always);
      pl.num(p->nested_tagging);
      pl.num(p->sink);
      out += pl.done();
      if (p->security) {
        Line q;
        q.word("PS");
        q.text(name);
        q.text(p->dvport);
        q.unum(*p->security);
        out += q.done();
      }
      if (p->mac_learning) {
        Line q;
        q.word("PL");
        q.text(name);
        q.text(p->dvport);
        q.num(p->mac_learning->learning);
        q.num(p->mac_learning->flooding);
        q.unum(p->mac_learning->mac_limit);
        q.num(p->mac_learning->limit_policy);
        out += q.done();
      }
      if (p->team) {
        Line q;
        q.word("PT");
        q.text(name);
        q.text(p->dvport);
        team_fields(*p->team, &q);
        out += q.done();
      }
      // On the first pass (i = 0) this writes PO for team_override; on the second (i = 1) it
      // writes PLS for ls_policy. Unset values are skipped. The loader fills the field chosen by
      // the same kind word.
      for (int i = 0; i < 2; ++i) {
        const std::optional<std::string> &v = i ? p->ls_policy : p->team_override;
        if (!v) continue;
        Line q;
        q.word(i ? "PLS" : "PO");
        q.text(name);
        q.text(p->dvport);
        q.text(*v);
        out += q.done();
      }
      if (p->eth_filter) {
        Line q;
        q.word("PE");
        q.text(name);
        q.text(p->dvport);
        q.unum(p->eth_filter->flags);
        // Each filter address takes its own field. The loader accepts at most 32 of them.
        for (const Mac &m : p->eth_filter->addrs) q.word(mac_hex(m).c_str());
        out += q.done();
      }
      if (p->vlan) {
        Line q;
        q.word("PV");
        q.text(name);
        q.text(p->dvport);
        q.unum(p->vlan->vlan_id);
        q.num(p->vlan->mode);
        q.num(p->vlan->guest_tagging);
        q.num(p->vlan->pvlan);
        // Ranges are flattened into min, max pairs after the four fixed values, so the loader
        // requires the count of trailing fields to be even.
        for (const VidRange &r : p->vlan->ranges) {
          q.unum(r.min);
          q.unum(r.max);
        }
        out += q.done();
      }
      props_lines("p", name, p->dvport, p->props, &out);
      counter_lines(name, p->dvport, p->counters, &out);
      mac_lines(name, "p", p->dvport, p->macs, &out);
    }
    // Uplinks follow uplink_order because the loader appends each U line to that order as it reads
    // it.
    for (const std::string &un : s.uplink_order) {
      const Uplink &u = s.uplinks.at(un);
      Line ul;
      ul.word("U");
      ul.text(name);
      ul.text(u.name);
      ul.text(u.dvport);
      ul.unum(u.port_id);
      ul.num(u.admin_state);
      out += ul.done();
      mac_lines(name, "u", u.name, u.macs, &out);
      // Data items are written by ascending id. The loader rejects an id that appears twice for
      // the same uplink.
      for (uint32_t id : sorted_keys(u.data)) {
        const Prop &d = u.data.at(id);
        Line dl;
        dl.word("DVU");
        dl.text(name);
        dl.text(u.name);
        dl.unum(id);
        dl.unum(d.type);
        dl.text(d.value);
        out += dl.done();
      }
    }
    // LAGs are written after every uplink of the switch, since the loader accepts a LAG member
    // only if it is already a loaded uplink.
    for (const Lag &lag : s.lags) {
      Line al;
      al.word("A");
      al.text(name);
      al.text(lag.name);
      al.unum(lag.id);
      al.num(lag.state);
      for (const std::string &m : lag.uplinks) al.text(m);
      out += al.done();
    }
    // Switch-level properties use an empty port field, and switch counters do the same.
    props_lines("g", name, "", s.glob_props, &out);
    props_lines("h", name, "", s.host_props, &out);
    counter_lines(name, "", s.counters, &out);
  }
  return out;
}

// Everything is parsed into a fresh store, which replaces this one only after every line and the
// final checks pass. On any failure this store is untouched, and error reads "line N: reason",
// where N counts from 1 and includes blank lines. Records refer to switches, ports and uplinks
// from earlier lines, so they must come in the order save_lines writes them.
bool SwitchStore::load_lines(const std::string &text, std::string *error) {
  SwitchStore fresh;
  // Serials go on from this store's, as across a reset: a walk begun before
  // the load visits nothing made by it.
  fresh.next_serial_ = next_serial_;
  size_t lineno = 0;
  // The lambda reads lineno when it is called, so the message names the line being parsed.
  auto fail = [&](const std::string &why) {
    *error = "line " + std::to_string(lineno) + ": " + why;
    return false;
  };
  size_t start = 0;
  bool seen_global = false;
  // Splits on '\n'. A final line without a newline is still read, and a trailing newline adds no
  // extra line because start then equals the text size.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    start = nl + 1;
    ++lineno;
    // Empty lines are skipped but still counted, so error line numbers match the text.
    if (line.empty()) continue;
    Fields f(line);
    const std::string &kind = f[0];
    std::string sw;
    Switch *s = nullptr;
    if (kind != "G") {
      // R keeps its scope in field 1, so its switch name is in field 2; every other kind has it in
      // field 1. S creates the switch, so only the other kinds must find an existing one in fresh.
      if (!f.text(kind == "R" ? 2 : 1, &sw)) return fail("bad switch name");
      if (kind != "S") {
        s = find_in(fresh.switches_, sw);
        if (!s) return fail("no switch " + sw);
      }
    }
    if (kind == "G") {
      GlobalMacLearning &g = fresh.global_mac;
      // G has to supply the host MAC-learning values and next_port_. Both flags must fit in int8.
      if (!f.has(6) || !f.num(1, 0, kU32, &g.aging_time) || !f.num(2, 0, kU32, &g.mac_limit) ||
          !f.num(3, INT8_MIN, INT8_MAX, &g.learn_static) ||
          !f.num(4, INT8_MIN, INT8_MAX, &g.static_mac_allow) ||
          !f.num(5, 0, kU32, &fresh.next_port_))
        return fail("bad host values");
      seen_global = true;
    } else if (kind == "S") {
      Switch n;
      if (!f.has(10) || !f.text(2, &n.alias) || !f.text(3, &n.dvs_id) ||
          !f.num(4, 0, kU32, &n.max_ports) || !f.num(5, INT8_MIN, INT8_MAX, &n.flag) ||
          !f.num(6, 0, kU32, &n.mtu) || !f.num(7, 0, kU32, &n.version) ||
          !f.num(8, 0, kU32, &n.options) || !f.num(9, INT32_MIN, INT32_MAX, &n.mcast_mode))
        return fail("bad switch values");
      // A switch name must be nonempty. Alias and DVS id may be empty, but a nonempty one must be
      // unique among switches. If a later check fails, any index entries already added do not
      // matter, because fresh is then discarded.
      if (sw.empty() || sw.size() > kSwitchNameMax || n.alias.size() > kAliasMax ||
          n.dvs_id.size() > kDvsIdMax)
        return fail("switch texts too long or empty");
      if (fresh.switches_.count(sw)) return fail("switch " + sw + " twice");
      if (!n.alias.empty() && !fresh.by_alias_.emplace(n.alias, sw).second)
        return fail("alias " + n.alias + " twice");
      if (!n.dvs_id.empty() && !fresh.by_dvs_id_.emplace(n.dvs_id, sw).second)
        return fail("DVS id " + n.dvs_id + " twice");
      n.name = sw;
      // fresh continues from this store's serials, so switch serials rise in line order, which is
      // the order save_lines walks them.
      n.serial = fresh.new_serial();
      fresh.by_serial_[n.serial] = sw;
      fresh.name_added(sw, n.alias);
      fresh.switches_.emplace(sw, std::move(n));
    } else if (kind == "DVA") {
      if (!f.has(2)) return fail("bad associated flag");
      s->associated = true;
    } else if (kind == "SL") {
      MacLearning m;
      // Aging is limited to 24 bits and reserved to one byte.
      if (!f.has(5) || !f.num(2, 0, 0xffffff, &m.aging_time) || !f.num(3, 0, 255, &m.reserved) ||
          !f.num(4, 0, kU32, &m.mac_limit))
        return fail("bad MAC learning");
      s->mac_learning = m;
    } else if (kind == "SF") {
      // On the first pass (i = 0, field 2) the flag is static_mac_allow; on the second (i = 1,
      // field 3) it is learn_static, matching save_lines. A "-" leaves that flag unset.
      if (!f.has(4)) return fail("bad static MAC flags");
      for (int i = 0; i < 2; ++i) {
        std::optional<int8_t> &slot = i ? s->learn_static : s->static_mac_allow;
        if (f[2 + i] == "-") continue;
        int8_t v;
        if (!f.num(2 + i, INT8_MIN, INT8_MAX, &v)) return fail("bad static MAC flags");
        slot = v;
      }
    } else if (kind == "P") {
      // opaque must be 0 or 1, and the dvport must be nonempty and unique within its switch. The
      // id goes into by_id_, which ports and uplinks of every switch share, so a port cannot reuse
      // any other port's or uplink's id.
      Port p;
      if (!f.has(10) || !f.text(2, &p.dvport) || !f.num(3, 0, kU32, &p.id) ||
          !f.num(4, 0, kU32, &p.connect_id) || !f.num(5, 0, 1, &p.opaque) ||
          !f.text(6, &p.external_id) || !f.num(7, INT8_MIN, INT8_MAX, &p.tx_uplink_always) ||
          !f.num(8, INT8_MIN, INT8_MAX, &p.nested_tagging) ||
          !f.num(9, INT8_MIN, INT8_MAX, &p.sink))
        return fail("bad port values");
      if (p.dvport.empty() || p.dvport.size() > kDvPortIdMax ||
          p.external_id.size() > kExternalIdMax)
        return fail("port texts too long or empty");
      if (s->ports.count(p.dvport)) return fail("port " + p.dvport + " twice");
      if (!fresh.by_id_.emplace(p.id, PortRef{sw, p.dvport, false}).second)
        return fail("port id " + std::to_string(p.id) + " twice");
      // The port's place in walks and lists, and its external id, as
      // adding it makes them.
      if (p.opaque && !p.external_id.empty() &&
          !s->by_external_id.emplace(p.external_id, p.dvport).second)
        return fail("external id " + p.external_id + " twice");
      // port_order is keyed by id, which gives walks in id order. sink_ports counts the ports
      // whose sink field is nonzero.
      s->port_order[p.id] = p.dvport;
      s->sink_ports += p.sink != 0;
      s->ports.emplace(p.dvport, std::move(p));
    } else if (kind == "ST") {
      TeamPolicy t;
      if (!read_team(f, 2, &t)) return fail("bad teaming policy");
      s->team = std::move(t);
    } else if (kind == "SLT") {
      if (!f.has(2)) return fail("bad LS team policies");
      s->ls_teams.emplace();
    } else if (kind == "SLP") {
      LsTeamPolicy p;
      // An SLP line needs an SLT line earlier for the same switch. Eight fields are required, and
      // every field after them is an uplink name. The policy name may be empty, but it is bounded
      // by kLsPolicyNameMax.
      if (!s->ls_teams || f.size() < 8 || !f.text(2, &p.name) ||
          p.name.size() > kLsPolicyNameMax || !f.num(3, 0, kU32, &p.load_balance) ||
          !f.num(4, 0, kU32, &p.link_criteria) || !f.num(5, 0, kU32, &p.flags) ||
          !f.num(6, 0, kU32, &p.num_active) || !f.num(7, 0, kU32, &p.num_standby))
        return fail("bad LS team policy");
      for (size_t i = 8; i < f.size(); ++i) {
        std::string u;
        if (!f.text(i, &u)) return fail("bad LS team policy");
        p.uplinks.push_back(u);
      }
      s->ls_teams->push_back(std::move(p));
    } else if (kind == "SPV") {
      if (!f.has(2)) return fail("bad private VLAN map");
      s->pvlan.emplace();
    } else if (kind == "SPE") {
      PvlanEntry e;
      // An SPE line needs an SPV line earlier for the same switch. Primary and secondary must fit
      // 16 bits and type must fit one byte.
      if (!s->pvlan || !f.has(5) || !f.num(2, 0, 0xffff, &e.primary) ||
          !f.num(3, 0, 0xffff, &e.secondary) || !f.num(4, 0, 255, &e.type))
        return fail("bad private VLAN entry");
      s->pvlan->push_back(e);
    } else if (kind == "PT" || kind == "PO" || kind == "PLS" || kind == "PE" || kind == "PV") {
      std::string dv;
      // The port named in field 2 must already exist from a P line earlier for this switch.
      if (!f.text(2, &dv)) return fail("bad port name");
      Port *p = find_in(s->ports, dv);
      if (!p) return fail("no port " + dv);
      if (kind == "PT") {
        TeamPolicy t;
        if (!read_team(f, 3, &t)) return fail("bad port teaming policy");
        p->team = std::move(t);
      } else if (kind == "PO" || kind == "PLS") {
        std::string v;
        // An empty text still sets the optional value, so "set to empty" survives as something
        // distinct from "unset".
        if (!f.has(4) || !f.text(3, &v)) return fail("bad port text");
        (kind == "PO" ? p->team_override : p->ls_policy) = v;
      } else if (kind == "PE") {
        EthFilter e;
        // Allows between 0 and 32 addresses, in fields 4 through 35, each read as 6 bytes.
        if (f.size() < 4 || f.size() > 4 + 32 || !f.num(3, 0, kU32, &e.flags))
          return fail("bad Ethernet filter");
        for (size_t i = 4; i < f.size(); ++i) {
          Mac m;
          if (!f.bytes(i, 6, m.data())) return fail("bad Ethernet filter address");
          e.addrs.push_back(m);
        }
        p->eth_filter = std::move(e);
      } else {
        VlanPolicy v;
        // Four values follow the kind, switch and dvport, then min, max pairs. For example, 9
        // fields give one range from fields 7 and 8, while 8 fields fail the even-count test.
        if (f.size() < 7 || (f.size() - 7) % 2 || !f.num(3, 0, 0xffff, &v.vlan_id) ||
            !f.num(4, INT32_MIN, INT32_MAX, &v.mode) ||
            !f.num(5, INT8_MIN, INT8_MAX, &v.guest_tagging) ||
            !f.num(6, INT8_MIN, INT8_MAX, &v.pvlan))
          return fail("bad VLAN policy");
        for (size_t i = 7; i < f.size(); i += 2) {
          VidRange r;
          if (!f.num(i, 0, 0xffff, &r.min) || !f.num(i + 1, 0, 0xffff, &r.max))
            return fail("bad VLAN range");
          v.ranges.push_back(r);
        }
        p->vlan = std::move(v);
      }
    } else if (kind == "PS" || kind == "PL") {
      std::string dv;
      if (!f.text(2, &dv)) return fail("bad port name");
      Port *p = find_in(s->ports, dv);
      if (!p) return fail("no port " + dv);
      if (kind == "PS") {
        uint32_t v;
        // Port security is read as a 32-bit value.
        if (!f.has(4) || !f.num(3, 0, kU32, &v)) return fail("bad port security");
        p->security = v;
      } else {
        PortMacLearning m;
        if (!f.has(7) || !f.num(3, INT8_MIN, INT8_MAX, &m.learning) ||
            !f.num(4, INT8_MIN, INT8_MAX, &m.flooding) || !f.num(5, 0, kU32, &m.mac_limit) ||
            !f.num(6, INT32_MIN, INT32_MAX, &m.limit_policy))
          return fail("bad port MAC learning");
        p->mac_learning = m;
      }
    } else if (kind == "U") {
      Uplink u;
      // An uplink name must be nonempty and unique across all switches, through uplink_switch_. A
      // nonempty dvport must be unique within the switch. Its port id shares by_id_ with ports,
      // with the flag set to true to mark an uplink.
      if (!f.has(6) || !f.text(2, &u.name) || !f.text(3, &u.dvport) ||
          !f.num(4, 0, kU32, &u.port_id) || !f.num(5, INT32_MIN, INT32_MAX, &u.admin_state))
        return fail("bad uplink values");
      if (u.name.empty() || u.name.size() > kUplinkNameMax || u.dvport.size() > kDvPortIdMax)
        return fail("uplink texts too long or empty");
      if (!fresh.uplink_switch_.emplace(u.name, sw).second)
        return fail("uplink " + u.name + " twice");
      if (!u.dvport.empty() && !s->uplink_by_dvport.emplace(u.dvport, u.name).second)
        return fail("uplink DV port " + u.dvport + " twice");
      if (!fresh.by_id_.emplace(u.port_id, PortRef{sw, u.name, true}).second)
        return fail("port id " + std::to_string(u.port_id) + " twice");
      // U lines become uplink_order in the order they appear.
      s->uplink_order.push_back(u.name);
      s->uplinks.emplace(u.name, std::move(u));
    } else if (kind == "A") {
      Lag lag;
      // Every member must already be an uplink of this switch. LAG names must be unique within the
      // switch, which is checked by scanning its existing LAGs.
      if (f.size() < 5 || !f.text(2, &lag.name) || !f.num(3, 0, kU32, &lag.id) ||
          !f.num(4, INT32_MIN, INT32_MAX, &lag.state))
        return fail("bad LAG values");
      for (size_t i = 5; i < f.size(); ++i) {
        std::string m;
        if (!f.text(i, &m) || !s->uplinks.count(m)) return fail("bad LAG member");
        lag.uplinks.push_back(m);
      }
      for (const Lag &l : s->lags)
        if (l.name == lag.name) return fail("LAG " + lag.name + " twice");
      s->lags.push_back(std::move(lag));
    } else if (kind == "R") {
      std::string port, name;
      Prop p;
      // The runtime field must be 0 or 1. The port field is used only for scope "p"; for "g" and
      // "h" it is read but ignored.
      if (!f.has(9) || !f.text(3, &port) || !f.text(4, &name) || !f.text(5, &p.value) ||
          !f.text(6, &p.owner) || !f.num(7, INT8_MIN, INT8_MAX, &p.flag) ||
          !f.num(8, 0, 1, &p.runtime))
        return fail("bad property");
      Props *props = nullptr;
      if (f[1] == "g") props = &s->glob_props;
      if (f[1] == "h") props = &s->host_props;
      if (f[1] == "p") {
        Port *pp = find_in(s->ports, port);
        if (!pp) return fail("no port " + port);
        props = &pp->props;
      }
      if (!props) return fail("bad property scope");
      // Each property starts with the type its runtime flag implies, and a later DVT line may
      // replace it. Serials come from fresh in line order, so save_lines reproduces the set order.
      // A name repeated in the same set fails.
      p.type = implied_type(p.runtime);
      p.serial = fresh.new_serial();
      if (!props->emplace(name, std::move(p)).second) return fail("property " + name + " twice");
    } else if (kind == "DVT") {
      std::string port, name;
      uint32_t type;
      if (!f.has(6) || !f.text(3, &port) || !f.text(4, &name) || !f.num(5, 0, kU32, &type) ||
          !valid_type(type))
        return fail("bad property type");
      // The scope is in field 2 here. An unknown scope, a missing port and a missing property all
      // end in the same "no property" failure.
      Props *props = f[2] == "g" ? &s->glob_props : f[2] == "h" ? &s->host_props : nullptr;
      if (f[2] == "p") {
        Port *pp = find_in(s->ports, port);
        if (pp) props = &pp->props;
      }
      Prop *p = props ? find_in(*props, name) : nullptr;
      if (!p) return fail("no property " + name + " for a type");
      // The type's kRuntimeProp bit must match the stored runtime flag. For example, a property
      // loaded with runtime 1 only accepts types that include kRuntimeProp.
      if (((type & kRuntimeProp) != 0) != p->runtime)
        return fail("property " + name + " type disagrees with its runtime flag");
      p->type = type;
    } else if (kind == "DVU") {
      std::string name;
      uint32_t id;
      Prop d;
      // DVU carries no runtime field, so the runtime flag is derived from the type's kRuntimeProp
      // bit. Each id may appear only once per uplink.
      if (!f.has(6) || !f.text(2, &name) || !f.num(3, 0, kU32, &id) ||
          !f.num(4, 0, kU32, &d.type) || !valid_type(d.type) || !f.text(5, &d.value))
        return fail("bad uplink data");
      Uplink *u = find_in(s->uplinks, name);
      if (!u) return fail("no uplink " + name + " for data");
      d.runtime = (d.type & kRuntimeProp) != 0;
      if (!u->data.emplace(id, std::move(d)).second)
        return fail("uplink data " + std::to_string(id) + " twice");
    } else if (kind == "C") {
      std::string port, name;
      uint64_t v;
      // The value takes the full unsigned 64-bit range. A repeated counter name overwrites the
      // earlier value instead of failing.
      if (!f.has(5) || !f.text(2, &port) || !f.text(3, &name) || !f.u64(4, &v))
        return fail("bad counter");
      Counters *c = &s->counters;
      if (!port.empty()) {
        Port *pp = find_in(s->ports, port);
        if (!pp) return fail("no port " + port);
        c = &pp->counters;
      }
      (*c)[name] = v;
    } else if (kind == "M") {
      std::string port;
      MacEntry e;
      if (!f.has(11) || !f.text(3, &port) || !f.bytes(4, 6, e.mac.data()) || !f.num(5, 0, 255, &e.type) ||
          !f.num(6, 0, kU32, &e.port_id) || !f.num(7, INT8_MIN, INT8_MAX, &e.aging) ||
          !f.num(8, 0, 0xffff, &e.vid) || !f.num(9, 0, kU32, &e.vni) ||
          !f.num(10, 0, kU32, &e.elapsed))
        return fail("bad MAC entry");
      std::vector<MacEntry> *list = nullptr;
      // Field 2 selects a port ("p") or an uplink ("u"). An unknown letter and a missing name both
      // fail with "no port". Entries are appended in line order.
      if (f[2] == "p") {
        Port *pp = find_in(s->ports, port);
        if (pp) list = &pp->macs;
      } else if (f[2] == "u") {
        Uplink *u = find_in(s->uplinks, port);
        if (u) list = &u->macs;
      }
      if (!list) return fail("no port " + port + " for a MAC entry");
      list->push_back(e);
    } else {
      return fail("unknown record " + kind);
    }
  }
  // G is the only source of the host values and next_port_. The check after it ignores ids below
  // kFirstPortId. For example, with next_port_ equal to 3, the ids kFirstPortId through
  // kFirstPortId + 2 pass and kFirstPortId + 3 fails.
  if (!seen_global) return fail("no host values");
  // Ports added later must not get an id already in use.
  for (const auto &kv : fresh.by_id_)
    if (kv.first >= kFirstPortId && kv.first - kFirstPortId >= fresh.next_port_)
      return fail("port id " + std::to_string(kv.first) + " not below the next port id");
  *this = std::move(fresh);
  // The whole store has been replaced, including next_serial_, which fresh carried forward and
  // then advanced for every switch and property it loaded.
  return true;
}

}  // namespace dpsim
