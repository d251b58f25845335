// Mirror sessions: session tables decoded into the mirror store and encoded
// from it, and the session ids, statistics and promiscuous destinations it
// reports. The first text of each call names the switch; the second, its
// alias, must be given but selects nothing further (the name does). What
// is handed out is one malloc'd block, released by the family's release
// function.
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "handouts.h"
#include "dp_constants.h"
#include "dpsim_impl.h"
#include "mirrors.h"

namespace {

// Every table handed out is stamped with this value. An appended table without it is refused
// before anything else in it is read.
constexpr uint32_t kMagic = 0xFACEBEEFu;
// A table is this head, then numSessions session records, then numEntities entity records. Every
// offset below is computed from these three sizes.
constexpr size_t kHead = sizeof(DVMirrorSessionTable);
constexpr size_t kSession = sizeof(DVMirrorSession);
constexpr size_t kEntity = sizeof(DVMirrorEntity);
// Session ids sit in fixed 32-byte fields that need not end in a terminator.
constexpr size_t kSessionId = 32;

// Reads at most n chars and stops at the first NUL. An id that fills all 32 bytes with no
// terminator still becomes a 32-char string.
std::string text_of(const char *chars, size_t n) { return std::string(chars, strnlen(chars, n)); }

// Copies sizeof(T) bytes into a T, so a field inside a byte buffer can be read at any alignment.
template <class T>
T load(const unsigned char *p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The session record at p (a copy: sessions are packed), and its entities
// in the table's entity area (numEntities at `entities`).
bool decode_session(const unsigned char *p, const unsigned char *area, uint32_t entities,
                    std::string *id, dpsim::MirrorSession *s) {
  DVMirrorSession r;
  memcpy(&r, p, sizeof r);
  *id = text_of(r.sid, sizeof r.sid);
  // A session without an id makes decoding fail, and the whole append answers a bad parameter.
  if (id->empty()) return false;
  uint64_t start = r.startIdx;
  // The sum is taken in 64 bits, so a large startIdx plus three 32-bit counts cannot wrap past the
  // bound check. For example, startIdx 2 with counts 1, 1 and 0 needs numEntities of at least 4.
  uint64_t count = (uint64_t)r.numDstEntities + r.numSrcInEntities + r.numSrcOutEntities;
  if (start + count > entities) return false;
  s->dname = text_of(r.dname, sizeof r.dname);
  s->type = r.type;
  s->snapLen = r.snapLen;
  s->flags = r.flags;
  s->encapVlan = r.encapVlan;
  s->wildIn = r.wildIn;
  s->wildOut = r.wildOut;
  s->samplingRate = r.samplingRate;
  s->greKey = r.greKey;
  s->uplinkFilter = r.uplinkFilter;
  s->stack = r.stack;
  s->encapType = r.encapType;
  s->erspanID = r.erspanID;
  s->erspanCOS = r.erspanCOS;
  s->erspanGra = r.erspanGra;
  // Destinations first, then the sources in, then the sources out.
  std::vector<dpsim::MirrorEntity> *runs[] = {&s->destinations, &s->sources_in,
                                              &s->sources_out};
  uint32_t counts[] = {r.numDstEntities, r.numSrcInEntities, r.numSrcOutEntities};
  // One index walks a single contiguous run. With startIdx 5 and counts 2, 1 and 0, the
  // destinations are entities 5 and 6 and the one inbound source is entity 7.
  uint64_t at = start;
  for (int k = 0; k < 3; ++k) {
    for (uint32_t j = 0; j < counts[k]; ++j, ++at) {
      const unsigned char *e = area + kEntity * at;
      dpsim::MirrorEntity ent;
      ent.type = load<int32_t>(e);
      // Each entity record holds its 4-byte type followed by the value bytes.
      memcpy(ent.value.data(), e + 4, ent.value.size());
      runs[k]->push_back(ent);
    }
  }
  return true;
}

void encode_session(const std::string &id, const dpsim::MirrorSession &s, uint32_t start,
                    unsigned char *p) {
  DVMirrorSession r;
  // Zeroing first leaves every unset field and the padding after each name as zero bytes. strncpy
  // writes no terminator when a name fills its field, and text_of's length bound covers that case
  // on reading.
  memset(&r, 0, sizeof r);
  strncpy(r.sid, id.c_str(), sizeof r.sid);
  strncpy(r.dname, s.dname.c_str(), sizeof r.dname);
  r.type = s.type;
  r.snapLen = s.snapLen;
  r.flags = s.flags;
  r.encapVlan = s.encapVlan;
  r.wildIn = s.wildIn;
  r.wildOut = s.wildOut;
  r.samplingRate = s.samplingRate;
  r.greKey = s.greKey;
  r.uplinkFilter = s.uplinkFilter;
  r.stack = s.stack;
  r.encapType = s.encapType;
  r.erspanID = s.erspanID;
  r.erspanCOS = s.erspanCOS;
  r.erspanGra = s.erspanGra;
  r.numDstEntities = (uint32_t)s.destinations.size();
  r.numSrcInEntities = (uint32_t)s.sources_in.size();
  r.numSrcOutEntities = (uint32_t)s.sources_out.size();
  // This is an index into the entity area counted in records, not a byte offset.
  r.startIdx = start;
  memcpy(p, &r, sizeof r);
}

unsigned char *encode_entities(const std::vector<dpsim::MirrorEntity> &run, unsigned char *p) {
  for (const dpsim::MirrorEntity &e : run) {
    memcpy(p, &e.type, 4);
    memcpy(p + 4, e.value.data(), e.value.size());
    p += kEntity;
  }
  return p;
}

// Makes two passes: the first counts entities to size one block, the second writes the head, the
// session records and then the entity area behind them.
DVMirrorSessionTable *encode_table(const dpsim::SwitchMirrors &m) {
  auto order = dpsim::sessions_in_order(m);
  size_t entities = 0;
  for (const auto &kv : order)
    entities += kv.second->destinations.size() + kv.second->sources_in.size() +
                kv.second->sources_out.size();
  // For two sessions with 3 and 1 entities, the size is kHead + 2*kSession + 4*kEntity.
  size_t size = kHead + kSession * order.size() + kEntity * entities;
  // The block comes from the switch-table handouts, and a null from give becomes kNoMemory in the
  // caller.
  unsigned char *t = static_cast<unsigned char *>(dpsim::switch_tables().give(size));
  if (t == nullptr) return nullptr;
  DVMirrorSessionTable head;
  memset(&head, 0, sizeof head);
  head.magicNum = kMagic;
  head.version = m.version;
  head.numSessions = (uint32_t)order.size();
  head.numEntities = (uint32_t)entities;
  memcpy(t, &head, kHead);
  unsigned char *area = t + kHead + kSession * order.size();
  unsigned char *e = area;
  for (size_t i = 0; i < order.size(); ++i) {
    const dpsim::MirrorSession &s = *order[i].second;
    // The start index comes from how far the entity cursor has moved. In the example above, the
    // second session gets 3*kEntity/kEntity = 3.
    encode_session(*order[i].first, s, (uint32_t)((e - area) / kEntity),
                   t + kHead + kSession * i);
    // The runs must be written in the order decode_session reads them: destinations, then inbound
    // sources, then outbound sources.
    e = encode_entities(s.destinations, e);
    e = encode_entities(s.sources_in, e);
    e = encode_entities(s.sources_out, e);
  }
  return reinterpret_cast<DVMirrorSessionTable *>(t);
}

// A list of `n` entries of `width` bytes after the 8-byte head, both counts n.
unsigned char *new_list(size_t n, size_t width) {
  // Both 32-bit words of the 8-byte head hold n, and the n entries start at byte 8.
  unsigned char *l = static_cast<unsigned char *>(dpsim::switch_tables().give(8 + n * width));
  if (l != nullptr) {
    uint32_t n32 = (uint32_t)n;
    memcpy(l, &n32, 4);
    memcpy(l + 4, &n32, 4);
  }
  return l;
}

constexpr HYP_ReturnStatus kNoMemory = (HYP_ReturnStatus)HYP_NO_MEMORY;

}  // namespace

extern "C" HYP_ReturnStatus sim_VSDVS_GetDVMirrorSessions(char const *name, char const *alias,
                                                          DVMirrorSessionTable **out) {
  if (name == nullptr || alias == nullptr || out == nullptr) return dpsim::kBadParam;
  try {
    const dpsim::SwitchMirrors *m = dpsim::switch_mirrors(name);
    if (m == nullptr) return dpsim::kNotFound;
    // A fresh table is encoded on every call, so each success hands the caller its own block.
    DVMirrorSessionTable *t = encode_table(*m);
    if (t == nullptr) return kNoMemory;
    *out = t;
    return dpsim::kOk;
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
}

// Filter rules and filter addresses are not kept: the module reserves no
// room for them, and a table handed out has none.
extern "C" HYP_ReturnStatus sim_VSDVS_AppendDVMirrorSessions(char const *name,
                                                             char const *alias,
                                                             DVMirrorSessionTable *table) {
  if (name == nullptr || alias == nullptr || table == nullptr) return dpsim::kBadParam;
  try {
    // The table is read whole before the switch is looked at: a malformed
    // table is a bad parameter whatever it is appended to.
    const unsigned char *t = reinterpret_cast<const unsigned char *>(table);
    DVMirrorSessionTable head;
    // The head is copied out before its fields are checked, and at least kHead bytes are read from
    // the caller's table.
    memcpy(&head, t, kHead);
    if (head.magicNum != kMagic) return dpsim::kBadParam;
    // The entity area starts right after the declared number of session records, which is the
    // layout encode_table writes.
    const unsigned char *area = t + kHead + kSession * (size_t)head.numSessions;
    std::vector<std::pair<std::string, dpsim::MirrorSession>> sessions;
    // Every session is decoded before append_sessions is called. One bad session refuses the whole
    // table, and nothing from it is appended.
    for (uint32_t i = 0; i < head.numSessions; ++i) {
      std::pair<std::string, dpsim::MirrorSession> s;
      if (!decode_session(t + kHead + kSession * i, area, head.numEntities, &s.first,
                          &s.second))
        return dpsim::kBadParam;
      sessions.push_back(std::move(s));
    }
    // The table's version goes along with the decoded sessions, and the switch lookup and the
    // status come from append_sessions.
    return dpsim::append_sessions(name, head.version, std::move(sessions));
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
}

extern "C" HYP_ReturnStatus sim_VSDVS_RemoveDVMirrorSession(char const *name, char const *alias,
                                                            char id[32]) {
  if (name == nullptr || alias == nullptr || id == nullptr) return dpsim::kBadParam;
  try {
    // The id is read up to its 32-byte field, or to an earlier NUL.
    return dpsim::remove_session(name, text_of(id, kSessionId));
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
}

extern "C" HYP_ReturnStatus sim_VSDVS_ClearDVMirrorSessions(char const *name,
                                                            char const *alias) {
  if (name == nullptr || alias == nullptr) return dpsim::kBadParam;
  try {
    return dpsim::clear_sessions(name);
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetDVMirrorSessionIDs(char const *name,
                                                            VSDVMirrorSessionIDs **out) {
  if (name == nullptr || out == nullptr) return dpsim::kBadParam;
  try {
    const dpsim::SwitchMirrors *m = dpsim::switch_mirrors(name);
    if (m == nullptr) return dpsim::kNotFound;
    auto order = dpsim::sessions_in_order(*m);
    unsigned char *l = new_list(order.size(), kSessionId);
    if (l == nullptr) return kNoMemory;
    // strncpy pads each 32-byte slot with NULs to its end, so every slot is fully written whatever
    // the block held.
    for (size_t i = 0; i < order.size(); ++i)
      strncpy(reinterpret_cast<char *>(l + 8 + kSessionId * i), order[i].first->c_str(),
              kSessionId);
    *out = reinterpret_cast<VSDVMirrorSessionIDs *>(l);
    return dpsim::kOk;
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetDVMirrorSessionStats(char const *name, char id[32],
                                                              VSDVMirrorSessionStats *stats) {
  if (name == nullptr || id == nullptr || stats == nullptr) return dpsim::kBadParam;
  try {
    const dpsim::SwitchMirrors *m = dpsim::switch_mirrors(name);
    if (m == nullptr) return dpsim::kNotFound;
    // The session is looked up by its id text as read from the fixed field.
    const dpsim::MirrorSession *s = dpsim::find_in(m->sessions, text_of(id, kSessionId));
    if (s == nullptr) return dpsim::kNotFound;
    VSDVMirrorSessionStats r;
    // Zeroing leaves the fields not copied below as zero.
    memset(&r, 0, sizeof r);
    r.mirrorPktCnt = s->stats.mirrorPktCnt;
    r.mirrorPktFailCnt = s->stats.mirrorPktFailCnt;
    r.mirroredPkts = s->stats.mirroredPkts;
    r.discardedPkts = s->stats.discardedPkts;
    r.failedPkts = s->stats.failedPkts;
    strncpy(r.name, s->dname.c_str(), sizeof r.name);
    memcpy(stats, &r, sizeof r);
    return dpsim::kOk;
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
}

// The promiscuous sessions are the legacy ones (VS_DVMIRROR_FLAG_LEGACY)
// that are not disabled; their active destinations are their port-number
// destinations (MIRROR_ENTTYPE_PORT), each port once, in session order.
extern "C" HYP_ReturnStatus sim_VSHYP_GetPromiscSessionActiveDsts(
    char const *name, VSPromiscSessionActiveDsts **out) {
  if (name == nullptr || out == nullptr) return dpsim::kBadParam;
  try {
    const dpsim::SwitchMirrors *m = dpsim::switch_mirrors(name);
    if (m == nullptr) return dpsim::kNotFound;
    std::vector<uint32_t> ports;
    for (const auto &kv : dpsim::sessions_in_order(*m)) {
      const dpsim::MirrorSession &s = *kv.second;
      if (!(s.flags & VS_DVMIRROR_FLAG_LEGACY) || (s.flags & VS_DVMIRROR_FLAG_DISABLED)) continue;
      for (const dpsim::MirrorEntity &e : s.destinations) {
        if (e.type != MIRROR_ENTTYPE_PORT) continue;
        uint32_t port;
        // The port number is read from the first four bytes of the entity value, in host order.
        memcpy(&port, e.value.data(), sizeof port);
        bool seen = false;
        // The linear scan keeps the first occurrence of each port. Sessions with destination ports
        // 7 and 9, then 9 and 4, give the list 7, 9, 4.
        for (uint32_t p : ports) seen = seen || p == port;
        if (!seen) ports.push_back(port);
      }
    }
    unsigned char *l = new_list(ports.size(), sizeof(uint32_t));
    if (l == nullptr) return kNoMemory;
    // The copy is skipped for an empty list, which is then the 8-byte head with both counts zero.
    if (!ports.empty()) memcpy(l + 8, ports.data(), ports.size() * sizeof(uint32_t));
    *out = reinterpret_cast<VSPromiscSessionActiveDsts *>(l);
    return dpsim::kOk;
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
}
