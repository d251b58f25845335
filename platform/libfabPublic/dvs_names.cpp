// Name translation between a switch's alias, its portset name and its DVS
// id, and the port check: decode, look up in the switch store, write the
// answer into the caller's fixed buffer. docs/simulated-dvs-store.md says
// what each one does.
#include "dpsim_impl.h"
#include "dvs_codec.h"

using namespace dpsim;

namespace {

// The DVS id of the switch of this alias into a 64-byte buffer; `any`: also
// for a switch without one (of another type), which gets an empty text.
HYP_ReturnStatus switch_id(const char *alias, char *out, bool any) {
  if (!out) return kBadParam;
  return on_dvs(alias, [&](Switch &s) -> HYP_ReturnStatus {
    if (s.dvs_id.empty() && !any) return kNotFound;
    text_out(out, 64, s.dvs_id);
    return kOk;
  });
}

}  // namespace

extern "C" HYP_ReturnStatus sim_DVSAliasToSwitchId(char const *a0, char a1[64]) {
  return switch_id(a0, a1, false);
}

extern "C" HYP_ReturnStatus sim_DVSAliasToSwitchIdAllTypes(char const *a0, char a1[64]) {
  return switch_id(a0, a1, true);
}

extern "C" HYP_ReturnStatus sim_DVSPortsetNameToAlias(char const *a0, char a1[128]) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = switch_named(a0, &st);
    if (!a1) return kBadParam;
    if (!s) return st;
    if (s->alias.empty()) return kNotFound;
    text_out(a1, 128, s->alias);
    return kOk;
  });
}

extern "C" HYP_ReturnStatus sim_DVSAliasToPortsetName(char const *a0, char a1[128]) {
  if (!a1) return kBadParam;
  return on_dvs(a0, [&](Switch &s) -> HYP_ReturnStatus {
    text_out(a1, 128, s.name);
    return kOk;
  });
}

extern "C" char sim_DVPortExist(char const *a0, char const *a1) {
  std::string p;
  if (!key_of(a1, &p)) return 0;
  HYP_ReturnStatus found = on_dvs(a0, [&](Switch &s) {
    return s.ports.count(p) ? kOk : kNotFound;
  });
  return found == kOk ? 1 : 0;
}
