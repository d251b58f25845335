/*
 * Keeps each switch's health-check settings and each port's VLAN/MTU results arranged by the dpsim
 * controls, and packs one port's result into a malloc'd record for a caller. new_result lays the
 * record out as two 16-bit counts followed by the ranges. It records each address in a set kept
 * apart from the store, so release_result frees only addresses it handed out, and each one at most
 * once. The extern "C" controls reach a port's result through arranged, which checks the inputs
 * and creates an empty entry on first use.
 */
#include "healthchecks.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <unordered_set>

#include "control.h"
#include "dp_records.h"
#include "stores.h"

namespace dpsim {

HealthCheckStore &healthcheck_store() { return store_instance<HealthCheckStore>(); }

namespace {

// Replaces the store with a default one. The outstanding set is a separate store instance and is
// left alone, so records still held stay releasable.
ResetHook reset_healthchecks([] { healthcheck_store() = HealthCheckStore(); });

// The results handed out and not yet given back. Not part of the host's
// state: a reset must not free what a caller still holds.
struct Outstanding {
  std::unordered_set<void *> results;
};

std::unordered_set<void *> &outstanding() { return store_instance<Outstanding>().results; }

}  // namespace

void *new_result(const PortResult &result) {
  size_t n0 = result.ranges[0].size(), n1 = result.ranges[1].size();
  // Both result records share this layout: two 16-bit counts, then ranges.
  static_assert(sizeof(HealthCheckVLANResult) == 4 && sizeof(HealthCheckMTUResult) == 4,
                "the counts head the record");
  // The record holds two counts, then 4 bytes per range: 3 ranges in list 0 and 2 in list 1 give 4
  // + 4*5 = 24 bytes.
  unsigned char *p = static_cast<unsigned char *>(malloc(4 + 4 * (n0 + n1)));
  if (p == nullptr) return nullptr;
  try {
    // The address is tracked before the record is filled, so a failed insert frees the block and
    // returns null, as an out-of-memory malloc would.
    outstanding().insert(p);
  } catch (...) {
    free(p);
    return nullptr;
  }
  // Lists built by add_range stay below 0xFFFF entries, so these casts do not truncate.
  uint16_t counts[2] = {static_cast<uint16_t>(n0), static_cast<uint16_t>(n1)};
  memcpy(p, counts, sizeof counts);
  unsigned char *at = p + 4;
  for (const auto &list : result.ranges) {
    for (const VlanRange &r : list) {
      hyp_FABPortVIDRange e{r.first, r.last};
      memcpy(at, &e, sizeof e);
      at += sizeof e;
    }
  }
  return p;
}

bool release_result(void *p) {
  // Erasing first means a pointer not made here, or one already released, never reaches free.
  if (p == nullptr || outstanding().erase(p) == 0) return false;
  free(p);
  return true;
}

}  // namespace dpsim

// ---- controls (dpsim)

namespace {

dpsim::PortResult *arranged(const char *sw, const char *port, int check) {
  if (sw == nullptr || port == nullptr || (check != dpsim::kVlanCheck && check != dpsim::kMtuCheck))
    return nullptr;
  // operator[] inserts an empty result for a new (switch, port) pair and may throw bad_alloc,
  // which both callers turn into DPSIM_NO_MEMORY.
  return &dpsim::healthcheck_store().results[check][{sw, port}];
}

}  // namespace

extern "C" {

int dpsim_health_clear_result(const char *sw, const char *port, int check) {
  dpsim::PortResult *r;
  try {
    r = arranged(sw, port, check);
  } catch (...) {
    return DPSIM_NO_MEMORY;
  }
  if (r == nullptr) return DPSIM_BAD_VALUE;
  *r = dpsim::PortResult();
  return DPSIM_OK;
}

int dpsim_health_add_range(const char *sw, const char *port, int check, int group,
                           long long first, long long last) {
  // Ranges are inclusive VLAN IDs in 0..4095 with first <= last. group picks list 0 or list 1 of
  // the result.
  if (group < 0 || group > 1 || first < 0 || first > last || last > 4095)
    return DPSIM_BAD_VALUE;
  try {
    dpsim::PortResult *r = arranged(sw, port, check);
    if (r == nullptr) return DPSIM_BAD_VALUE;
    // The record counts each list in 16 bits.
    if (r->ranges[group].size() >= 0xFFFF) return DPSIM_BAD_VALUE;
    r->ranges[group].push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(last)});
  } catch (...) {
    return DPSIM_NO_MEMORY;
  }
  return DPSIM_OK;
}

}  // extern "C"
