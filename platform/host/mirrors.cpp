/*
 * Keeps mirror sessions per switch and appends, removes or clears them. Every operation goes
 * through switch_mirrors, which drops the entry of a switch that switch_exists no longer reports,
 * so sessions never outlive their switch. The session map is unordered, so sessions_in_order sorts
 * by each session's append counter.
 */
#include "mirrors.h"

#include <algorithm>

#include "stores.h"
#include "switches.h"

namespace dpsim {

MirrorStore &mirror_store() { return store_instance<MirrorStore>(); }

namespace {
ResetHook reset_mirrors([] { mirror_store() = MirrorStore(); });
}  // namespace

SwitchMirrors *switch_mirrors(const std::string &name) {
  auto &switches = mirror_store().switches;
  if (!switch_exists(name)) {
    // Destroyed since: a switch made again under the name starts empty.
    switches.erase(name);
    return nullptr;
  }
  return &switches[name];
}

std::vector<std::pair<const std::string *, const MirrorSession *>> sessions_in_order(
    const SwitchMirrors &m) {
  std::vector<std::pair<const std::string *, const MirrorSession *>> out;
  out.reserve(m.sessions.size());
  for (const auto &kv : m.sessions) out.emplace_back(&kv.first, &kv.second);
  // The pointers refer into m.sessions and are usable only until that map changes.
  std::sort(out.begin(), out.end(),
            [](const auto &a, const auto &b) { return a.second->order < b.second->order; });
  return out;
}

HYP_ReturnStatus append_sessions(const std::string &name, int32_t version,
                                 std::vector<std::pair<std::string, MirrorSession>> sessions) {
  SwitchMirrors *m = switch_mirrors(name);
  if (m == nullptr) return kNotFound;
  // Built on a copy, then swapped in: nothing changes on a refusal or a
  // failed allocation.
  SwitchMirrors next = *m;
  for (auto &s : sessions) {
    // appended is reset only by clear_sessions, so an id removed and appended again still sorts
    // after older sessions.
    s.second.order = next.appended++;
    if (!next.sessions.emplace(s.first, std::move(s.second)).second) return kExists;
  }
  next.version = version;
  *m = std::move(next);
  return kOk;
}

HYP_ReturnStatus remove_session(const std::string &name, const std::string &id) {
  SwitchMirrors *m = switch_mirrors(name);
  if (m == nullptr) return kNotFound;
  return m->sessions.erase(id) ? kOk : kNotFound;
}

HYP_ReturnStatus clear_sessions(const std::string &name) {
  SwitchMirrors *m = switch_mirrors(name);
  if (m == nullptr) return kNotFound;
  *m = SwitchMirrors();
  return kOk;
}

}  // namespace dpsim
