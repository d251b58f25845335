// BFD: a session copied out of the engine's list, and the counters of its
// statistics record read by name.
#include <string.h>

#include "entries.h"

namespace {

// The count is the 2-byte numSessions; with capacity kUnknown only that count bounds the index, so
// with numSessions 3 index 3 is refused.
const diag::Table kSessions = {"BFDDev_Sessions___getitem__", "BFDDev_Sessions *",
                               offsetof(BFDDev_Sessions, numSessions), 2,
                               offsetof(BFDDev_Sessions, sessions), sizeof(BFDDev_Session),
                               diag::kUnknown};

// Reads the 8-byte counter at byte offset `at` of the record.
PyObject *counter(const char *fn, const BFDDev_Stats *stats, size_t room, size_t at) {
  if (!stats)
    return diag::null_reference(fn, 1, "BFDDev_Stats *");
  // The record must hold at + 8 bytes, e.g. 24 for a counter at 16; a room of kUnknown always
  // passes.
  if (!diag::fits(fn, room, at + 8))
    return nullptr;
  uint64_t v;
  // Copied out so the offset needs no alignment; the value stays in host order.
  memcpy(&v, (const char *)stats + at, sizeof v);
  return dp::FromUnsignedLongLong(v);
}

}  // namespace

// The session comes back as a copy Python owns, so it stays valid whatever the engine later does
// to its list.
PyObject *impl_BFDDev_Sessions___getitem__(BFDDev_Sessions *sessions, size_t room, int index) {
  return diag::copy_entry(kSessions, sessions, room, index, DPT_p_BFDDev_Session);
}

// Each use defines impl_BFDDev_Stats_get_NAME, whose messages name BFDDev_Stats_get_NAME.
#define BFD_COUNTER(NAME, AT)                                                   \
  PyObject *impl_BFDDev_Stats_get_##NAME(BFDDev_Stats *stats, size_t room) {    \
    return counter("BFDDev_Stats_get_" #NAME, stats, room, AT);                 \
  }

// Nested counters sum the sub-record's offset and the field's offset within it.
BFD_COUNTER(rx_drop_sancheck, offsetof(BFDDev_Stats, rxDroppedBySanCheck))
BFD_COUNTER(rx_drop_no_session, offsetof(BFDDev_Stats, rxDroppedByNoSession))
BFD_COUNTER(rx_drop_queue, offsetof(BFDDev_Stats, rxDroppedByQueue))
BFD_COUNTER(rx_drop_world, offsetof(BFDDev_Stats, rxDroppedByWorld))
BFD_COUNTER(tn_rx_processed, offsetof(BFDDev_Stats, tnBFD) + offsetof(BFDDev_Stats_tnBFD, rxProcessed))
BFD_COUNTER(tn_tx, offsetof(BFDDev_Stats, tnBFD) + offsetof(BFDDev_Stats_tnBFD, tx))
BFD_COUNTER(evpn_rx_processed,
            offsetof(BFDDev_Stats, evpnBFD) + offsetof(BFDDev_Stats_evpnBFD, rxProcessed))
BFD_COUNTER(evpn_tx, offsetof(BFDDev_Stats, evpnBFD) + offsetof(BFDDev_Stats_evpnBFD, tx))
