// The scenario lines every store writes and reads: fields separated by
// tabs, texts in hex so that tabs, newlines and zero bytes pass unharmed.
#ifndef DPSIM_LINES_H
#define DPSIM_LINES_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The keys of a map, sorted: stores write their lines in a fixed order.
template <class Map>
std::vector<typename Map::key_type> sorted_keys(const Map &m) {
  std::vector<typename Map::key_type> keys;
  for (const auto &kv : m) keys.push_back(kv.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The fields of one line.
inline std::vector<std::string> split_tabs(const std::string &line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

// Reads the fields of one line, each checked as it is taken.
class Fields {
 public:
  explicit Fields(const std::string &line) : parts_(split_tabs(line)) {}
  size_t size() const { return parts_.size(); }
  bool has(size_t n) const { return parts_.size() == n; }
  const std::string &operator[](size_t i) const { return parts_[i]; }
  // Any bytes.
  bool text(size_t i, std::string *out) const {
    return i < parts_.size() && unhex(parts_[i], out);
  }
  // A text of C strings: no zero byte, at most `limit` bytes.
  bool text(size_t i, size_t limit, std::string *out) const {
    if (i >= parts_.size() || parts_[i].size() % 2) return false;
    const std::string &s = parts_[i];
    out->clear();
    for (size_t k = 0; k < s.size(); k += 2) {
      int hi = nibble(s[k]), lo = nibble(s[k + 1]);
      if (hi < 0 || lo < 0 || (hi | lo) == 0) return false;
      *out += static_cast<char>(hi << 4 | lo);
    }
    return out->size() <= limit;
  }
  // Exactly n bytes, zero bytes allowed.
  bool bytes(size_t i, size_t n, unsigned char *out) const {
    if (i >= parts_.size() || parts_[i].size() != 2 * n) return false;
    for (size_t k = 0; k < n; ++k) {
      int hi = nibble(parts_[i][2 * k]), lo = nibble(parts_[i][2 * k + 1]);
      if (hi < 0 || lo < 0) return false;
      out[k] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return true;
  }
  template <class T>
  bool num(size_t i, long long lo, long long hi, T *out) const {
    if (i >= parts_.size() || parts_[i].empty()) return false;
    char *end;
    errno = 0;
    long long v = strtoll(parts_[i].c_str(), &end, 10);
    if (*end || errno || v < lo || v > hi) return false;
    *out = static_cast<T>(v);
    return true;
  }
  // Decimal digits only: no sign, no space.
  bool u64(size_t i, uint64_t *out) const {
    if (i >= parts_.size() || parts_[i].empty() || parts_[i][0] < '0' || parts_[i][0] > '9')
      return false;
    char *end;
    errno = 0;
    unsigned long long v = strtoull(parts_[i].c_str(), &end, 10);
    if (*end || errno) return false;
    *out = v;
    return true;
  }

 private:
  std::vector<std::string> parts_;
};

}  // namespace dpsim

#endif
