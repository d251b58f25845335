// Mirror sessions, per switch (by its name) and per session (by its id):
// each session's settings, its destination and source entities, and its
// statistics. A switch's sessions go with the switch.
#ifndef DPSIM_MIRRORS_H
#define DPSIM_MIRRORS_H

#include <stdint.h>

#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "answers.h"

namespace dpsim {

// A source or destination: its type and the 48 bytes of its value, whose
// form the type gives (a port id text, an uplink name, a VLAN id, an IP
// address, a port number, a MAC address), as the entity record holds them.
struct MirrorEntity {
  int32_t type = 0;
  std::array<uint8_t, 48> value{};
};

// Zero unless arranged.
struct MirrorStats {
  uint64_t mirrorPktCnt = 0, mirrorPktFailCnt = 0, mirroredPkts = 0, discardedPkts = 0,
           failedPkts = 0;
};

struct MirrorSession {
  uint64_t order = 0;  // when it was appended: sessions are handed out in this order
  std::string dname;   // at most 81 bytes
  int32_t type = 0;
  uint32_t snapLen = 0, flags = 0;
  uint16_t encapVlan = 0, wildIn = 0, wildOut = 0;
  uint32_t samplingRate = 0, greKey = 0;
  int32_t uplinkFilter = 0;
  int8_t stack = 0;
  int32_t encapType = 0;
  uint16_t erspanID = 0;
  uint8_t erspanCOS = 0, erspanGra = 0;
  std::vector<MirrorEntity> destinations, sources_in, sources_out;
  MirrorStats stats;
};

struct SwitchMirrors {
  int32_t version = 0;     // of the table appended last; 0 when none or cleared
  uint64_t appended = 0;   // sessions appended so far: the next one's order
  std::unordered_map<std::string, MirrorSession> sessions;  // by session id
};

struct MirrorStore {
  std::unordered_map<std::string, SwitchMirrors> switches;  // by switch name
};

MirrorStore &mirror_store();

// The sessions of a switch, null when no such switch exists (what was kept
// for a switch of that name before is forgotten then).
SwitchMirrors *switch_mirrors(const std::string &name);

// The sessions of a switch in the order they were appended.
std::vector<std::pair<const std::string *, const MirrorSession *>> sessions_in_order(
    const SwitchMirrors &m);

// Appends sessions (id, session) to a switch, all or none: HYP_NOT_FOUND
// for an unknown switch, HYP_EXISTS when an id is taken or given twice.
// May throw std::bad_alloc, changing nothing.
HYP_ReturnStatus append_sessions(const std::string &name, int32_t version,
                                 std::vector<std::pair<std::string, MirrorSession>> sessions);
HYP_ReturnStatus remove_session(const std::string &name, const std::string &id);
HYP_ReturnStatus clear_sessions(const std::string &name);

}  // namespace dpsim

#endif
