// What the distributed switch store's adapters share: the switch a DVS alias
// names, and data handed to the caller through a pointer and a length.
#ifndef DPSIM_DVS_CODEC_H
#define DPSIM_DVS_CODEC_H

#include <limits.h>

#include <string>

#include "dvs_blob.h"
#include "dvs_handles.h"
#include "dvs_memory.h"
#include "switch_codec.h"

namespace dpsim {

constexpr HYP_ReturnStatus kNotSupported = (HYP_ReturnStatus)HYP_NOT_SUPPORTED;

// The switch the distributed store knows by this alias, or null with *st
// saying why (a null alias: HYP_BAD_PARAM).
inline Switch *dvs_switch(const char *alias, HYP_ReturnStatus *st) {
  std::string key;
  if (!key_of(alias, &key)) {
    *st = kBadParam;
    return nullptr;
  }
  *st = kNotFound;
  return key.empty() ? nullptr : switch_store().find_by_alias(key);
}

// f(switch) runs on the switch of this alias.
template <class F>
HYP_ReturnStatus on_dvs(const char *alias, F &&f) {
  return answer([&]() -> HYP_ReturnStatus {
    HYP_ReturnStatus st;
    Switch *s = dvs_switch(alias, &st);
    return s ? f(*s) : st;
  });
}

// A copy of bytes through *out and *len; DVSHYP_DataFree gives it back.
inline HYP_ReturnStatus hand_out(const std::string &bytes, void **out, int *len) {
  if (bytes.size() > INT_MAX) return kNoMemory;
  void *p = dvs_memory().hand_out(bytes);
  if (!p) return kNoMemory;
  *out = p;
  *len = static_cast<int>(bytes.size());
  return kOk;
}

}  // namespace dpsim

#endif
