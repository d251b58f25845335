// The controls that arrange the diagnostic families' datapath state:
// counters and sessions that no library call sets.
#include <string.h>

#include <string>

#include "control.h"
#include "ipfix.h"

namespace {

// Copies size bytes into one record of type R; false unless size fits it.
template <class R>
bool record_from(const char *data, size_t size, R *out) {
  if (data == nullptr || size != sizeof(R)) return false;
  memcpy(out, data, sizeof(R));
  return true;
}

}  // namespace

extern "C" {

int dpsim_set_ipfix_stats(const char *sw, const char *port, const char *data, size_t size) {
  IpfixStats stats;
  if (sw == nullptr || !record_from(data, size, &stats)) return DPSIM_BAD_VALUE;
  dpsim::IpfixStore &store = dpsim::ipfix_store();
  try {
    if (port == nullptr)
      store.switch_stats[sw] = stats;
    else
      store.port_stats[{sw, port}] = stats;
  } catch (...) {
    return DPSIM_NO_MEMORY;
  }
  return DPSIM_OK;
}

}  // extern "C"
