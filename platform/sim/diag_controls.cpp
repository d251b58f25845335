// The controls that arrange the diagnostic families' datapath state:
// counters and sessions that no library call sets.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "bfd.h"
#include "control.h"
#include "dp_constants.h"
#include "ipfix.h"
#include "kcp.h"
#include "spf.h"

namespace {

// Copies size bytes into one record of type R; false unless size fits it.
template <class R>
bool record_from(const char *data, size_t size, R *out) {
  // The size must equal sizeof(R) exactly, so a buffer that is one byte short or long is refused
  // rather than truncated or padded.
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
    // A null port sets the switch-wide counters; otherwise it sets the counters of that switch and
    // port pair. Either map insert may allocate and throw, which becomes DPSIM_NO_MEMORY.
    if (port == nullptr)
      store.switch_stats[sw] = stats;
    else
      store.port_stats[{sw, port}] = stats;
  } catch (...) {
    return DPSIM_NO_MEMORY;
  }
  return DPSIM_OK;
}

int dpsim_set_bfd_stats(const char *data, size_t size) {
  BFDDev_Stats stats;
  if (!record_from(data, size, &stats)) return DPSIM_BAD_VALUE;
  dpsim::bfd_store().stats = stats;
  return DPSIM_OK;
}

int dpsim_set_bfd_sessions(const char *data, size_t size) {
  constexpr size_t kSession = sizeof(BFDDev_Session);
  // A size of zero passes this check and clears every session, but data must still be non-null.
  if (data == nullptr || size % kSession != 0) return DPSIM_BAD_VALUE;
  try {
    std::vector<BFDDev_Session> sessions(size / kSession);
    // The copy is skipped for zero bytes, since data() of an empty vector may be null.
    if (size) memcpy(sessions.data(), data, size);
    // The swap replaces the whole session list at once, and the old list is freed when the local
    // vector goes out of scope.
    dpsim::bfd_store().sessions.swap(sessions);
  } catch (...) {
    return DPSIM_NO_MEMORY;
  }
  return DPSIM_OK;
}

int dpsim_set_spf_stats(const char *sw, const char *data, size_t size) {
  SPF_SPFPortStats stats;
  if (sw == nullptr || !record_from(data, size, &stats)) return DPSIM_BAD_VALUE;
  try {
    dpsim::spf_store().switch_stats[sw] = stats;
  } catch (...) {
    return DPSIM_NO_MEMORY;
  }
  return DPSIM_OK;
}

int dpsim_set_spf_port_stats(int type, long long port, const char *data, size_t size) {
  // This range check keeps the uint32_t casts below lossless; for example, 4294967296 is refused
  // here instead of wrapping to 0.
  if (port < 0 || port > UINT32_MAX) return DPSIM_BAD_VALUE;
  dpsim::SpfStore &store = dpsim::spf_store();
  try {
    if (type == SPF_PORT_TYPE_GVM) {
      SPF_GVMPortStats stats;
      if (!record_from(data, size, &stats)) return DPSIM_BAD_VALUE;
      store.gvm_stats[static_cast<uint32_t>(port)] = stats;
      return DPSIM_OK;
    }
    if (type == SPF_PORT_TYPE_SVM) {
      SPF_SVMPortStats stats;
      if (!record_from(data, size, &stats)) return DPSIM_BAD_VALUE;
      store.svm_stats[static_cast<uint32_t>(port)] = stats;
      return DPSIM_OK;
    }
  } catch (...) {
    return DPSIM_NO_MEMORY;
  }
  // This is reached only when type is neither GVM nor SVM.
  return DPSIM_BAD_VALUE;
}

int dpsim_set_kcp_status(int out_of_sync, int activated, int full_sync_done) {
  // Every flag is checked before any is written, so a call with activated=2 changes no flag.
  for (int flag : {out_of_sync, activated, full_sync_done})
    if (flag != 0 && flag != 1) return DPSIM_BAD_VALUE;
  // In place: a status handed out before shows the new flags.
  KCP_Status &status = dpsim::kcp_store().status;
  status.cpOutOfSync = static_cast<hyp_Bool>(out_of_sync);
  status.cpIsActivated = static_cast<hyp_Bool>(activated);
  status.cpFullSyncDone = static_cast<hyp_Bool>(full_sync_done);
  return DPSIM_OK;
}

}  // extern "C"
