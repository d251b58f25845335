// Snapshots of the distributed switch store and loading them (the state
// gets, DVSHYP_StateInit, DVSState_ConfigDeserialize), and giving back what
// the kernel-side store handed out (DVSHYP_DataFree). The serialised form is
// in docs/simulated-dvs-store.md.
#include "dpsim_impl.h"
#include "dvs_codec.h"

using namespace dpsim;

namespace {

HYP_ReturnStatus state_out(bool persistent, void **out, int *len) {
  if (!out || !len) return kBadParam;
  return answer([&] { return hand_out(state_blob(persistent, 0), out, len); });
}

HYP_ReturnStatus port_state_out(const char *alias, const char *dvport, bool persistent,
                                FABVersion version, void **out, int *len) {
  std::string p;
  if (!alias || !key_of(dvport, &p) || !out || !len) return kBadParam;
  return on_dvs(alias, [&](Switch &s) -> HYP_ReturnStatus {
    const Port *port = find_in(s.ports, p);
    return port ? hand_out(port_blob(*port, persistent, version), out, len) : kNotFound;
  });
}

// Loading reads the caller's bytes up to the length the blob itself gives,
// at most len: a blob that does not start as one is not read further.
HYP_ReturnStatus load(const void *data, int len) {
  if (!data || len < 0) return kBadParam;
  return answer([&] { return apply_state(data, static_cast<size_t>(len)); });
}

}  // namespace

extern "C" HYP_ReturnStatus sim_DVSHYP_StateGet(void **a0, int *a1) {
  return state_out(false, a0, a1);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_PersistentStateGet(void **a0, int *a1) {
  return state_out(true, a0, a1);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_PortStateGet(char const *a0, char const *a1, void **a2,
                                                   int *a3) {
  return port_state_out(a0, a1, false, 0, a2, a3);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_PersistentPortStateGet(char const *a0, char const *a1,
                                                             FABVersion a2, void **a3,
                                                             int *a4) {
  return port_state_out(a0, a1, true, a2, a3, a4);
}

extern "C" HYP_ReturnStatus sim_DVSHYP_StateInit(void *a0, int a1) { return load(a0, a1); }

extern "C" HYP_ReturnStatus sim_DVSState_ConfigDeserialize(void *a0, int a1) {
  return load(a0, a1);
}

extern "C" void sim_DVSHYP_DataFree(void *a0) { dvs_memory().give_back(a0); }
