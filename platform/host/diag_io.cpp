// The diagnostic stores as flat lines (sw: the hex of a switch's name):
//
//   MS sw version                             a switch with mirror sessions
//   MI sw id dname type snapLen flags encapVlan wildIn wildOut samplingRate
//      greKey uplinkFilter stack encapType erspanID erspanCOS erspanGra
//      mirrorPktCnt mirrorPktFailCnt mirroredPkts discardedPkts failedPkts
//                                             a session, in append order
//   ME sw id d|i|o type value(48 bytes hex)   its entities, in order
//   HC sw team_enabled team_interval team_param vm_enabled vm_interval
//      first last...                          a switch's checks, the VLAN
//                                             bitmap as ranges
//   HR sw port check n first last...          a port's result: n ranges of
//                                             the first list, then the second
//   LT slot id switch port timeout bidir flags actions filtered
//   LC slot port(16 bytes hex) type number    a session's count results
//   TF sw 0|1                                 traceflow enabled on a switch
//   TI mode dscp_bit dscp_value               the in-band telemetry config
//   TP port c0 ... c7                         a port's traceflow counters
#include "lines.h"
#include "diag_io.h"

#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "switches.h"

namespace dpsim {

namespace {

// Builds one record line: the kind first, then each field after a tab, with the newline added only
// by done(). text() passes a string through hex() and raw() writes it unchanged, so raw() is used
// only for a single letter or for text that is already hex.
class Line {
 public:
  explicit Line(const char *kind) : out_(kind) {}
  Line &text(const std::string &s) { return field(hex(s)); }
  Line &raw(const std::string &s) { return field(s); }
  Line &num(long long v) { return field(std::to_string(v)); }
  Line &unum(unsigned long long v) { return field(std::to_string(v)); }
  std::string done() const { return out_ + "\n"; }

