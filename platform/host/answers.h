// How the simulated host answers for what it does not have or cannot take:
// the failure statuses a datapath gives, decided here once for every family.
#ifndef DPSIM_ANSWERS_H
#define DPSIM_ANSWERS_H

#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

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

// The hash of the stores' names: a library call looks a switch or port up by
// the caller's text, without making a string of it, eight bytes at a time.
struct NameHash {
  using is_transparent = void;
  static uint64_t mix(uint64_t a, uint64_t b) {
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
  }
  size_t operator()(std::string_view s) const noexcept {
    const char *p = s.data();
    size_t n = s.size();
    uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t w;
      memcpy(&w, p, 8);
      h = mix(h ^ w, 0xbf58476d1ce4e5b9ull);
    }
    // The last bytes: two loads that may overlap, or three single bytes.
    uint64_t w = 0;
    if (n >= 4) {
      uint32_t lo, hi;
      memcpy(&lo, p, 4);
      memcpy(&hi, p + n - 4, 4);
      w = static_cast<uint64_t>(lo) << 32 | hi;
    } else if (n > 0) {
      const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
      w = static_cast<uint64_t>(u[0]) << 16 | static_cast<uint64_t>(u[n / 2]) << 8 | u[n - 1];
    }
    return static_cast<size_t>(mix(h ^ w, 0x94d049bb133111ebull));
  }
};

// A map keyed by name that a std::string, a view or a C text can look up.
template <class V>
using ByName = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

// A text argument as a key; false for a null pointer.
inline bool key_of(const char *text, std::string *out) {
  if (text == nullptr) return false;
  *out = text;
  return true;
}

}  // namespace dpsim

#endif
