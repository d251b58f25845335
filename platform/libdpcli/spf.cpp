// Service-plane forwarding: plumbing DV ports of the host's switches as SPF,
// guest-side or service-side ports, their list per switch, and the counters
// of switches and plumbed ports. Everything handed out stays the library's.
#include <string.h>

#include <vector>

#include "answers.h"
#include "dp_constants.h"
#include "dpsim_impl.h"
#include "spf.h"
#include "switch_view.h"
#include "switches.h"

namespace {

// The port's text is kept as the SPF query record holds it: 18 bytes with
// the terminator.
constexpr size_t kMaxMacText = 17;

// The plumbed port of this type with this numeric id, on any switch.
bool plumbed(uint32_t type, uint32_t id) {
  for (const auto &sw : dpsim::spf_store().ports)
    for (const dpsim::SpfPort &p : sw.second)
      if (p.type == type && p.id == id) return true;
  return false;
}

template <class Stats>
Stats *counters_of(std::map<uint32_t, Stats> &all, uint32_t type, hyp_SwitchPortID id) {
  if (!plumbed(type, id)) return nullptr;
  try {
    return &all[id];  // zero until arranged
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

extern "C" HYP_ReturnStatus sim_SPFHYP_PlumbSpfPort(char *sw, char *dvport, hyp_uint32 type,
                                                    char *mac) {
  if (sw == nullptr || dvport == nullptr || mac == nullptr) return dpsim::kBadParam;
  if (type > SPF_PORT_TYPE_SVM || strlen(mac) > kMaxMacText) return dpsim::kBadParam;
  dpsim::PortView port;
  if (!dpsim::find_port(sw, dvport, &port)) return dpsim::kNotFound;
  dpsim::SpfStore &store = dpsim::spf_store();
  std::vector<dpsim::SpfPort> &ports = store.ports[sw];
  for (const dpsim::SpfPort &p : ports)
    if (p.dvport == dvport) return dpsim::kExists;
  ports.push_back({dvport, type, port.id, mac});
  // A port plumbed anew counts from zero; counters handed out stay in place.
  if (type == SPF_PORT_TYPE_GVM) store.gvm_stats[port.id] = SPF_GVMPortStats{};
  if (type == SPF_PORT_TYPE_SVM) store.svm_stats[port.id] = SPF_SVMPortStats{};
  return dpsim::kOk;
}

extern "C" HYP_ReturnStatus sim_SPFHYP_UnPlumbSpfPort(char *sw, char *dvport) {
  if (sw == nullptr || dvport == nullptr) return dpsim::kBadParam;
  std::vector<dpsim::SpfPort> *ports = dpsim::find_in(dpsim::spf_store().ports, std::string(sw));
  if (ports == nullptr) return dpsim::kNotFound;
  for (auto it = ports->begin(); it != ports->end(); ++it)
    if (it->dvport == dvport) {
      ports->erase(it);
      return dpsim::kOk;
    }
  return dpsim::kNotFound;
}

// count, then size: the list's length in bytes.
extern "C" SPF_PortList *sim_SPFHYP_GetPortsList(char *sw) {
  if (sw == nullptr || !dpsim::switch_exists(sw)) return nullptr;
  dpsim::SpfStore &store = dpsim::spf_store();
  const std::vector<dpsim::SpfPort> *ports = dpsim::find_in(store.ports, std::string(sw));
  size_t n = ports ? ports->size() : 0;
  size_t bytes = sizeof(SPF_PortList) + n * sizeof(SPF_PortListElem);
  std::vector<unsigned char> list(bytes);
  auto *head = reinterpret_cast<SPF_PortList *>(list.data());
  head->count = static_cast<hyp_uint32>(n);
  head->size = static_cast<hyp_uint32>(bytes);
  for (size_t i = 0; i < n; ++i) {
    head->ports[i].type = static_cast<SPF_PortType>((*ports)[i].type);
    head->ports[i].portID = (*ports)[i].id;
  }
  return static_cast<SPF_PortList *>(store.lists.keep(sw, list.data(), bytes));
}

extern "C" SPF_SPFPortStats *sim_SPFHYP_GetSPFPortStats(char *sw) {
  if (sw == nullptr || !dpsim::switch_exists(sw)) return nullptr;
  try {
    return &dpsim::spf_store().switch_stats[sw];
  } catch (...) {
    return nullptr;
  }
}

extern "C" SPF_GVMPortStats *sim_SPFHYP_GetGVMPortStats(hyp_SwitchPortID port) {
  return counters_of(dpsim::spf_store().gvm_stats, SPF_PORT_TYPE_GVM, port);
}

extern "C" SPF_SVMPortStats *sim_SPFHYP_GetSVMPortStats(hyp_SwitchPortID port) {
  return counters_of(dpsim::spf_store().svm_stats, SPF_PORT_TYPE_SVM, port);
}
