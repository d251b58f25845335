// Switch state queries (VSHYP_*): decode the arguments, ask the switch
// store, encode what it answers. docs/simulated-switches.md says what each
// one does.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "handouts.h"
#include "dpsim_impl.h"
#include "switch_codec.h"

using namespace dpsim;

namespace {

// Short name for switch_store(); every lookup and change in this file goes through it.
SwitchStore &store() { return switch_store(); }

// A switch and a port text, both present; else BAD_PARAM.
bool two_keys(const char *a, const char *b, std::string *ka, std::string *kb) {
  // Because of the &&, b is decoded only when a decoded, so a bad switch text leaves kb untouched;
  // callers turn false into kBadParam before any lookup.
  return key_of(a, ka) && key_of(b, kb);
}

// Shared body of the three MAC table queries: port is null for switch and team scope and names the
// port for port scope, and type goes to the store unchanged.
HYP_ReturnStatus mac_table(const char *sw, const char *port, uint8_t type,
                           SwitchStore::MacScope scope, VSMACTable **out) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p;
    // A port text is only required to decode when one is given, which is why GetPortMACTable
    // refuses a null port before calling in.
    if (!key_of(sw, &s) || (port && !key_of(port, &p)) || !out) return kBadParam;
    std::vector<MacEntry> entries;
    // The store fills entries and decides the not-found cases; any status other than kOk is
    // returned as it is, before anything is allocated.
    HYP_ReturnStatus st = store().macs(s, port ? &p : nullptr, scope, type, &entries);
    if (st != kOk) return st;
    // An 8-byte header followed by packed VSMACEntry records: 3 entries take 8 + 3 *
    // sizeof(VSMACEntry) bytes, and no entries gives just the header with both counts zero.
    VSMACTable *t = new_table<VSMACTable>(8 + sizeof(VSMACEntry) * entries.size());
    if (!t) return kNoMemory;
    // Every entry the store returned is written, so totalEntries and numEntries always match.
    t->totalEntries = t->numEntries = static_cast<hyp_uint32>(entries.size());
    // The cursor starts past the header and advances by one record per entry, the same step used
    // to size the allocation.
    char *at = reinterpret_cast<char *>(t) + 8;
    for (const MacEntry &e : entries) {
      mac_out(reinterpret_cast<VSMACEntry *>(at), e);
      at += sizeof(VSMACEntry);
    }
    *out = t;
    return kOk;
  });
}

// The switch and the port of a numeric id that must lie on it.
HYP_ReturnStatus port_on_switch(const char *sw, hyp_SwitchPortID id) {
  // Checks in order: an undecodable switch text gives kBadParam, an unknown switch gives
  // kNotFound, and then the port id must be registered on this same switch.
  std::string s;
  if (!key_of(sw, &s)) return kBadParam;
  if (!store().find(s)) return kNotFound;
  const PortRef *r = store().by_port_id(id);
  // A port id registered on switch B, when switch A is asked about, is kNotFound even though the
  // id exists.
  return r && r->sw == s ? kOk : kNotFound;
}

}  // namespace

