// What the switch families' adapters share: texts in and out of fixed
// fields, the team policy records, MAC entries, and tables allocated so
// that the families' release functions (free) release them.
#ifndef DPSIM_SWITCH_CODEC_H
#define DPSIM_SWITCH_CODEC_H

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "answers.h"
#include "handouts.h"
#include "dp_constants.h"
#include "platform_api.h"
#include "switches.h"

namespace dpsim {

constexpr HYP_ReturnStatus kNoMemory = (HYP_ReturnStatus)HYP_NO_MEMORY;
constexpr HYP_ReturnStatus kBufTooSmall = (HYP_ReturnStatus)HYP_BUF_TOO_SMALL;

// Runs a behaviour; a store that runs out of memory answers HYP_NO_MEMORY
// instead of throwing through the C interface.
template <class F>
HYP_ReturnStatus answer(F &&f) noexcept {
  try {
    return f();
  } catch (...) {
    return kNoMemory;
  }
}

// The text of a fixed field of n bytes: up to its first zero byte, or all n.
inline std::string text_in(const char *p, size_t n) {
  return std::string(p, strnlen(p, n));
}

// Writes s into a field of n bytes, zero-filled after the text. The host
// only keeps texts that fit with their terminator.
inline void text_out(void *dst, size_t n, const std::string &s) {
  size_t k = std::min(s.size(), n);
  memcpy(dst, s.data(), k);
  memset(static_cast<char *>(dst) + k, 0, n - k);
}

// A zeroed table of `bytes` bytes (at least the record's fixed size `min`),
// or null; the caller gives it back with the family's release function.
template <class T>
T *new_table(size_t bytes, size_t min = sizeof(T)) {
  return static_cast<T *>(dpsim::switch_tables().give(std::max(bytes, min)));
}

// The names of a team record: numActive + numStandby rows, at most 32.
template <class R>
bool team_names_in(const R &r, std::vector<std::string> *out) {
  if (r.numActive > 32 || r.numStandby > 32 || r.numActive + r.numStandby > 32) return false;
  for (uint32_t i = 0; i < r.numActive + r.numStandby; ++i) {
    std::string name = text_in(r.uplinkPortName[i], sizeof r.uplinkPortName[i]);
    if (name.size() > kUplinkPortNameMax) return false;
    out->push_back(std::move(name));
  }
  return true;
}

template <class R>
void team_names_out(R *r, const std::vector<std::string> &names) {
  for (size_t i = 0; i < names.size() && i < 32; ++i)
    text_out(r->uplinkPortName[i], sizeof r->uplinkPortName[i], names[i]);
}

inline bool team_in(const VSTeamPolicy &r, TeamPolicy *t) {
  t->load_balance = r.loadBalance;
  t->link_criteria = r.linkCriteria;
  t->percent_error = r.percentError;
  t->full_duplex = r.fullDuplex;
  t->speed = r.speed;
  t->flags = r.flags;
  t->num_active = r.numActive;
  t->num_standby = r.numStandby;
  return team_names_in(r, &t->uplinks);
}

inline void team_out(VSTeamPolicy *r, const TeamPolicy &t) {
  memset(r, 0, sizeof *r);
  r->loadBalance = t.load_balance;
  r->linkCriteria = t.link_criteria;
  r->percentError = t.percent_error;
  r->fullDuplex = t.full_duplex;
  r->speed = t.speed;
  r->flags = t.flags;
  r->numActive = t.num_active;
  r->numStandby = t.num_standby;
  team_names_out(r, t.uplinks);
}

inline bool ls_team_in(const LSTeamPolicy &r, LsTeamPolicy *t) {
  t->name = text_in(r.name, sizeof r.name);
  if (t->name.size() > kLsPolicyNameMax) return false;
  t->load_balance = r.loadBalance;
  t->link_criteria = r.linkCriteria;
  t->flags = r.flags;
  t->num_active = r.numActive;
  t->num_standby = r.numStandby;
  return team_names_in(r, &t->uplinks);
}

inline void ls_team_out(LSTeamPolicy *r, const LsTeamPolicy &t) {
  memset(r, 0, sizeof *r);
  text_out(r->name, sizeof r->name, t.name);
  r->loadBalance = t.load_balance;
  r->linkCriteria = t.link_criteria;
  r->flags = t.flags;
  r->numActive = t.num_active;
  r->numStandby = t.num_standby;
  team_names_out(r, t.uplinks);
}

// An LS teaming table of the switch, handed out; false when out of memory.
inline bool ls_table_out(const std::vector<LsTeamPolicy> &teams, LSTeamTable **out) {
  LSTeamTable *t = new_table<LSTeamTable>(4 + sizeof(LSTeamPolicy) * teams.size());
  if (!t) return false;
  t->numLSTeam = static_cast<hyp_uint32>(teams.size());
  char *at = reinterpret_cast<char *>(t) + 4;
  for (const LsTeamPolicy &p : teams) {
    ls_team_out(reinterpret_cast<LSTeamPolicy *>(at), p);
    at += sizeof(LSTeamPolicy);
  }
  *out = t;
  return true;
}

inline MacEntry mac_in(const VSMACEntry &r) {
  MacEntry e;
  memcpy(e.mac.data(), r.macAddress, 6);
  e.type = static_cast<uint8_t>(r.macAddrType);
  e.port_id = r.portID;
  e.aging = static_cast<int8_t>(r.aging);
  e.vid = r.vid;
  e.vni = r.vni;
  e.elapsed = r.elapsed;
  return e;
}

inline void mac_out(VSMACEntry *r, const MacEntry &e) {
  memcpy(r->macAddress, e.mac.data(), 6);
  r->macAddrType = static_cast<int8_t>(e.type);
  r->portID = e.port_id;
  r->aging = static_cast<hyp_Bool>(e.aging);
  r->vid = e.vid;
  r->vni = e.vni;
  r->elapsed = e.elapsed;
}

// A counter arranged through dpsim, or zero.
inline uint64_t counter(const Counters &c, const char *name) {
  auto it = c.find(name);
  return it == c.end() ? 0 : it->second;
}

// The switch a text names, or null with *st saying why.
inline Switch *switch_named(const char *name, HYP_ReturnStatus *st) {
  if (name == nullptr) {
    *st = kBadParam;
    return nullptr;
  }
  *st = kNotFound;
  return switch_store().find(name);
}

}  // namespace dpsim

#endif
