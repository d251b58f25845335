// The switches of the simulated host: their ports, uplinks, settings,
// properties and tables. Other stores refer to a switch by its name (its
// portset name) and to a port by its DV port id.
//
// Plain data keyed by name and by port id, with no record layouts: the
// adapters of the switch families decode the library's records into these
// and encode them back. Every operation answers with a datapath status
// (answers.h).
#ifndef DPSIM_SWITCHES_H
#define DPSIM_SWITCHES_H

#include <stdint.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "answers.h"
#include "sim.h"

namespace dpsim {

// Whether a switch of this name exists.
DPSIM_API bool switch_exists(const std::string &name);

using Mac = std::array<uint8_t, 6>;

// The longest texts the host keeps, in characters: each must fit, with its
// terminator, in every record or list that hands it out.
constexpr size_t kSwitchNameMax = 127;   // VSList entries of 128 bytes
constexpr size_t kAliasMax = 80;         // alias lists of 81-byte entries
constexpr size_t kDvsIdMax = 63;         // VSInfo.fabID, 64 bytes
constexpr size_t kDvPortIdMax = 47;      // 48-byte DV port ids
constexpr size_t kExternalIdMax = 127;   // OpaqueDVPortData.externalId
constexpr size_t kUplinkNameMax = 31;    // hyp_Name in the uplinks table
constexpr size_t kUplinkPortNameMax = 80;  // 81-byte team and uplink rows
constexpr size_t kLsPolicyNameMax = 135;   // LSTeamPolicy.name, 136 bytes
// A count above this in a request is taken as garbage, not as a table to
// read.
constexpr uint32_t kMaxRequestEntries = 4096;

struct MacEntry {
  Mac mac{};
  uint8_t type = 0;  // VSMACAddrType, one byte
  uint32_t port_id = 0;
  int8_t aging = 0;
  uint16_t vid = 0;
  uint32_t vni = 0;
  uint32_t elapsed = 0;
};

struct TeamPolicy {
  uint32_t load_balance = 0, link_criteria = 0;
  uint8_t percent_error = 0, full_duplex = 0;
  uint16_t speed = 0;
  uint32_t flags = 0;
  uint32_t num_active = 0, num_standby = 0;
  // The first num_active + num_standby uplink port names, active first.
  std::vector<std::string> uplinks;
};

struct LsTeamPolicy {
  std::string name;
  uint32_t load_balance = 0, link_criteria = 0, flags = 0;
  uint32_t num_active = 0, num_standby = 0;
  std::vector<std::string> uplinks;
};

struct MacLearning {  // a switch's: VSPropMACLearning
  uint32_t aging_time = 0;  // 24 bits
  uint8_t reserved = 0;
  uint32_t mac_limit = 0;
};

struct PortMacLearning {
  int8_t learning = 0, flooding = 0;
  uint32_t mac_limit = 0;
  int32_t limit_policy = 0;
};

struct GlobalMacLearning {  // the host's defaults
  uint32_t aging_time = 600;     // VS_MAC_LEARNING_AGING_TIME_DEFAULT
  uint32_t mac_limit = 0x10000;  // VS_MAC_LEARNING_LIMIT_ENTRIES_DEFAULT
  int8_t learn_static = 0;       // VS_MAC_LEARNING_LEARN_STATIC_DEFAULT
  int8_t static_mac_allow = 1;   // VS_MAC_LEARNING_ALLOW_STATIC_DEFAULT
};

struct EthFilter {
  uint32_t flags = 0;
  std::vector<Mac> addrs;  // at most 32
};

struct VidRange {
  uint16_t min = 0, max = 0;
};

struct VlanPolicy {
  uint16_t vlan_id = 0;
  int32_t mode = 0;  // handed back as the getter's int
  int8_t guest_tagging = 0, pvlan = 0;
  std::vector<VidRange> ranges;
};

struct PvlanEntry {
  uint16_t primary = 0, secondary = 0;
  uint8_t type = 0;
};

// Property types, as the distributed switch store names them
// (CONFIG_PROP_TYPE, ...): bits, one or more per property. A property of a
// volatile or runtime type is not part of the persistent state.
constexpr uint32_t kVolatileProp = 4, kPolicyProp = 8, kConfigProp = 16, kRuntimeProp = 32;
constexpr uint32_t kAllPropTypes = kVolatileProp | kPolicyProp | kConfigProp | kRuntimeProp;
inline bool persistent_type(uint32_t type) {
  return (type & (kVolatileProp | kRuntimeProp)) == 0;
}

// A property value: any bytes, zero bytes included.
struct Prop {
  std::string value;
  std::string owner;  // the text that follows the value; kept as given
  int8_t flag = 0;
  bool runtime = false;  // set through the runtime host call
  uint32_t type = kConfigProp;
  // When it was first set (the store's count of creations): walks go in
  // this order. A property cleared and set again is a new one.
  uint64_t serial = 0;
};
using Props = std::unordered_map<std::string, Prop>;

// Traffic counters the statistics queries report, by the name of the
// record field they fill; a counter never arranged is zero.
using Counters = std::unordered_map<std::string, uint64_t>;

struct Port {
  std::string dvport;
  uint32_t id = 0;
  uint32_t connect_id = 0;
  bool opaque = false;
  std::string external_id;
  std::optional<PortMacLearning> mac_learning;
  std::optional<TeamPolicy> team;
  std::optional<std::string> team_override;
  std::optional<std::string> ls_policy;
  std::optional<EthFilter> eth_filter;
  std::optional<uint32_t> security;
  std::optional<VlanPolicy> vlan;
  int8_t tx_uplink_always = 0, nested_tagging = 0, sink = 0;
  std::vector<MacEntry> macs;
  Props props;
  Counters counters;
};

// Data the distributed switch store keeps with an uplink, by a number of
// the caller's choosing.
using UplinkData = std::unordered_map<uint32_t, Prop>;

struct Uplink {
  std::string name;
  std::string dvport;  // empty until the uplink ports are set with ids
  uint32_t port_id = 0;
  int32_t admin_state = 1;  // HYP_LINK_STATE_UP
  std::vector<MacEntry> macs;  // the team's MAC table
  UplinkData data;
};

struct Lag {
  std::string name;
  uint32_t id = 0;
  int32_t state = 0;
  std::vector<std::string> uplinks;  // names of uplinks of the switch
};

struct Switch {
  std::string name, alias, dvs_id;
  uint32_t max_ports = 0, mtu = 1500, version = 0, options = 0;
  int8_t flag = 0;
  bool associated = false;  // the host joined to the distributed switch
  uint64_t serial = 0;      // when it was created: walks go in this order
  ByName<Port> ports;
  // The DV port ids by numeric port id (creation order), and the opaque
  // ports by external id (one port per external id).
  std::map<uint32_t, std::string> port_order;
  ByName<std::string> by_external_id;
  // What a port list reads, in port id order, made when the ports are first
  // listed after a change (adding or removing a port, a new connection id
  // calls listed_changed()): listing a large switch then reads one array
  // instead of every port's record.
  struct ListedPort {
    std::string dvport;
    uint32_t connect_id;
  };
  DPSIM_API const std::vector<ListedPort> &listed_ports() const;
  void listed_changed() { listed_stale_ = true; }
  // Uplinks by name, and their order as added or set.
  ByName<Uplink> uplinks;
  std::vector<std::string> uplink_order;
  ByName<std::string> uplink_by_dvport;
  std::vector<Lag> lags;
  std::optional<MacLearning> mac_learning;
  std::optional<int8_t> static_mac_allow, learn_static;
  std::optional<TeamPolicy> team;
  std::optional<std::vector<LsTeamPolicy>> ls_teams;
  std::optional<std::vector<PvlanEntry>> pvlan;
  int32_t mcast_mode = 0;  // VS_MCAST_FILTER_MODE_LEGACY
  size_t sink_ports = 0;   // ports whose sink flag is set
  Props glob_props, host_props;
  Counters counters;

