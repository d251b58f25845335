// IPFIX: counters of the host's switches and ports, and the granular
// settings of a port, stored as given and handed back as a copy that
// IPFIXDVS_FreeMemory releases.
#include <string.h>

#include "answers.h"
#include "dpsim_impl.h"
#include "ipfix.h"
#include "switch_view.h"
#include "switches.h"

namespace {

using dpsim::kBadParam;
using dpsim::kNotFound;
using dpsim::kOk;

// The host could not allocate what it hands out.
constexpr HYP_ReturnStatus kNoMemory = (HYP_ReturnStatus)HYP_NO_MEMORY;
constexpr size_t kRecord = sizeof(IpfixOvlPortProp);  // the id text follows
constexpr unsigned kMaxCollectors = 8;                 // IPFIX_OVL_MAX_COLLECTOR

// The port's key, or a failure status: unknown switch or port.
HYP_ReturnStatus port_key(char const *sw, char const *port, dpsim::PortKey *key) {
  if (sw == nullptr || port == nullptr) return kBadParam;
  dpsim::PortView view;
  if (!dpsim::find_port(sw, port, &view)) return kNotFound;
  *key = {sw, port};
  return kOk;
}

}  // namespace

extern "C" HYP_ReturnStatus sim_IPFIXHYP_GetIpfixStats(char const *sw, IpfixStats *out) {
  if (sw == nullptr || out == nullptr) return kBadParam;
  if (!dpsim::switch_exists(sw)) return kNotFound;
  const IpfixStats *arranged = dpsim::find_in(dpsim::ipfix_store().switch_stats, std::string(sw));
  if (arranged)
    *out = *arranged;
  else
    memset(out, 0, sizeof *out);
  return kOk;
}

extern "C" HYP_ReturnStatus sim_IPFIXHYP_GetIpfixGranularStats(char const *sw, char const *port,
                                                               IpfixStats *out) {
  dpsim::PortKey key;
  if (out == nullptr) return kBadParam;
  HYP_ReturnStatus st = port_key(sw, port, &key);
  if (st != kOk) return st;
  const IpfixStats *arranged = dpsim::find_in(dpsim::ipfix_store().port_stats, key);
  if (arranged)
    *out = *arranged;
  else
    memset(out, 0, sizeof *out);
  return kOk;
}

extern "C" HYP_ReturnStatus sim_IPFIXDVS_SetIpfixGranular(char const *sw, char const *port,
                                                          IpfixOvlPortProp *prop) {
  dpsim::PortKey key;
  if (prop == nullptr) return kBadParam;
  HYP_ReturnStatus st = port_key(sw, port, &key);
  if (st != kOk) return st;
  if (prop->collectorCount > kMaxCollectors) return kBadParam;
  // The record says how long its observation id is, as the datapath reads it.
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(prop);
  dpsim::ipfix_store().granular[key].assign(bytes, bytes + kRecord + prop->virtualObsLen);
  return kOk;
}

extern "C" HYP_ReturnStatus sim_IPFIXDVS_GetIpfixGranular(char const *sw, char const *port,
                                                          IpfixOvlPortProp **out) {
  dpsim::PortKey key;
  if (out == nullptr) return kBadParam;
  HYP_ReturnStatus st = port_key(sw, port, &key);
  if (st != kOk) return st;
  dpsim::IpfixStore &store = dpsim::ipfix_store();
  const std::vector<unsigned char> *set = dpsim::find_in(store.granular, key);
  if (set == nullptr) return kNotFound;
  void *copy = store.handouts.give(set->size());
  if (copy == nullptr) return kNoMemory;
  memcpy(copy, set->data(), set->size());
  *out = static_cast<IpfixOvlPortProp *>(copy);
  return kOk;
}

extern "C" void sim_IPFIXDVS_FreeMemory(void *p) { dpsim::ipfix_store().handouts.take_back(p); }
