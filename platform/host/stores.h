// The simulated host's state lives in stores, one per subsystem (switches,
// mirror sessions, runtime options, BFD, ...). A store has no C ABI, holds
// plain data keyed by name or id, refers to other stores only by key, and
// registers its own reset; dpsim.reset() empties them all.
#ifndef DPSIM_STORES_H
#define DPSIM_STORES_H

#include <new>

#include "sim.h"

namespace dpsim {

// A store's reset, registered once when the library loads:
//   static ResetHook hook([] { the_store() = Store(); });
struct ResetHook {
  explicit ResetHook(void (*reset)());
};

// Resets every registered store.
DPSIM_API void reset_stores();

// One instance of T for the process, built on first use in static storage
// and never destroyed: stubs may run while the process shuts down.
template <class T>
T &store_instance() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T *instance = new (storage) T();
  return *instance;
}

}  // namespace dpsim

#endif
