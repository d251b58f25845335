// The livetrace sessions of the simulated host, each made from a
// session-create message, with the count-action results and per-port data
// that scripts arrange through dpsim. The records the library hands out live
// here, at addresses that stay valid for the life of the process (a later
// call rewrites them in place).
#ifndef DPSIM_LIVETRACE_H
#define DPSIM_LIVETRACE_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "dp_records.h"

namespace dpsim {

constexpr int kLivetraceSlots = 32;         // LIVETRACE_SESSION_MAX
constexpr size_t kMaxCountEntries = 256;    // per session
constexpr size_t kCountEntrySize = 26;      // LTRIoctlCountActionResultEntry

struct CountEntry {
  unsigned char port[16] = {};  // a port ID (32 bits at 0) or a router port id
  uint16_t type = 0;
  uint64_t number = 0;
};

struct LivetraceSession {
  uint64_t id = 0;         // message bytes 0-7
  uint16_t timeout = 0;    // message bytes 40-41
  uint8_t bidir = 0;       // message byte 42
  uint8_t flags = 0;       // message byte 43, kept as given
  uint8_t slot = 0;
  uint16_t actions = 0;    // bit (type - 1) per action type present
  uint32_t port_id = 0;
  std::string switch_name, port;
  std::vector<CountEntry> counts;  // one per counter action, until arranged
  uint64_t filtered = 0;
};

struct LivetraceStore {
  std::map<uint8_t, LivetraceSession> sessions;  // by slot
  // What the library hands out.
  LTRIoctlSessionList list = {};
  alignas(8) unsigned char counts[8 + kCountEntrySize * kMaxCountEntries] = {};
  LTRIoctlPortData port_data = {};
};

LivetraceStore &livetrace_store();

// The session of this id, or null.
LivetraceSession *livetrace_session(uint64_t id);

// The numeric port id of a DV port: its decimal text, else 0 (the switch
// store owns the real numbering).
uint32_t livetrace_port_number(const std::string &port);

}  // namespace dpsim

#endif