// The switch is looked up before the output is checked, so a null a1 gives kBadParam even for an
// unknown switch; st is returned only when a1 is present.
extern "C" HYP_ReturnStatus sim_VSHYP_GetVSInfo(char const *a0, VSInfo *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = switch_named(a0, &st);
    if (!a1) return kBadParam;
    if (!s) return st;
    // Zeroing first leaves every field not set below at zero.
    memset(a1, 0, sizeof *a1);
    a1->mtu = s->mtu;
    // The VLAN range is the same 1..4094 for every switch, whatever the store holds.
    a1->maxValidVlan = 4094;
    a1->minValidVlan = 1;
    // activePorts counts the ports the switch holds now, while maxPorts is its configured limit,
    // so the two can differ.
    a1->activePorts = static_cast<hyp_uint32>(s->ports.size());
    a1->maxPorts = s->max_ports;
    text_out(a1->dvsName, sizeof a1->dvsName, s->alias);
    text_out(a1->fabID, sizeof a1->fabID, s->dvs_id);
    // Clamped to the 16-bit field: 70000 sink ports are reported as 65535 rather than wrapping to
    // 4464.
    size_t sinks = s->sink_ports;
    a1->numSinkPorts = static_cast<hyp_uint16>(sinks > 0xffff ? 0xffff : sinks);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetSwitchMACLearningInfo(char const *a0,
                                                              VSMACLearningSwitchInfo *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = switch_named(a0, &st);
    if (!a1) return kBadParam;
    if (!s) return st;
    // learning_info derives the counts from the store; the team count is written both to the
    // top-level field and to the nested stats.
    LearningInfo info = store().learning_info(*s);
    memset(a1, 0, sizeof *a1);
    a1->numLearningPorts = info.learning_ports;
    a1->numMACsLearned = info.macs_learned;
    a1->teamNumMACsLearned = info.team_macs_learned;
    a1->teamMACLearningStats.numMACsLearned = info.team_macs_learned;
    a1->noOfPortsMACLimitHit = info.ports_at_limit;
    // The only field here that comes from a named counter of the switch rather than from
    // learning_info.
    a1->teamAllowedPktsWithPortLimit = counter(s->counters, "teamAllowedPktsWithPortLimit");
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetPortMACLearningStats(char const *a0, char const *a1,
                                                             VSPMACLearningStats *a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p;
    // Both texts and the output are checked together, so any of them missing is kBadParam before a
    // missing switch or port can give kNotFound.
    if (!two_keys(a0, a1, &s, &p) || !a2) return kBadParam;
    HYP_ReturnStatus st;
    // On failure st carries the store's reason for the missing switch or port, and it is returned
    // unchanged.
    Port *port = store().port(s, p, &st);
    if (!port) return st;
    // The learned count is computed by the store from its MAC entries; the other three fields are
    // this port's named counters.
    a2->numMACsLearned = store().learned_on(*port);
    a2->noLearningAllowedPkts = counter(port->counters, "noLearningAllowedPkts");
    a2->noLearningDroppedPkts = counter(port->counters, "noLearningDroppedPkts");
    a2->numMACsMoved = counter(port->counters, "numMACsMoved");
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetGlobalMACLearningProps(VSMACLearningGlobalProps *a0) {
  // Reads settings held once in the store rather than per switch; no switch is named, so the only
  // failure is a null struct.
  if (!a0) return kBadParam;
  const GlobalMacLearning &g = store().global_mac;
  a0->agingTime = g.aging_time;
  a0->macLimit = g.mac_limit;
  a0->learnStatic = static_cast<hyp_Bool>(g.learn_static);
  a0->staticMACAllow = static_cast<hyp_Bool>(g.static_mac_allow);
  return kOk;
}

extern "C" HYP_ReturnStatus sim_VSHYP_SetGlobalMACLearningProps(VSMACLearningGlobalProps *a0) {
  // All four settings are overwritten from the caller's struct without range checks, and
  // GetGlobalMACLearningProps then returns them as given.
  if (!a0) return kBadParam;
  GlobalMacLearning &g = store().global_mac;
  g.aging_time = a0->agingTime;
  g.mac_limit = a0->macLimit;
  g.learn_static = static_cast<int8_t>(a0->learnStatic);
  g.static_mac_allow = static_cast<int8_t>(a0->staticMACAllow);
  return kOk;
}

// Traffic counters are zero unless arranged through dpsim.
extern "C" HYP_ReturnStatus sim_VSHYP_GetServicePortTeamingStats(char const *a0,
                                                                VSServicePortTeamingStats *a1) {
  // Six named counters of the switch, with the same lookup order as GetVSInfo: a null output wins
  // over an unknown switch.
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = switch_named(a0, &st);
    if (!a1) return kBadParam;
    if (!s) return st;
    a1->txFromSrvPort = counter(s->counters, "txFromSrvPort");
    a1->txUsingSrvPortFRP = counter(s->counters, "txUsingSrvPortFRP");
    a1->txUsingPktSrcPortFRP = counter(s->counters, "txUsingPktSrcPortFRP");
    a1->txErrors = counter(s->counters, "txErrors");
    a1->rxToSrvPort = counter(s->counters, "rxToSrvPort");
    a1->rxRpfOverride = counter(s->counters, "rxRpfOverride");
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetRARPStats(char const *a0, VSRARPStats *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = switch_named(a0, &st);
    if (!a1) return kBadParam;
    if (!s) return st;
    // The two hyp_uint32 fields take their counters through a cast; rarpTime is assigned without
    // one.
    a1->rarpPktsSent = static_cast<hyp_uint32>(counter(s->counters, "rarpPktsSent"));
    a1->maxRARPTime = static_cast<hyp_uint32>(counter(s->counters, "maxRARPTime"));
    a1->rarpTime = counter(s->counters, "rarpTime");
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_PortGetTeamUplinkHint(hyp_SwitchPortID a0, hyp_Name *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    if (!a1) return kBadParam;
    std::string name;
    // The port is named only by its numeric id; the store decides whether a hint exists, and its
    // status is returned unchanged.
    HYP_ReturnStatus st = store().uplink_hint(a0, &name);
    if (st != kOk) return st;
    // hyp_Name holds 31 characters and the terminator.
    text_out(a1->string, sizeof a1->string, name.substr(0, sizeof a1->string - 1));
    return kOk;
  });
}

// The port is looked up before the entry is read: a call that names no
// port reads none of the caller's memory.
extern "C" HYP_ReturnStatus sim_VSHYP_ClearPortMACTable(char const *a0, char const *a1,
                                                       VSMACEntry const *a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p;
    if (!two_keys(a0, a1, &s, &p)) return kBadParam;
    // A null entry goes straight to clear_mac without one; the has_mac_table check is skipped on
    // this path, so the store alone reports an unknown switch or port.
    if (!a2) return store().clear_mac(s, p, nullptr);
    if (!store().has_mac_table(s, p)) return kNotFound;
    // The caller's record is converted to the store's form only after the port's table is known to
    // exist.
    MacEntry e = mac_in(*a2);
    return store().clear_mac(s, p, &e);
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_SetPortMACTable(char const *a0, char const *a1,
                                                     VSMACEntry const *a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, p;
    // Unlike ClearPortMACTable, a null entry is kBadParam here, and the port's table must exist
    // before the entry is read.
    if (!two_keys(a0, a1, &s, &p) || !a2) return kBadParam;
    if (!store().has_mac_table(s, p)) return kNotFound;
    return store().set_mac(s, p, mac_in(*a2));
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_SetUplinkAdminLinkState(char const *a0, char const *a1,
                                                             hyp_LinkState a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, u;
    if (!two_keys(a0, a1, &s, &u)) return kBadParam;
    HYP_ReturnStatus st;
    // The uplink is looked up first, so an unknown uplink is kNotFound even when the state value
    // is also invalid.
    Uplink *up = store().uplink(s, u, &st);
    if (!up) return st;
    // Only DOWN and UP are accepted; any other value leaves the uplink unchanged.
    if (a2 != HYP_LINK_STATE_DOWN && a2 != HYP_LINK_STATE_UP) return kBadParam;
    // GetUplinkLinkState returns this value, and GetLAGTable tests it to build the link-up bitmap.
    up->admin_state = a2;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_RefreshDevNUMAInfo(char const *a0) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    // Only checks that the switch exists: kOk for a known switch, the lookup's status otherwise;
    // nothing is changed.
    return switch_named(a0, &st) ? kOk : st;
  });
}

// The caller's buffer shows its room by the text it holds (a str argument
// reaches the library as a copy of just that length): the id is written
// only when it fits, terminator included.
extern "C" HYP_ReturnStatus sim_VSHYP_DVSAliasToSwitchId(char const *a0, char *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string alias;
    if (!key_of(a0, &alias) || !a1) return kBadParam;
    Switch *s = store().find_by_alias(alias);
    if (!s) return kNotFound;
    // The room is strlen(a1): a buffer holding 8 characters accepts an id of up to 8 characters,
    // and its terminator goes into the 9th byte.
    if (s->dvs_id.size() > strlen(a1)) return kBufTooSmall;
    // size() + 1 bytes, so the terminator is copied too.
    memcpy(a1, s->dvs_id.c_str(), s->dvs_id.size() + 1);
    return kOk;
  });
}

// Runtime migration requests are accepted for what the host knows; the
// call log keeps them.
extern "C" HYP_ReturnStatus sim_VSHYP_RTMPortOp(hyp_WorldID, hyp_SwitchPortID a1, hyp_Bool) {
  // The world and the flag are ignored; only the port id is checked, and kOk means the store knows
  // it.
  return store().by_port_id(a1) ? kOk : kNotFound;
}

extern "C" HYP_ReturnStatus sim_VSHYP_RTMOp(RTMIOCtlQuery *a0, RTMIOCtlMode) {
  return answer([&]() -> HYP_ReturnStatus {
    // A count above kMaxRequestEntries is refused before any entry is read, which bounds the walk
    // below.
    if (!a0 || a0->numPortsets > kMaxRequestEntries) return kBadParam;
    // The portset records are read one after another, starting 9 bytes past the start of the
    // query.
    const char *at = reinterpret_cast<const char *>(a0) + 9;
    for (uint32_t i = 0; i < a0->numPortsets; ++i, at += sizeof(RTM_Portset)) {
      const RTM_Portset *ps = reinterpret_cast<const RTM_Portset *>(at);
      // The first portset name the store does not know ends the walk with kNotFound; kOk needs
      // every name to be known, or no entries at all.
      if (!store().find(text_in(ps->psName, sizeof ps->psName))) return kNotFound;
    }
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_RTMModOp(RTMModIOCtlQuery *a0, RTMIOCtlMode) {
  return answer([&]() -> HYP_ReturnStatus {
    if (!a0) return kBadParam;
    // One portset name, with the mode ignored: kOk only when the store knows the name.
    return store().find(text_in(a0->psName, sizeof a0->psName)) ? kOk : kNotFound;
  });
}

// Names in name order in 128-byte entries (VS_LIST_PS), or the aliases of
// the switches that have one in 81-byte entries (VS_LIST_DVS_ALIAS).
extern "C" HYP_ReturnStatus sim_VSHYP_GetSwitches(VSListType a0, VSList **a1) {
  return answer([&]() -> HYP_ReturnStatus {
    // Any list type other than the two is kBadParam before the store is asked.
    if (!a1 || (a0 != VS_LIST_PS && a0 != VS_LIST_DVS_ALIAS)) return kBadParam;
    std::vector<std::string> names = store().list(a0 == VS_LIST_DVS_ALIAS);
    // Fixed-width slots after an 8-byte header: three aliases take 8 + 3 * 81 = 251 bytes, and
    // three portset names take 8 + 3 * 128 = 392.
    size_t width = a0 == VS_LIST_PS ? 128 : 81;
    VSList *l = new_table<VSList>(8 + width * names.size());
    if (!l) return kNoMemory;
    l->count = static_cast<hyp_int32>(names.size());
    l->listType = a0;
    char *at = reinterpret_cast<char *>(l) + 8;
    for (const std::string &n : names) {
      // Each name goes into its own width-byte slot, and the slots follow one another.
      text_out(at, width, n);
      at += width;
    }
    *a1 = l;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetUplinkLinkState(char const *a0, char const *a1,
                                                        int *a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, u;
    if (!two_keys(a0, a1, &s, &u) || !a2) return kBadParam;
    HYP_ReturnStatus st;
    Uplink *up = store().uplink(s, u, &st);
    if (!up) return st;
    *a2 = up->admin_state;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetUplinkLACPLinkState(char const *a0, char const *a1,
                                                            int *a2) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string s, u;
    if (!two_keys(a0, a1, &s, &u) || !a2) return kBadParam;
    HYP_ReturnStatus st;
    Uplink *up = store().uplink(s, u, &st);
    if (!up) return st;
    *a2 = store().lacp_state(*store().find(s), *up);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetMcastFilterMode(char const *a0, int *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = switch_named(a0, &st);
    if (!a1) return kBadParam;
    if (!s) return st;
    *a1 = s->mcast_mode;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetUplinks(char const *a0, VSUplinks **a1) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = switch_named(a0, &st);
    if (!a1) return kBadParam;
    if (!s) return st;
    // Uplinks are listed in uplink_order after an 8-byte header: 2 uplinks take 8 + 2 *
    // sizeof(VSUplinks_entries) bytes.
    size_t n = s->uplink_order.size();
    VSUplinks *t = new_table<VSUplinks>(8 + sizeof(VSUplinks_entries) * n);
    if (!t) return kNoMemory;
    t->totalEntries = t->numEntries = static_cast<hyp_uint32>(n);
    char *at = reinterpret_cast<char *>(t) + 8;
    for (const std::string &name : s->uplink_order) {
      VSUplinks_entries *e = reinterpret_cast<VSUplinks_entries *>(at);
      text_out(e->name.string, sizeof e->name.string, name);
      // at() needs every name in uplink_order to have an entry in uplinks; a missing one throws
      // std::out_of_range.
      e->portID = s->uplinks.at(name).port_id;
      at += sizeof(VSUplinks_entries);
    }
    *a1 = t;
    return kOk;
  });
}

// Each LAG's status, then its uplinks' names; bit i of the link-up bitmap
// is the link of its uplink i.
extern "C" HYP_ReturnStatus sim_VSHYP_GetLAGTable(char const *a0, VSLAGTable **a1) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = switch_named(a0, &st);
    if (!a1) return kBadParam;
    if (!s) return st;
    // A 4-byte count, then for each LAG its status record followed by one hyp_Name per uplink:
    // LAGs with 2 and 3 uplinks take 4 + 2 * sizeof(VSLAGStatus) + 5 * sizeof(hyp_Name).
    size_t bytes = 4;
    for (const Lag &lag : s->lags) bytes += sizeof(VSLAGStatus) + sizeof(hyp_Name) * lag.uplinks.size();
    VSLAGTable *t = new_table<VSLAGTable>(bytes);
    if (!t) return kNoMemory;
    t->numLAGs = static_cast<hyp_uint32>(s->lags.size());
    // The write pass advances by the same per-LAG amount as the sizing pass, so each record lands
    // inside the allocated bytes.
    char *at = reinterpret_cast<char *>(t) + 4;
    for (const Lag &lag : s->lags) {
      VSLAGStatus *r = reinterpret_cast<VSLAGStatus *>(at);
      r->state = lag.state;
      r->id = lag.id;
      text_out(r->name, sizeof r->name, lag.name);
      r->numUplinks = static_cast<hyp_uint32>(lag.uplinks.size());
      hyp_uint64 bitmap = 0;
      // This LAG's uplink names sit directly after its status record.
      hyp_Name *names = reinterpret_cast<hyp_Name *>(at + sizeof(VSLAGStatus));
      for (size_t i = 0; i < lag.uplinks.size(); ++i) {
        text_out(names[i].string, sizeof names[i].string, lag.uplinks[i]);
        // Only the first 64 uplinks can get a bit; any nonzero admin state counts as up, so
        // uplinks 0 and 2 up give 0b101 = 5.
        if (i < 64 && s->uplinks.at(lag.uplinks[i]).admin_state) bitmap |= 1ull << i;
      }
      r->uplinkLinkupBitmap = bitmap;
      at += sizeof(VSLAGStatus) + sizeof(hyp_Name) * lag.uplinks.size();
    }
    *a1 = t;
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetLSTeamingPolicyTable(char *a0, LSTeamTable **a1) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = switch_named(a0, &st);
    if (!a1) return kBadParam;
    if (!s) return st;
    // A switch without teaming policies is kNotFound; a false return from ls_table_out is reported
    // as kNoMemory.
    if (!s->ls_teams) return kNotFound;
    return ls_table_out(*s->ls_teams, a1) ? kOk : kNoMemory;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetMACTable(char const *a0, uint8_t a1, VSMACTable **a2) {
  return mac_table(a0, nullptr, a1, SwitchStore::MacScope::kSwitch, a2);
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetTeamMACTable(char const *a0, uint8_t a1,
                                                     VSMACTable **a2) {
  return mac_table(a0, nullptr, a1, SwitchStore::MacScope::kTeam, a2);
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetPortMACTable(char const *a0, char const *a1,
                                                     uint8_t a2, VSMACTable **a3) {
  // Refused here because mac_table treats a null port as no port, as the switch and team scopes
  // need.
  if (!a1) return kBadParam;
  return mac_table(a0, a1, a2, SwitchStore::MacScope::kPort, a3);
}

// The host joins no multicast groups: a known port's filter table is empty.
extern "C" HYP_ReturnStatus sim_VSHYP_GetMcastFilters(char const *a0, hyp_SwitchPortID a1,
                                                     VSMcastFilterMode, VSMcastFilters **a3) {
  return answer([&]() -> HYP_ReturnStatus {
    if (!a3) return kBadParam;
    // port_on_switch's checks come first; the filter mode argument plays no part in the answer.
    HYP_ReturnStatus st = port_on_switch(a0, a1);
    if (st != kOk) return st;
    *a3 = new_table<VSMcastFilters>(sizeof(VSMcastFilters));
    return *a3 ? kOk : kNoMemory;
  });
}

// The bytes name the group asked about; a group the host never saw has no
// sources and no counts.
extern "C" HYP_ReturnStatus sim_VSHYP_GetMcastFilterStats(char const *a0, hyp_SwitchPortID a1,
                                                         VSMcastFilterMode, void *a3,
                                                         VSMcastFilterStats **a4) {
  return answer([&]() -> HYP_ReturnStatus {
    // The group bytes must be non-null but are not read; every known port gets the same answer.
    if (!a3 || !a4) return kBadParam;
    HYP_ReturnStatus st = port_on_switch(a0, a1);
    if (st != kOk) return st;
    *a4 = new_table<VSMcastFilterStats>(sizeof(VSMcastFilterStats));
    return *a4 ? kOk : kNoMemory;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetUplinkDVPortID(char const *a0, char *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    std::string u;
    if (!key_of(a0, &u) || !a1) return kBadParam;
    // The uplink is searched for by name alone across the store, not within a named switch.
    Uplink *up = store().uplink_anywhere(u);
    if (!up) return kNotFound;
    // text_out is given 48 bytes of room in the caller's buffer.
    text_out(a1, 48, up->dvport);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_VSHYP_GetPortLSTeamingPolicyName(hyp_SwitchPortID a0, char *a1) {
  return answer([&]() -> HYP_ReturnStatus {
    if (!a1) return kBadParam;
    Port *p = store().port_by_id(a0);
    // An unknown port and a port with no policy name both give kNotFound.
    if (!p || !p->ls_policy) return kNotFound;
    // The policy name is written with 136 bytes of room in the caller's buffer.
    text_out(a1, 136, *p->ls_policy);
    return kOk;
  });
}

// Only a table the switch families handed out, and only once.
extern "C" void sim_VSHYP_FreeMemory(void *a0) { dpsim::switch_tables().take_back(a0); }
