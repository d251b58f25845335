// Handles of the distributed switch store's in-process view, and its walks.
//
// The in-process view is the switch store itself: a handle names a switch
// (by alias), a port or a property (a data item) of it. A handle is a number
// shaped like an address that points at nothing the caller could read: the
// store looks it up on every use, and a handle whose switch, port or
// property went names nothing from then on (its functions answer null or 0).
// One handle per switch, port and property; numbers are never given out
// twice in a process, not even after dpsim.reset(), which forgets them all.
//
// Texts the store hands out for a handle live in its entry, so they stay
// valid until the handle is forgotten, or (an item's data) until the next
// change of the property is seen.
#ifndef DPSIM_DVS_HANDLES_H
#define DPSIM_DVS_HANDLES_H

#include <stdint.h>

#include <string>
#include <unordered_map>

#include "answers.h"
#include "sim.h"
#include "switches.h"

namespace dpsim {

class DPSIM_API DvsHandles {
 public:
  enum class Kind : uint8_t { kSwitch, kPort, kItem };
  struct Entry {
    Kind kind = Kind::kSwitch;
    std::string sw;  // the switch's name
    uint64_t sw_serial = 0;
    std::string dvs_id;      // a switch's DVS id
    std::string port;        // a port's DV port id (ports, port items)
    uint32_t port_id = 0;
    std::string port_alias;  // a port's external id
    PropScope scope = PropScope::kGlobal;
    std::string prop;  // an item's property name
    uint64_t prop_serial = 0;
    std::string value;  // an item's data as last handed out
  };

  // The handle of each; null only when memory ran out.
  void *of_switch(const Switch &s) noexcept;
  void *of_port(const Switch &s, const Port &p) noexcept;
  void *of_item(const Switch &s, PropScope scope, const Port *p, const std::string &name,
                const Prop &prop) noexcept;

  // The entry of a handle of this kind whose switch (port, property) is
  // there now, with what it names; null otherwise.
  Entry *live(void *h, Kind kind, Switch **sw = nullptr, Port **port = nullptr,
              const Prop **prop = nullptr);

  // Every handle handed out so far names nothing from now on.
  void forget() { *this = DvsHandles(); }

 private:
  void *add(uint64_t key, std::unordered_map<uint64_t, uintptr_t> &by, Entry e);

  std::unordered_map<uintptr_t, Entry> entries_;
  // Handles by the switch's serial, the port's numeric id and the
  // property's serial: each numbers one thing while the host lives.
  std::unordered_map<uint64_t, uintptr_t> switches_, ports_, items_;
};

DPSIM_API DvsHandles &dvs_handles();

// The properties of a switch at global or host scope, or of a port.
inline Props &props_at(Switch &s, PropScope scope, Port *p) {
  return scope == PropScope::kGlobal ? s.glob_props
       : scope == PropScope::kHost   ? s.host_props
                                     : p->props;
}

// ---- walks: the callback gets each handle and the caller's data; it
// returns non-zero to go on and 0 to stop the walk. A walk visits what was
// there when it began and is still there when its turn comes, in the order
// it was made: a callback may change the store (or leave by a long jump
// through the exception bridge) without harm. A null callback, or a handle
// that names nothing, walks nothing.
using DvsCallback = char (*)(void *, void *);
DPSIM_API void walk_switches(DvsCallback cb, void *data);
DPSIM_API void walk_ports(void *sw, DvsCallback cb, void *data);
// The properties of a switch (global or host scope) or of a port.
DPSIM_API void walk_props(void *owner, PropScope scope, DvsCallback cb, void *data);

}  // namespace dpsim

#endif
