// The one simulated host of the process.
#include "host.h"

#include <new>

namespace dpsim {

// Built in static storage and never destroyed: stubs may still run while the
// process shuts down, and building it must not throw into a C caller.
Host &host() {
  alignas(Host) static unsigned char storage[sizeof(Host)];
  static Host *the_host = new (storage) Host();
  return *the_host;
}

}  // namespace dpsim