 private:
  mutable std::vector<ListedPort> listed_;
  mutable bool listed_stale_ = true;
};

// What a numeric port id names: a DV port or an uplink of a switch.
struct PortRef {
  std::string sw;
  std::string key;  // the DV port id, or the uplink name
  bool uplink = false;
};

// The values of VSDVS_CreateVSwitch after the three texts.
struct SwitchArgs {
  uint32_t max_ports = 0;
  int8_t flag = 0;
  uint32_t mtu = 0;  // 0: the default 1500
  uint32_t version = 0, options = 0;
};

enum class PropScope { kGlobal, kHost, kPort };

// Port-level and switch-level numbers that the host derives from its state.
struct LearningInfo {
  uint32_t learning_ports = 0, macs_learned = 0, team_macs_learned = 0;
  uint32_t ports_at_limit = 0;
};

// The switches by name, for the lookup that nearly every library call
// starts with: open addressing over a power-of-two table of hashes and
// switches (a probe is a mask and a compare, where the map's own lookup
// divides and follows nodes). Built from the store's map when first needed;
// a switch created is added, one destroyed sends it back to be built again.
// A copy or move of the store gets an index to build: the switches it
// would point at belong to the other store.
class DPSIM_API SwitchIndex {
 public:
  SwitchIndex() = default;
  SwitchIndex(const SwitchIndex &) {}
  SwitchIndex &operator=(const SwitchIndex &) {
    drop();
    return *this;
  }
  // Whether it holds exactly n switches: anything else is built again.
  bool holds(size_t n) const { return built_ && used_ == n; }
  Switch *find(std::string_view name) const;
  void add(Switch *s);
  void drop() {
    slots_.clear();
    used_ = 0;
    built_ = false;
  }
  template <class Map>
  void build(Map &switches) {
    drop();
    for (auto &kv : switches) add(&kv.second);
    built_ = true;
  }

