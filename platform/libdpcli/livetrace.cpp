// Livetrace: a session is made from the session-create message the module
// builds (big-endian throughout: the session id at bytes 0-7, the timeout at
// 40-41, the bidirectional flag at 42, a byte kept as given at 43, then the
// action entries packed one after another), and listed, counted and looked
// up by port from the livetrace store.
#include <string.h>

#include "answers.h"
#include "dpsim_impl.h"
#include "livetrace.h"
#include "switches.h"

namespace {

constexpr uint32_t kHead = 44;
constexpr uint16_t kCounter = 1, kTrace = 2, kCapture = 3;

uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint64_t be64(const unsigned char *p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

// The length an action entry of this type has, or 0 for no known type.
uint16_t entry_length(uint16_t type) {
  return type == kCounter ? 5 : type == kTrace || type == kCapture ? 7 : 0;
}

// Reads a message of `size` bytes into s; false when it is short or
// malformed: an entry of an unknown type or with the wrong length, an entry
// that runs past the end, or bytes left over.
bool parse(const unsigned char *msg, uint32_t size, dpsim::LivetraceSession *s) {
  if (size < kHead) return false;
  s->id = be64(msg);
  s->timeout = be16(msg + 40);
  s->bidir = msg[42];
  s->flags = msg[43];
  for (uint32_t at = kHead; at < size;) {
    if (size - at < 4) return false;
    uint16_t type = be16(msg + at), length = be16(msg + at + 2);
    if (entry_length(type) == 0 || length != entry_length(type) || size - at < length)
      return false;
    if (type == kCounter) {
      dpsim::CountEntry e;
      memcpy(e.port, &s->port_id, sizeof s->port_id);
      e.type = msg[at + 4];
      s->counts.push_back(e);
    }
    s->actions = static_cast<uint16_t>(s->actions | 1u << (type - 1));
    at += length;
  }
  return true;
}

// The lowest free slot, or -1.
int free_slot() {
  const auto &sessions = dpsim::livetrace_store().sessions;
  for (int slot = 0; slot < dpsim::kLivetraceSlots; ++slot)
    if (sessions.count(static_cast<uint8_t>(slot)) == 0) return slot;
  return -1;
}

void fill_entry(const dpsim::LivetraceSession &s, LTRIoctlSession *e) {
  memcpy(&e->meta, &s.id, sizeof s.id);
  e->slot = s.slot;
  e->bidir = s.bidir;
  e->portID = s.port_id;
  e->actions = s.actions;
  e->destPortID = 0;
  e->destActions = 0;
}

}  // namespace

extern "C" HYP_ReturnStatus sim_LIVETRACEHYP_CreateSession(char const *sw, char const *port,
                                                          LTR_CreateMsg *msg,
                                                          hyp_uint32 size) {
  if (sw == nullptr || port == nullptr || msg == nullptr) return dpsim::kBadParam;
  try {
    dpsim::LivetraceSession s;
    s.switch_name = sw;
    s.port = port;
    s.port_id = dpsim::livetrace_port_number(s.port);
    if (!parse(reinterpret_cast<const unsigned char *>(msg), size, &s)) return dpsim::kBadParam;
    if (!dpsim::switch_exists(s.switch_name)) return dpsim::kNotFound;
    if (dpsim::livetrace_session(s.id) != nullptr) return dpsim::kExists;
    int slot = free_slot();
    // Every slot taken, or more counters than a session reports results for.
    if (slot < 0 || s.counts.size() > dpsim::kMaxCountEntries)
      return static_cast<HYP_ReturnStatus>(HYP_LIMIT_EXCEEDED);
    s.slot = static_cast<uint8_t>(slot);
    dpsim::livetrace_store().sessions[s.slot] = s;
  } catch (...) {
    return static_cast<HYP_ReturnStatus>(HYP_NO_MEMORY);
  }
  return dpsim::kOk;
}

extern "C" LTRIoctlSessionList *sim_LIVETRACEHYP_ListSession(void) {
  dpsim::LivetraceStore &store = dpsim::livetrace_store();
  memset(&store.list, 0, sizeof store.list);
  int n = 0;
  for (const auto &slot : store.sessions) fill_entry(slot.second, &store.list.sessions[n++]);
  store.list.numSessions = static_cast<hyp_uint8>(n);
  return &store.list;
}

extern "C" LTRIoctlCountActionResultInfo *sim_LIVETRACEHYP_GetCountActionData(hyp_uint8 slot) {
  dpsim::LivetraceStore &store = dpsim::livetrace_store();
  auto it = store.sessions.find(slot);
  if (it == store.sessions.end()) return nullptr;
  const std::vector<dpsim::CountEntry> &counts = it->second.counts;
  memset(store.counts, 0, sizeof store.counts);
  uint64_t n = counts.size();
  memcpy(store.counts, &n, sizeof n);
  unsigned char *at = store.counts + 8;
  for (const dpsim::CountEntry &e : counts) {
    memcpy(at, e.port, sizeof e.port);
    memcpy(at + 16, &e.type, sizeof e.type);
    memcpy(at + 18, &e.number, sizeof e.number);
    at += dpsim::kCountEntrySize;
  }
  return reinterpret_cast<LTRIoctlCountActionResultInfo *>(store.counts);
}

extern "C" LTRIoctlPortData *sim_LIVETRACEHYP_GetPortData(hyp_SwitchPortID port) {
  dpsim::LivetraceStore &store = dpsim::livetrace_store();
  for (const auto &slot : store.sessions) {
    const dpsim::LivetraceSession &s = slot.second;
    if (s.port_id != port) continue;
    store.port_data.sessionID = s.id;
    store.port_data.filtered = s.filtered;
    store.port_data.actions = s.actions;
    store.port_data.timeout = s.timeout;
    store.port_data.slot = s.slot;
    return &store.port_data;
  }
  return nullptr;
}
