// The diagnostic counters' stores as scenario lines (the kinds are listed in
// stats_io.h).
#include "lines.h"
#include "stats_io.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "dp_constants.h"
#include "switches.h"

namespace dpsim {

namespace {

// Decimal digits only: the first character must be a digit, so a sign or space is refused.
// Overflow (errno) or a value above hi fails; with hi 255, "255" passes while "256" and "-1" fail.
bool number(const std::string &s, uint64_t hi, uint64_t *out) {
  if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  char *end;
  errno = 0;
  unsigned long long v = strtoull(s.c_str(), &end, 10);
  if (*end || errno || v > hi) return false;
  *out = v;
  return true;
}

// A name the stores key by: it came from a C string, so no zero byte.
bool key(const std::string &field, std::string *out) {
  // A hex text holding a 00 pair, such as 610062, is refused.
  return unhex(field, out) && out->find('\0') == std::string::npos;
}

// Records of 64-bit counters only, written and read as their counters.
template <class R>
constexpr size_t counters_in() {
  // This checks only that the size is a multiple of 8; the fields themselves are taken to be
  // uint64_t.
  static_assert(sizeof(R) % sizeof(uint64_t) == 0, "a record of 64-bit counters");
  return sizeof(R) / sizeof(uint64_t);
}

template <class R>
bool all_zero(const R &r) {
  // The record's bytes are compared with a zero-initialized static copy. The writers skip records
  // that compare equal, so all-zero counters produce no line.
  static const R zero{};
  return memcmp(&r, &zero, sizeof r) == 0;
}

template <class R>
std::string counter_fields(const R &r) {
  uint64_t v[counters_in<R>()];
  // Copying through an array avoids reading the record as uint64_t in place. A record of counters
  // 1, 0, 7 yields "\t1\t0\t7".
  memcpy(v, &r, sizeof r);
  std::string out;
  for (uint64_t x : v) out += "\t" + std::to_string(x);
  return out;
}

template <class R>
bool read_counters(const std::vector<std::string> &f, size_t at, R *out) {
  uint64_t v[counters_in<R>()];
  // The counters must be the last fields: the line has exactly at + count fields, each a decimal
  // up to UINT64_MAX.
  if (f.size() != at + counters_in<R>()) return false;
  for (size_t i = 0; i < counters_in<R>(); ++i)
    if (!number(f[at + i], UINT64_MAX, &v[i])) return false;
  memcpy(out, v, sizeof *out);
  return true;
}

// Keeps `to`'s entries in place: a counter record handed out stays valid
// and shows the new values (zero for one the document does not have).
template <class K, class R>
void assign_in_place(std::map<K, R> &to, std::map<K, R> &&from) {
  // With to {1,2} and from {2,3}, key 1 is zeroed rather than erased, so its address stays valid,
  // while 2 and 3 take from's values.
  for (auto &kv : to)
    if (!from.count(kv.first)) kv.second = R{};
  for (auto &kv : from) to[kv.first] = kv.second;
}

}  // namespace

// Writes the IPFIX, BFD, SPF and control-plane lines in that order, each map in key order.
// All-zero counter records and a zero log level are left out; granular settings, sessions,
// discovery settings and SPF ports are always written.
std::string stats_save_lines() {
  std::string out;
  const IpfixStore &ix = ipfix_store();
  for (const auto &kv : ix.switch_stats)
    if (!all_zero(kv.second)) out += "IXS\t" + hex(kv.first) + counter_fields(kv.second) + "\n";
  for (const auto &kv : ix.port_stats)
    if (!all_zero(kv.second))
      out += "IXP\t" + hex(kv.first.first) + "\t" + hex(kv.first.second) +
             counter_fields(kv.second) + "\n";
  for (const auto &kv : ix.granular)
    out += "IXG\t" + hex(kv.first.first) + "\t" + hex(kv.first.second) + "\t" +
           hex(kv.second.data(), kv.second.size()) + "\n";

  const BfdStore &bfd = bfd_store();
  if (bfd.log_level) out += "BFL\t" + std::to_string(bfd.log_level) + "\n";
  // Each session is written as its raw bytes; the reader accepts it only when the length equals
  // sizeof exactly.
  for (const BFDDev_Session &s : bfd.sessions) out += "BFS\t" + hex(&s, sizeof s) + "\n";
  if (!all_zero(bfd.stats)) out += "BFT" + counter_fields(bfd.stats) + "\n";
  for (const auto &kv : bfd.discovery)
    out += "BFD\t" + hex(kv.first) + "\t" + std::to_string(kv.second.type) + "\t" +
           std::to_string(kv.second.operation) + "\n";

  const SpfStore &spf = spf_store();
  for (const auto &kv : spf.ports)
    for (const SpfPort &p : kv.second)
      out += "SPFP\t" + hex(kv.first) + "\t" + hex(p.dvport) + "\t" + std::to_string(p.type) +
             "\t" + std::to_string(p.id) + "\t" + hex(p.mac) + "\n";
  for (const auto &kv : spf.switch_stats)
    if (!all_zero(kv.second)) out += "SPFS\t" + hex(kv.first) + counter_fields(kv.second) + "\n";
  for (const auto &kv : spf.gvm_stats)
    if (!all_zero(kv.second))
      out += "SPFG\t" + std::to_string(kv.first) + counter_fields(kv.second) + "\n";
  for (const auto &kv : spf.svm_stats)
    if (!all_zero(kv.second))
      out += "SPFV\t" + std::to_string(kv.first) + counter_fields(kv.second) + "\n";

  const KCP_Status &k = kcp_store().status;
  // The three flags are written as numbers via uint8_t casts, which the KCS reader bounds to 255.
  if (!all_zero(k))
    out += "KCS\t" + std::to_string(static_cast<uint8_t>(k.cpOutOfSync)) + "\t" +
           std::to_string(static_cast<uint8_t>(k.cpIsActivated)) + "\t" +
           std::to_string(static_cast<uint8_t>(k.cpFullSyncDone)) + "\n";
  return out;
}

bool is_stats_line(const std::string &line) {
  // Lines are matched by prefix, so any line starting with IX, BF, SPF or KC is claimed here.
  // read_stats_line then refuses unknown kinds such as IXZ.
  for (const char *kind : {"IX", "BF", "SPF", "KC"})
    if (line.compare(0, strlen(kind), kind) == 0) return true;
  return false;
}

bool read_stats_line(const std::string &line, StatsImage *im, std::string *error) {
  const std::vector<std::string> f = split_tabs(line);
  // split_tabs always yields at least one field, so f[0] exists even for an empty line.
  const std::string &kind = f[0];
  // Every refusal puts the reason and the whole line in *error.
  auto fail = [&](const char *why) {
    *error = std::string(why) + ": " + line;
    return false;
  };
  std::string sw, port;
  uint64_t a, b, c;
  if (kind == "IXS") {
    IpfixStats s;
    if (f.size() < 2 || !key(f[1], &sw) || !read_counters(f, 2, &s))
      return fail("bad IPFIX counters");
    // emplace refuses a key already read, so a repeated switch or port fails the line instead of
    // overwriting.
    if (!im->ipfix_switches.emplace(sw, s).second) return fail("IPFIX counters twice");
  } else if (kind == "IXP") {
    IpfixStats s;
    if (f.size() < 3 || !key(f[1], &sw) || !key(f[2], &port) || !read_counters(f, 3, &s))
      return fail("bad IPFIX counters");
    if (!im->ipfix_ports.emplace(PortKey{sw, port}, s).second) return fail("IPFIX counters twice");
  } else if (kind == "IXG") {
    std::string raw;
    IpfixOvlPortProp head;
    if (f.size() != 4 || !key(f[1], &sw) || !key(f[2], &port) || !unhex(f[3], &raw) ||
        raw.size() < sizeof head)
      return fail("bad IPFIX settings");
    // The fixed head is copied out because raw.data() need not be aligned for IpfixOvlPortProp. A
    // head with virtualObsLen 5 needs exactly sizeof head + 5 bytes.
    memcpy(&head, raw.data(), sizeof head);
    // As the host takes them: at most eight collectors, and the record
    // says how long its observation id is.
    if (head.collectorCount > 8 || raw.size() != sizeof head + head.virtualObsLen)
      return fail("bad IPFIX settings");
    if (!im->granular.emplace(PortKey{sw, port}, std::vector<unsigned char>(raw.begin(), raw.end()))
             .second)
      return fail("IPFIX settings twice");
  } else if (kind == "BFL") {
    if (f.size() != 2 || !number(f[1], UINT32_MAX, &a)) return fail("bad BFD log level");
    // A repeated BFL line is not refused; the last one wins.
    im->bfd_log_level = static_cast<uint32_t>(a);
  } else if (kind == "BFS") {
    std::string raw;
    BFDDev_Session s;
    if (f.size() != 2 || !unhex(f[1], &raw) || raw.size() != sizeof s)
      return fail("bad BFD session");
    memcpy(&s, raw.data(), sizeof s);
    // Sessions form a list: duplicates are kept, in line order.
    im->bfd_sessions.push_back(s);
  } else if (kind == "BFT") {
    // BFT has no key, so a second line overwrites the counters read before it.
    if (!read_counters(f, 1, &im->bfd_stats)) return fail("bad BFD counters");
  } else if (kind == "BFD") {
    // Type and operation must lie between 0 and DISCOVERY_TYPE_LLDP and DISCOVERY_OPERATION_BOTH
    // respectively.
    if (f.size() != 4 || !key(f[1], &sw) || !number(f[2], DISCOVERY_TYPE_LLDP, &a) ||
        !number(f[3], DISCOVERY_OPERATION_BOTH, &b))
      return fail("bad discovery settings");
    DiscoveryParam d{static_cast<hyp_uint8>(a), static_cast<hyp_uint8>(b)};
    if (!im->discovery.emplace(sw, d).second) return fail("discovery settings twice");
  } else if (kind == "SPFP") {
    SpfPort p;
    // The MAC stays text of at most 17 bytes, the length of aa:bb:cc:dd:ee:ff.
    if (f.size() != 6 || !key(f[1], &sw) || !key(f[2], &p.dvport) ||
        !number(f[3], SPF_PORT_TYPE_SVM, &a) || !number(f[4], UINT32_MAX, &b) ||
        !key(f[5], &p.mac) || p.mac.size() > 17)
      return fail("bad SPF port");
    p.type = static_cast<uint32_t>(a);
    p.id = static_cast<uint32_t>(b);
    // Ports keep line order as their plumbing order. A linear scan allows each DV port once per
    // switch.
    std::vector<SpfPort> &ports = im->spf_ports[sw];
    for (const SpfPort &q : ports)
      if (q.dvport == p.dvport) return fail("SPF port twice");
    ports.push_back(p);
  } else if (kind == "SPFS") {
    SPF_SPFPortStats s;
    if (f.size() < 2 || !key(f[1], &sw) || !read_counters(f, 2, &s))
      return fail("bad SPF counters");
    if (!im->spf_switches.emplace(sw, s).second) return fail("SPF counters twice");
  } else if (kind == "SPFG" || kind == "SPFV") {
    if (f.size() < 2 || !number(f[1], UINT32_MAX, &a)) return fail("bad SPF port counters");
    uint32_t id = static_cast<uint32_t>(a);
    // SPFG and SPFV share the id check. Ids are unique within each kind but may repeat across GVM
    // and SVM.
    bool fresh;
    if (kind == "SPFG") {
      SPF_GVMPortStats s;
      if (!read_counters(f, 2, &s)) return fail("bad SPF port counters");
      fresh = im->gvm_stats.emplace(id, s).second;
    } else {
      SPF_SVMPortStats s;
      if (!read_counters(f, 2, &s)) return fail("bad SPF port counters");
      fresh = im->svm_stats.emplace(id, s).second;
    }
    if (!fresh) return fail("SPF port counters twice");
  } else if (kind == "KCS") {
    // Each flag is read as 0..255 and cast to hyp_Bool, matching what stats_save_lines writes.
    if (f.size() != 4 || !number(f[1], 255, &a) || !number(f[2], 255, &b) ||
        !number(f[3], 255, &c))
      return fail("bad control-plane status");
    im->kcp.cpOutOfSync = static_cast<hyp_Bool>(a);
    im->kcp.cpIsActivated = static_cast<hyp_Bool>(b);
    im->kcp.cpFullSyncDone = static_cast<hyp_Bool>(c);
  } else {
    // Any other kind ends here, including ones that is_stats_line accepted by prefix.
    return fail("unknown record");
  }
  return true;
}

// Replaces each store's content with the image. IPFIX, BFD and SPF port maps are moved in whole,
// while SPF counters go through assign_in_place so addresses handed out stay valid.
void apply_stats(StatsImage &&im) {
  // The settings handed out are copies of their own: only the kept
  // values change.
  IpfixStore &ix = ipfix_store();
  ix.switch_stats = std::move(im.ipfix_switches);
  ix.port_stats = std::move(im.ipfix_ports);
  ix.granular = std::move(im.granular);

  BfdStore &bfd = bfd_store();
  bfd.log_level = im.bfd_log_level;
  bfd.sessions = std::move(im.bfd_sessions);
  bfd.stats = im.bfd_stats;
  bfd.discovery = std::move(im.discovery);

  SpfStore &spf = spf_store();
  spf.ports = std::move(im.spf_ports);
  assign_in_place(spf.switch_stats, std::move(im.spf_switches));
  assign_in_place(spf.gvm_stats, std::move(im.gvm_stats));
  assign_in_place(spf.svm_stats, std::move(im.svm_stats));

  kcp_store().status = im.kcp;  // in place, as handed out
}

}  // namespace dpsim
