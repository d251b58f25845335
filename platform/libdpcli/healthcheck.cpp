// Health checks: deployment, parameters and per-port results of the teaming
// and VLAN/MTU checks, kept in the health-check store. Every function needs
// a switch that exists.
#include <string.h>

#include "answers.h"
#include "dpsim_impl.h"
#include "healthchecks.h"
#include "switches.h"

namespace {

using dpsim::kBadParam;
using dpsim::kNotFound;
using dpsim::kOk;

// The checks of an existing switch (made on first use), or null with the
// status to answer.
dpsim::SwitchChecks *checks_of(const char *sw, HYP_ReturnStatus *status) {
  std::string name;
  if (!dpsim::key_of(sw, &name)) {
    *status = kBadParam;
    return nullptr;
  }
  if (!dpsim::switch_exists(name)) {
    *status = kNotFound;
    return nullptr;
  }
  try {
    dpsim::SwitchChecks *c = &dpsim::healthcheck_store().switches[name];
    *status = kOk;
    return c;
  } catch (...) {
    *status = static_cast<HYP_ReturnStatus>(HYP_NO_MEMORY);
    return nullptr;
  }
}

HYP_ReturnStatus get_deploy(const dpsim::CheckDeploy &d, HealthCheckDeploy *out) {
  out->enabled = d.enabled;
  out->interval = d.interval;
  return kOk;
}

// A port's result of one check, made for the caller (empty when nothing
// was arranged for the port).
template <class Record>
HYP_ReturnStatus result_of(const char *sw, const char *port, dpsim::CheckKind kind,
                           Record **out) {
  if (port == nullptr || out == nullptr) return kBadParam;
  HYP_ReturnStatus st;
  if (checks_of(sw, &st) == nullptr) return st;
  void *r = nullptr;
  try {
    const auto &results = dpsim::healthcheck_store().results[kind];
    auto it = results.find({sw, port});
    r = dpsim::new_result(it == results.end() ? dpsim::PortResult() : it->second);
  } catch (...) {
  }
  if (r == nullptr) return static_cast<HYP_ReturnStatus>(HYP_NO_MEMORY);
  *out = static_cast<Record *>(r);
  return kOk;
}

}  // namespace

// A failing call writes nothing: a null output is refused before the switch
// is looked up, and an unknown switch leaves the output as it was.

extern "C" HYP_ReturnStatus sim_HealthCheck_GetTeamCheckDeploy(char const *sw,
                                                               HealthCheckDeploy *out) {
  if (out == nullptr) return kBadParam;
  HYP_ReturnStatus st;
  dpsim::SwitchChecks *c = checks_of(sw, &st);
  if (c == nullptr) return st;
  return get_deploy(c->team, out);
}

extern "C" HYP_ReturnStatus sim_HealthCheck_DeployTeamCheck(char const *sw,
                                                            HealthCheckDeploy const *d) {
  if (d == nullptr) return kBadParam;
  HYP_ReturnStatus st;
  dpsim::SwitchChecks *c = checks_of(sw, &st);
  if (c == nullptr) return st;
  c->team = {d->enabled, d->interval};
  return kOk;
}

extern "C" HYP_ReturnStatus sim_HealthCheck_GetTeamCheckParam(char const *sw, hyp_Bool *out) {
  if (out == nullptr) return kBadParam;
  HYP_ReturnStatus st;
  dpsim::SwitchChecks *c = checks_of(sw, &st);
  if (c == nullptr) return st;
  *out = c->team_param;
  return kOk;
}

extern "C" HYP_ReturnStatus sim_HealthCheck_SetTeamCheckParam(char const *sw, hyp_Bool flag) {
  HYP_ReturnStatus st;
  dpsim::SwitchChecks *c = checks_of(sw, &st);
  if (c == nullptr) return st;
  c->team_param = flag;
  return kOk;
}

extern "C" HYP_ReturnStatus sim_HealthCheck_ClearTeamCheck(char const *sw) {
  HYP_ReturnStatus st;
  dpsim::SwitchChecks *c = checks_of(sw, &st);
  if (c == nullptr) return st;
  c->team = dpsim::CheckDeploy();
  c->team_param = 0;
  return kOk;
}

extern "C" HYP_ReturnStatus sim_HealthCheck_GetVLANMTUCheckDeploy(char const *sw,
                                                                  HealthCheckDeploy *out) {
  if (out == nullptr) return kBadParam;
  HYP_ReturnStatus st;
  dpsim::SwitchChecks *c = checks_of(sw, &st);
  if (c == nullptr) return st;
  return get_deploy(c->vlan_mtu, out);
}

extern "C" HYP_ReturnStatus sim_HealthCheck_DeployVLANMTUCheck(char const *sw,
                                                               HealthCheckDeploy const *d) {
  if (d == nullptr) return kBadParam;
  HYP_ReturnStatus st;
  dpsim::SwitchChecks *c = checks_of(sw, &st);
  if (c == nullptr) return st;
  c->vlan_mtu = {d->enabled, d->interval};
  return kOk;
}

extern "C" HYP_ReturnStatus sim_HealthCheck_GetVLANMTUCheckParam(char const *sw,
                                                                 HealthCheckVLANBitmap *out) {
  if (out == nullptr) return kBadParam;
  HYP_ReturnStatus st;
  dpsim::SwitchChecks *c = checks_of(sw, &st);
  if (c == nullptr) return st;
  memcpy(out->bits, c->vlan_bitmap, sizeof c->vlan_bitmap);
  return kOk;
}

extern "C" HYP_ReturnStatus sim_HealthCheck_SetVLANMTUCheckParam(
    char const *sw, HealthCheckVLANBitmap const *bitmap) {
  if (bitmap == nullptr) return kBadParam;
  HYP_ReturnStatus st;
  dpsim::SwitchChecks *c = checks_of(sw, &st);
  if (c == nullptr) return st;
  memcpy(c->vlan_bitmap, bitmap->bits, sizeof c->vlan_bitmap);
  return kOk;
}

extern "C" HYP_ReturnStatus sim_HealthCheck_ClearVLANMTUCheck(char const *sw) {
  HYP_ReturnStatus st;
  dpsim::SwitchChecks *c = checks_of(sw, &st);
  if (c == nullptr) return st;
  c->vlan_mtu = dpsim::CheckDeploy();
  memset(c->vlan_bitmap, 0, sizeof c->vlan_bitmap);
  return kOk;
}

extern "C" HYP_ReturnStatus sim_HealthCheck_GetVLANCheckResult(char const *sw,
                                                               char const *port,
                                                               HealthCheckVLANResult **out) {
  return result_of(sw, port, dpsim::kVlanCheck, out);
}

extern "C" HYP_ReturnStatus sim_HealthCheck_GetMTUCheckResult(char const *sw, char const *port,
                                                              HealthCheckMTUResult **out) {
  return result_of(sw, port, dpsim::kMtuCheck, out);
}

// Only what the results handed out: any other address (a record of the
// caller's, a table of another family) is not this family's to free.
extern "C" void sim_HealthCheck_FreeMemory(void *p) { dpsim::release_result(p); }
