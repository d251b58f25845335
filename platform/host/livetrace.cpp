/*
 * Provides the livetrace store, finds sessions by message id, and implements the dpsim controls
 * that arrange a session's count-action results and filtered count. Sessions are keyed by slot, so
 * a lookup by id scans every slot and takes the first match. Each control returns DPSIM_BAD_VALUE
 * when no session has the id.
 */
#include "livetrace.h"

#include <string.h>

#include "control.h"
#include "stores.h"

namespace dpsim {

LivetraceStore &livetrace_store() { return store_instance<LivetraceStore>(); }

namespace {
ResetHook reset_livetrace([] { livetrace_store() = LivetraceStore(); });
}  // namespace

LivetraceSession *livetrace_session(uint64_t id) {
  for (auto &slot : livetrace_store().sessions)
    if (slot.second.id == id) return &slot.second;
  return nullptr;
}

uint32_t livetrace_port_number(const std::string &port) {
  // "42" gives 42. "", "4a", eleven or more digits, or a value above UINT32_MAX such as
  // "4294967296" all give 0, so 0 also means no number.
  if (port.empty() || port.size() > 10) return 0;
  uint64_t v = 0;
  for (char ch : port) {
    if (ch < '0' || ch > '9') return 0;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
  }
  return v > UINT32_MAX ? 0 : static_cast<uint32_t>(v);
}

}  // namespace dpsim

// ---- controls (dpsim)

extern "C" {

int dpsim_livetrace_clear_counts(long long session) {
  dpsim::LivetraceSession *s = dpsim::livetrace_session(static_cast<uint64_t>(session));
  if (s == nullptr) return DPSIM_BAD_VALUE;
  s->counts.clear();
  return DPSIM_OK;
}

int dpsim_livetrace_add_count(long long session, long long port, const char *lrport,
                              long long type, long long number) {
  dpsim::LivetraceSession *s = dpsim::livetrace_session(static_cast<uint64_t>(session));
  // port is range-checked only when lrport is null, because only then is it stored.
  if (s == nullptr || s->counts.size() >= dpsim::kMaxCountEntries || type < 0 ||
      type > 0xFFFF || (lrport == nullptr && (port < 0 || port > 0xFFFFFFFFLL)))
    return DPSIM_BAD_VALUE;
  dpsim::CountEntry e;
  if (lrport != nullptr) {
    // lrport must point to at least 16 bytes, since all of e.port is copied from it.
    memcpy(e.port, lrport, sizeof e.port);
  } else {
    uint32_t id = static_cast<uint32_t>(port);
    // The 32-bit id fills the first four bytes; the rest stay zero from CountEntry's initializers.
    memcpy(e.port, &id, sizeof id);
  }
  e.type = static_cast<uint16_t>(type);
  e.number = static_cast<uint64_t>(number);
  try {
    s->counts.push_back(e);
  } catch (...) {
    return DPSIM_NO_MEMORY;
  }
  return DPSIM_OK;
}

int dpsim_livetrace_set_filtered(long long session, long long filtered) {
  dpsim::LivetraceSession *s = dpsim::livetrace_session(static_cast<uint64_t>(session));
  if (s == nullptr) return DPSIM_BAD_VALUE;
  s->filtered = static_cast<uint64_t>(filtered);
  return DPSIM_OK;
}

}  // extern "C"