 private:
  struct Slot {
    uint64_t hash;
    Switch *sw;  // null: empty
  };
  std::vector<Slot> slots_;
  size_t used_ = 0;
  bool built_ = false;
};

class DPSIM_API SwitchStore {
 public:
  // ---- switches
  HYP_ReturnStatus create(const std::string &name, const std::string &alias,
                          const std::string &dvs_id, const SwitchArgs &args);
  HYP_ReturnStatus destroy(const std::string &name);
  Switch *find(std::string_view name) {
    if (!index_.holds(switches_.size())) index_.build(switches_);
    return index_.find(name);
  }
  Switch *find_by_alias(const std::string &alias);
  Switch *find_by_dvs_id(const std::string &id);
  // Names, or aliases (of the switches that have one), in name order.
  std::vector<std::string> list(bool aliases) const;
  // The first switch created after the one of serial `after`, or null.
  Switch *next_created(uint64_t after);
  Switch *by_serial(uint64_t serial);
  // The count of creations so far: what a walk that starts now may visit.
  uint64_t serials() const { return next_serial_; }
  void continue_serials(uint64_t from) { next_serial_ = from; }

  // ---- ports
  HYP_ReturnStatus add_port(const std::string &sw, const std::string &dvport,
                            uint32_t connect_id, const std::string *external_id);
  HYP_ReturnStatus remove_port(const std::string &sw, const std::string &dvport);
  // The port, or null with *status saying why (unknown switch or port).
  Port *port(const std::string &sw, const std::string &dvport, HYP_ReturnStatus *status);
  const PortRef *by_port_id(uint32_t id) const { return find_in(by_id_, id); }
  Port *port_by_id(uint32_t id);
  // Past the last numeric port id given out: what a walk that starts now
  // may visit.
  uint32_t port_ids_end() const { return kFirstPortId + next_port_; }
  // Sets a port's sink flag, keeping the switch's count of sink ports.
  HYP_ReturnStatus set_sink(const std::string &sw, const std::string &dvport, int8_t on);