 private:
  // Every field, the first included, is preceded by a tab, so a line reads kind, tab, field, tab,
  // field, with no tab at its end.
  Line &field(const std::string &f) {
    out_ += '\t';
    out_ += f;
    return *this;
  }
  std::string out_;
};

// kU32 is the upper bound passed to f.num for unsigned 32-bit fields; the two sizes bound the
// texts read_line accepts for a session id and a dname.
constexpr long long kU32 = UINT32_MAX;
constexpr size_t kSessionIdMax = 32, kDnameMax = 81;

// Switches go out in sorted order, so the same store always gives the same text. A switch is left
// out when it no longer exists, or when it has version 0 and no sessions. Its MS line comes before
// its MI lines, and each MI line before its ME lines, which is the order read_line needs to find
// the switch and session of each line.
void mirror_lines(std::string *out) {
  const MirrorStore &store = mirror_store();
  for (const std::string &name : sorted_keys(store.switches)) {
    const SwitchMirrors &m = store.switches.at(name);
    if (!switch_exists(name) || (m.version == 0 && m.sessions.empty())) continue;
    *out += Line("MS").text(name).num(m.version).done();
    for (const auto &kv : sessions_in_order(m)) {
      const std::string &id = *kv.first;
      const MirrorSession &s = *kv.second;
      *out += Line("MI").text(name).text(id).text(s.dname).num(s.type).unum(s.snapLen)
                  .unum(s.flags).unum(s.encapVlan).unum(s.wildIn).unum(s.wildOut)
                  .unum(s.samplingRate).unum(s.greKey).num(s.uplinkFilter).num(s.stack)
                  .num(s.encapType).unum(s.erspanID).unum(s.erspanCOS).unum(s.erspanGra)
                  .unum(s.stats.mirrorPktCnt).unum(s.stats.mirrorPktFailCnt)
                  .unum(s.stats.mirroredPkts).unum(s.stats.discardedPkts)
                  .unum(s.stats.failedPkts).done();
      // The three entity lists go out in a fixed order. "dio"[k] gives the letter of list k (0 d
      // destinations, 1 i sources_in, 2 o sources_out), and read_line maps each letter back the
      // same way.
      const std::vector<MirrorEntity> *runs[] = {&s.destinations, &s.sources_in,
                                                 &s.sources_out};
      for (int k = 0; k < 3; ++k)
        for (const MirrorEntity &e : *runs[k])
          *out += Line("ME").text(name).text(id).raw(std::string(1, "dio"[k])).num(e.type)
                      .raw(hex(e.value.data(), e.value.size())).done();
    }
  }
}

// True only when every team and VLAN MTU field is zero and no VLAN bit is set; health_lines writes
// no HC line for such a switch.
bool default_checks(const SwitchChecks &c) {
  if (c.team.enabled || c.team.interval || c.team_param || c.vlan_mtu.enabled ||
      c.vlan_mtu.interval)
    return false;
  for (uint64_t w : c.vlan_bitmap)
    if (w) return false;
  return true;
}

void health_lines(std::string *out) {
  const HealthCheckStore &store = healthcheck_store();
  for (const auto &kv : store.switches) {
    const SwitchChecks &c = kv.second;
    if (!switch_exists(kv.first) || default_checks(c)) continue;
    Line l("HC");
    l.text(kv.first).num(c.team.enabled).unum(c.team.interval).num(c.team_param)
        .num(c.vlan_mtu.enabled).unum(c.vlan_mtu.interval);
    // The bitmap as its runs of set bits: VLAN v is bit v % 64 of word v / 64.
    for (int v = 0; v < 4096;) {
      if (!(c.vlan_bitmap[v / 64] >> (v % 64) & 1)) {
        ++v;
        continue;
      }
      // Example: with VLANs 10, 11, 12 and 20 set, the run from 10 stops at v = 13 and writes 10
      // 12, then 20 20. The inner loop stops at 4096, so a run through VLAN 4095 ends at 4095.
      int first = v;
      while (v < 4096 && (c.vlan_bitmap[v / 64] >> (v % 64) & 1)) ++v;
      l.num(first).num(v - 1);
    }
    *out += l.done();
  }
  // Results of checks 0 and 1, each keyed by switch and port. After the check number, the line
  // gives the size of the first list, then the pairs of both lists: ranges[0] = {1-5} and
  // ranges[1] = {7-7, 9-10} give 1 1 5 7 7 9 10. A result with both lists empty is left out.
  for (int check = 0; check < 2; ++check) {
    for (const auto &kv : store.results[check]) {
      const PortResult &r = kv.second;
      if (!switch_exists(kv.first.first) || (r.ranges[0].empty() && r.ranges[1].empty()))
        continue;
      Line l("HR");
      l.text(kv.first.first).text(kv.first.second).num(check).unum(r.ranges[0].size());
      for (const auto &list : r.ranges)
        for (const VlanRange &v : list) l.num(v.first).num(v.last);
      *out += l.done();
    }
  }
}

// Each LT line is followed by its LC lines, which name the session by slot. These lines are
// written whatever switch a session names. port_id is not written, because reading derives it from
// the port text.
void livetrace_lines(std::string *out) {
  for (const auto &kv : livetrace_store().sessions) {
    const LivetraceSession &s = kv.second;
    *out += Line("LT").num(s.slot).unum(s.id).text(s.switch_name).text(s.port).num(s.timeout)
                .num(s.bidir).num(s.flags).num(s.actions).unum(s.filtered).done();
    for (const CountEntry &e : s.counts)
      *out += Line("LC").num(s.slot).raw(hex(e.port, sizeof e.port)).num(e.type)
                  .unum(e.number).done();
  }
}

// TF lines are written for existing switches whether the flag is on or off. TI appears only when
// some setting is nonzero, and TP only for a port with a nonzero counter.
void traceflow_lines(std::string *out) {
  const TraceflowStore &store = traceflow_store();
  for (const auto &kv : store.enabled)
    if (switch_exists(kv.first)) *out += Line("TF").text(kv.first).num(kv.second).done();
  if (store.int_mode || store.int_dscp_bit || store.int_dscp_value)
    *out += Line("TI").num(store.int_mode).num(store.int_dscp_bit).num(store.int_dscp_value)
                .done();
  for (const auto &kv : store.port_stats) {
    bool zero = true;
    for (uint64_t c : kv.second) zero = zero && c == 0;
    if (zero) continue;
    Line l("TP");
    l.unum(kv.first);
    for (uint64_t c : kv.second) l.unum(c);
    *out += l.done();
  }
}

// One line into *st; an empty string when it is good, else why not.
std::string read_line(const Fields &f, const std::set<std::string> &switches, DiagState *st) {
  const std::string &kind = f[0];
  std::string sw;
  // For these kinds, field 1 must be in switches exactly as written, that is as hex, before it is
  // decoded into sw; LT, LC, TI and TP name no switch.
  bool names_switch = kind == "MS" || kind == "MI" || kind == "ME" || kind == "HC" ||
                      kind == "HR" || kind == "TF";
  if (names_switch) {
    if (f.size() < 2 || !switches.count(f[1]) || !f.text(1, SIZE_MAX, &sw))
      return "no such switch";
  }
  if (kind == "MS") {
    SwitchMirrors m;
    if (f.size() != 3 || !f.num(2, INT32_MIN, INT32_MAX, &m.version)) return "bad values";
    if (!st->mirrors.switches.emplace(sw, std::move(m)).second) return "switch twice";
  } else if (kind == "MI") {
    SwitchMirrors *m = find_in(st->mirrors.switches, sw);
    std::string id;
    MirrorSession s;
    MirrorStats &c = s.stats;
    if (m == nullptr) return "a session before its switch";
    // 23 fields: kind, switch and the 21 values in the order mirror_lines writes them; an empty id
    // is refused.
    if (f.size() != 23 || !f.text(2, kSessionIdMax, &id) || id.empty() ||
        !f.text(3, kDnameMax, &s.dname) || !f.num(4, INT32_MIN, INT32_MAX, &s.type) ||
        !f.num(5, 0, kU32, &s.snapLen) || !f.num(6, 0, kU32, &s.flags) ||
        !f.num(7, 0, 0xffff, &s.encapVlan) || !f.num(8, 0, 0xffff, &s.wildIn) ||
        !f.num(9, 0, 0xffff, &s.wildOut) || !f.num(10, 0, kU32, &s.samplingRate) ||
        !f.num(11, 0, kU32, &s.greKey) || !f.num(12, INT32_MIN, INT32_MAX, &s.uplinkFilter) ||
        !f.num(13, INT8_MIN, INT8_MAX, &s.stack) ||
        !f.num(14, INT32_MIN, INT32_MAX, &s.encapType) || !f.num(15, 0, 0xffff, &s.erspanID) ||
        !f.num(16, 0, 255, &s.erspanCOS) || !f.num(17, 0, 255, &s.erspanGra) ||
        !f.u64(18, &c.mirrorPktCnt) || !f.u64(19, &c.mirrorPktFailCnt) ||
        !f.u64(20, &c.mirroredPkts) || !f.u64(21, &c.discardedPkts) ||
        !f.u64(22, &c.failedPkts))
      return "bad values";
    // Sessions are numbered in the order their lines come, which keeps the append order
    // mirror_lines wrote.
    s.order = m->appended++;
    if (!m->sessions.emplace(id, std::move(s)).second) return "session twice";
  } else if (kind == "ME") {
    SwitchMirrors *m = find_in(st->mirrors.switches, sw);
    std::string id;
    MirrorEntity e;
    if (f.size() != 6 || !f.text(2, kSessionIdMax, &id) ||
        (f[3] != "d" && f[3] != "i" && f[3] != "o") || !f.num(4, INT32_MIN, INT32_MAX, &e.type) ||
        !f.bytes(5, e.value.size(), e.value.data()))
      return "bad values";
    // m is null when the switch had no MS line, and that is also reported as an entity before its
    // session.
    MirrorSession *s = m ? find_in(m->sessions, id) : nullptr;
    if (s == nullptr) return "an entity before its session";
    (f[3] == "d" ? s->destinations : f[3] == "i" ? s->sources_in : s->sources_out).push_back(e);
  } else if (kind == "HC") {
    SwitchChecks c;
    // After the six values, the fields come in first, last pairs, so the count past 7 must be
    // even.
    if (f.size() < 7 || (f.size() - 7) % 2 || !f.num(2, INT8_MIN, INT8_MAX, &c.team.enabled) ||
        !f.num(3, 0, kU32, &c.team.interval) || !f.num(4, INT8_MIN, INT8_MAX, &c.team_param) ||
        !f.num(5, INT8_MIN, INT8_MAX, &c.vlan_mtu.enabled) ||
        !f.num(6, 0, kU32, &c.vlan_mtu.interval))
      return "bad values";
    for (size_t i = 7; i < f.size(); i += 2) {
      int first, last;
      // The lower bound of last is first, so a pair such as 9 5 is refused; overlapping pairs just
      // set the same bits again.
      if (!f.num(i, 0, 4095, &first) || !f.num(i + 1, first, 4095, &last))
        return "bad VLAN range";
      for (int v = first; v <= last; ++v) c.vlan_bitmap[v / 64] |= uint64_t(1) << (v % 64);
    }
    if (!st->health.switches.emplace(sw, c).second) return "switch twice";
  } else if (kind == "HR") {
    std::string port;
    int check;
    size_t n0;
    // n0, the size of the first list, may not exceed the number of pairs, and the pairs left for
    // the second list must also fit in 16 bits.
    if (f.size() < 5 || (f.size() - 5) % 2 || !f.text(2, SIZE_MAX, &port) ||
        !f.num(3, 0, 1, &check) || !f.num(4, 0, 0xffff, &n0) || n0 > (f.size() - 5) / 2 ||
        (f.size() - 5) / 2 - n0 > 0xffff)
      return "bad values";
    PortResult r;
    for (size_t i = 5; i < f.size(); i += 2) {
      VlanRange v;
      if (!f.num(i, 0, 4095, &v.first) || !f.num(i + 1, v.first, 4095, &v.last))
        return "bad VLAN range";
      // Pair number (i - 5) / 2: pairs below n0 go to the first list, the rest to the second.
      r.ranges[(i - 5) / 2 < n0 ? 0 : 1].push_back(v);
    }
    if (!st->health.results[check].emplace(std::make_pair(sw, port), std::move(r)).second)
      return "result twice";
  } else if (kind == "LT") {
    LivetraceSession s;
    // LT names no switch, so its switch text is not checked against switches; the slot must lie
    // below kLivetraceSlots.
    if (f.size() != 10 || !f.num(1, 0, kLivetraceSlots - 1, &s.slot) || !f.u64(2, &s.id) ||
        !f.text(3, SIZE_MAX, &s.switch_name) || !f.text(4, SIZE_MAX, &s.port) ||
        !f.num(5, 0, 0xffff, &s.timeout) || !f.num(6, 0, 255, &s.bidir) ||
        !f.num(7, 0, 255, &s.flags) || !f.num(8, 0, 0xffff, &s.actions) || !f.u64(9, &s.filtered))
      return "bad values";
    // Session ids must be unique across slots, which is checked by scanning the sessions read so
    // far; the map below makes each slot unique.
    for (const auto &kv : st->livetrace)
      if (kv.second.id == s.id) return "session id twice";
    s.port_id = livetrace_port_number(s.port);
    if (!st->livetrace.emplace(s.slot, std::move(s)).second) return "slot twice";
  } else if (kind == "LC") {
    uint8_t slot;
    CountEntry e;
    if (f.size() != 5 || !f.num(1, 0, kLivetraceSlots - 1, &slot) ||
        !f.bytes(2, sizeof e.port, e.port) || !f.num(3, 0, 0xffff, &e.type) ||
        !f.u64(4, &e.number))
      return "bad values";
    // A count needs the LT line of its slot to come first, and a session takes at most
    // kMaxCountEntries counts.
    LivetraceSession *s = find_in(st->livetrace, slot);
    if (s == nullptr) return "a count before its session";
    if (s->counts.size() >= kMaxCountEntries) return "too many counts";
    s->counts.push_back(e);
  } else if (kind == "TF") {
    bool on;
    if (f.size() != 3 || !f.num(2, 0, 1, &on)) return "bad values";
    if (!st->traceflow.enabled.emplace(sw, on).second) return "switch twice";
  } else if (kind == "TI") {
    // TI writes straight into the traceflow state being read, so a later TI line replaces the
    // values of an earlier one.
    TraceflowStore &t = st->traceflow;
    if (f.size() != 4 || !f.num(1, 0, 2, &t.int_mode) || !f.num(2, 0, 255, &t.int_dscp_bit) ||
        !f.num(3, 0, 255, &t.int_dscp_value))
      return "bad values";
  } else if (kind == "TP") {
    uint32_t port;
    std::array<uint64_t, kTraceflowCounters> c;
    if (f.size() != 2 + kTraceflowCounters || !f.num(1, 0, kU32, &port)) return "bad values";
    for (int i = 0; i < kTraceflowCounters; ++i)
      if (!f.u64(2 + i, &c[i])) return "bad values";
    if (!st->traceflow.port_stats.emplace(port, c).second) return "port twice";
  } else {
    return "unknown record";
  }
  return "";
}

}  // namespace

std::string diag_lines() {
  std::string out;
  mirror_lines(&out);
  health_lines(&out);
  livetrace_lines(&out);
  traceflow_lines(&out);
  return out;
}

bool is_diag_line(const std::string &line) {
  static const char *const kinds[] = {"MS", "MI", "ME", "HC", "HR", "LT",
                                      "LC", "TF", "TI", "TP"};
  // The kind is the text before the first tab, or the whole line when it has none.
  std::string kind = line.substr(0, line.find('\t'));
  for (const char *k : kinds)
    if (kind == k) return true;
  return false;
}

// Lines are split at newlines, and the last line needs none; empty lines are skipped. The first
// refused line stops the read and puts its reason and the line itself in *error. *out then keeps
// what earlier lines added, so a caller installs it only after a true result.
bool read_diag_lines(const std::string &lines, const std::set<std::string> &switches,
                     DiagState *out, std::string *error) {
  size_t start = 0;
  while (start < lines.size()) {
    size_t nl = lines.find('\n', start);
    if (nl == std::string::npos) nl = lines.size();
    std::string line = lines.substr(start, nl - start);
    start = nl + 1;
    if (line.empty()) continue;
    std::string why = read_line(Fields(line), switches, out);
    if (!why.empty()) {
      *error = why + ": " + line;
      return false;
    }
  }
  return true;
}

// Each store is replaced whole, except livetrace, where only the sessions are replaced and its
// other members are kept.
void install_diag(DiagState &&state) {
  mirror_store() = std::move(state.mirrors);
  healthcheck_store() = std::move(state.health);
  livetrace_store().sessions = std::move(state.livetrace);
  traceflow_store() = std::move(state.traceflow);
}

}  // namespace dpsim
