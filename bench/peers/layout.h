// The records the peers bind: the same layouts as hyp_String, hyp_Name and
// hyp_MgmtApiSignature, so that every binding moves the same bytes.
#ifndef BENCH_LAYOUT_H
#define BENCH_LAYOUT_H

#include <stdint.h>
#include <string.h>

#include <string>

struct String {
  uint32_t bufferSize = 0, stringLength = 0;
  void *buffer = nullptr;
};

struct Name {
  char string[32] = {};
};

struct Signature {
  uint32_t version = 0;
  Name name, vendor;
  int32_t numCallbacks = 0;
  void *callbacks = nullptr;
};

static_assert(sizeof(String) == 16, "hyp_String is 16 bytes");
static_assert(sizeof(Name) == 32, "hyp_Name is 32 bytes");
static_assert(sizeof(Signature) == 80, "hyp_MgmtApiSignature is 80 bytes");

// The text up to its NUL, and a text stored with its NUL (cut to fit).
inline std::string name_text(const Name &n) {
  return std::string(n.string, strnlen(n.string, sizeof n.string));
}
inline void set_name_text(Name &n, const std::string &s) {
  size_t len = s.size() < sizeof n.string - 1 ? s.size() : sizeof n.string - 1;
  memcpy(n.string, s.data(), len);
  memset(n.string + len, 0, sizeof n.string - len);
}

#endif
