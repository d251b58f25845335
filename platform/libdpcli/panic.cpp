// Panic, the one variadic library function, so its call stub is written by
// hand. The simulated host records the call and returns: a test must be able
// to reach a panic without losing the process.
#include <stdarg.h>

#include "dpsim_fns.h"
#include "platform_api.h"
#include "sim.h"

extern "C" DPSIM_API void Panic(char const *message, ...) {
  dpsim::Call *c = dpsim::log_begin(DPSIM_FN_Panic, 2);
  dpsim::log_str(c, message);
  // The module always passes exactly one extra argument, a null pointer.
  va_list ap;
  va_start(ap, message);
  void *extra = va_arg(ap, void *);
  va_end(ap);
  dpsim::log_addr(c, extra);
  // Nothing to inject: a result has nothing to replace in a void function,
  // and a raise is refused, since the module calls Panic outside the bridge.
}
