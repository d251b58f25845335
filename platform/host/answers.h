// How the simulated host answers for what it does not have or cannot take:
// the failure statuses a datapath gives, decided here once for every family.
#ifndef DPSIM_ANSWERS_H
#define DPSIM_ANSWERS_H

#include <string>

#include "dp_constants.h"
#include "platform_api.h"

namespace dpsim {

// Unknown switch, port, uplink, property, session: HYP_NOT_FOUND.
constexpr HYP_ReturnStatus kNotFound = (HYP_ReturnStatus)HYP_NOT_FOUND;
// Creating what exists already: HYP_EXISTS.
constexpr HYP_ReturnStatus kExists = (HYP_ReturnStatus)HYP_EXISTS;
// A null argument where a value is needed, or a value out of range.
constexpr HYP_ReturnStatus kBadParam = (HYP_ReturnStatus)HYP_BAD_PARAM;
constexpr HYP_ReturnStatus kOk = (HYP_ReturnStatus)HYP_OK;

// The entry of key in map, or null.
template <class Map, class Key>
auto *find_in(Map &map, const Key &key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// A text argument as a key; false for a null pointer.
inline bool key_of(const char *text, std::string *out) {
  if (text == nullptr) return false;
  *out = text;
  return true;
}

}  // namespace dpsim

#endif