  // ---- uplinks
  HYP_ReturnStatus add_uplink(const std::string &sw, const std::string &name,
                              const std::string &dvport);
  HYP_ReturnStatus remove_uplink(const std::string &sw, const std::string &name);
  HYP_ReturnStatus clear_uplinks(const std::string &sw);
  // Makes the switch's uplinks exactly these (name, DV port id) pairs, in
  // this order; uplinks kept keep their port id and link state.
  HYP_ReturnStatus set_uplinks(const std::string &sw,
                               const std::vector<std::pair<std::string, std::string>> &ups);
  Uplink *uplink(const std::string &sw, const std::string &name, HYP_ReturnStatus *status);
  // Any switch's uplink of this name (uplink names are the host's).
  Uplink *uplink_anywhere(const std::string &name);
  int32_t lacp_state(const Switch &s, const Uplink &u) const;
  // Adds a LAG to the switch, or replaces the one of the same name; its
  // members must be uplinks of the switch.
  HYP_ReturnStatus set_lag(const std::string &sw, Lag lag);

  // ---- MAC tables: the port text names a DV port or an uplink's DV port id
  bool has_mac_table(const std::string &sw, const std::string &port) {
    HYP_ReturnStatus st;
    uint32_t id;
    return mac_list(sw, port, &id, &st) != nullptr;
  }
  HYP_ReturnStatus set_mac(const std::string &sw, const std::string &port, MacEntry e);
  HYP_ReturnStatus clear_mac(const std::string &sw, const std::string &port,
                             const MacEntry *e);
  enum class MacScope { kSwitch, kTeam, kPort };
  HYP_ReturnStatus macs(const std::string &sw, const std::string *port, MacScope scope,
                        uint8_t type, std::vector<MacEntry> *out);
  LearningInfo learning_info(const Switch &s) const;
  uint32_t learned_on(const Port &p) const;

  // ---- teaming
  // The uplink a port's traffic leaves by, or HYP_NOT_FOUND.
  HYP_ReturnStatus uplink_hint(uint32_t port_id, std::string *out);

  // ---- properties
  // Whether the switch (and for port scope the port) exists: HYP_OK or
  // HYP_NOT_FOUND.
  HYP_ReturnStatus prop_owner(PropScope scope, const std::string &sw, const std::string *port) {
    HYP_ReturnStatus st;
    return props_of(scope, sw, port, &st) ? kOk : st;
  }
  HYP_ReturnStatus set_prop(PropScope scope, const std::string &sw, const std::string *port,
                            const std::string &name, Prop value);
  HYP_ReturnStatus get_prop(PropScope scope, const std::string &sw, const std::string *port,
                            const std::string &name, const Prop **out);
  HYP_ReturnStatus clear_prop(PropScope scope, const std::string &sw, const std::string *port,
                              const std::string &name);

  GlobalMacLearning global_mac;

  // The whole store as lines of tab-separated fields, texts hex-encoded so
  // that any byte survives (switches_io.cpp), and back: load_lines replaces
  // the store only when every line is good, and otherwise says why.
  std::string save_lines() const;
  bool load_lines(const std::string &text, std::string *error);

 private:
  Props *props_of(PropScope scope, const std::string &sw, const std::string *port,
                  HYP_ReturnStatus *status);
  std::vector<MacEntry> *mac_list(const std::string &sw, const std::string &port,
                                  uint32_t *port_id, HYP_ReturnStatus *status);
  uint32_t new_port_id() { return kFirstPortId + next_port_++; }
  uint64_t new_serial() { return ++next_serial_; }
  void forget_uplink(Switch &s, const std::string &name);

  static constexpr uint32_t kFirstPortId = 0x4000001;
  ByName<Switch> switches_;
  SwitchIndex index_;
  // The names and aliases in name order, side by side in one array: a list
  // reads it straight through instead of sorting or chasing nodes.
  std::vector<std::pair<std::string, std::string>> names_;
  void name_added(const std::string &name, const std::string &alias);
  void name_removed(const std::string &name);
  ByName<std::string> by_alias_, by_dvs_id_, uplink_switch_;
  std::unordered_map<uint32_t, PortRef> by_id_;
  std::map<uint64_t, std::string> by_serial_;  // switch names in creation order
  uint32_t next_port_ = 0;
  uint64_t next_serial_ = 0;  // switches and properties
};

DPSIM_API SwitchStore &switch_store();

}  // namespace dpsim

#endif
