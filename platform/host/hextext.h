// Texts in scenario lines are hex, so that tabs, newlines and zero bytes
// pass unharmed: the one codec every store's lines use.
#ifndef DPSIM_HEXTEXT_H
#define DPSIM_HEXTEXT_H

#include <stddef.h>

#include <string>

namespace dpsim {

inline std::string hex(const void *data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  const unsigned char *p = static_cast<const unsigned char *>(data);
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

inline std::string hex(const std::string &s) { return hex(s.data(), s.size()); }

// A lower-case hex digit's value; -1 for any other character.
inline int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a hex text; false when it is none.
inline bool unhex(const std::string &s, std::string *out) {
  if (s.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

}  // namespace dpsim

#endif
