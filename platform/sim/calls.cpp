// The call log: one list of calls per library function, each call holding
// its arguments as the library received them.
#include "calls.h"

#include <stdint.h>
#include <string.h>

#include <memory>

namespace dpsim {
namespace {

using Log = std::vector<FnLog>;

// Made on first use and never destroyed: stubs may still run while the
// process shuts down. A stub appends its arguments to its function's log,
// which stays in place (the table of logs never grows).
Log *the_log() noexcept {
  static Log *log = []() noexcept -> Log * {
    try {
      return new Log(static_cast<size_t>(fn_count));
    } catch (...) {
      return nullptr;
    }
  }();
  return log;
}

// The copies of the texts logged, in chunks that never move: a text stays
// where it was copied until the log is cleared.
class Texts {
 public:
  const char *copy(const char *s, size_t n) {
    if (n == 0) return nullptr;
    if (chunks_.empty() || room_ < n) {
      size_t size = n > kChunk ? n : kChunk;
      chunks_.emplace_back(new char[size]);
      at_ = chunks_.back().get();
      room_ = size;
    }
    char *out = at_;
    memcpy(out, s, n);
    at_ += n;
    room_ -= n;
    return out;
  }
  void clear() {
    chunks_.clear();
    room_ = 0;
  }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char *at_ = nullptr;
  size_t room_ = 0;
};

Texts &texts() {
  static Texts *t = new Texts();  // never destroyed, as the log
  return *t;
}

// Out of memory only loses the argument: a stub must never fail for logging.
void append(Call *c, ArgKind kind, uint64_t bits, const char *s, size_t n) {
  if (c == nullptr) return;
  try {
    const char *copy = s ? texts().copy(s, n) : nullptr;
    reinterpret_cast<FnLog *>(c)->args.push_back(Arg{kind, static_cast<uint32_t>(n), bits, copy});
  } catch (...) {
  }
}

}  // namespace

Call *log_begin(int fn) {
  Log *log = the_log();
  if (log == nullptr || fn < 0 || fn >= fn_count) return nullptr;
  try {
    FnLog &f = (*log)[static_cast<size_t>(fn)];
    f.starts.push_back(f.args.size());
    return reinterpret_cast<Call *>(&f);
  } catch (...) {
    return nullptr;
  }
}

void log_int(Call *c, int64_t v) {
  append(c, ARG_INT, static_cast<uint64_t>(v), nullptr, 0);
}

void log_uint(Call *c, uint64_t v) { append(c, ARG_UINT, v, nullptr, 0); }

// The text is copied now: the caller's buffer is only borrowed for the call.
void log_str(Call *c, const char *s) {
  if (s == nullptr)
    append(c, ARG_NONE, 0, nullptr, 0);
  else
    append(c, ARG_BYTES, 0, s, strlen(s));
}

void log_chars(Call *c, const char *s, size_t n) {
  append(c, s ? ARG_BYTES : ARG_NONE, 0, s, n);
}

void log_addr(Call *c, const void *p) {
  append(c, ARG_ADDR, reinterpret_cast<uintptr_t>(p), nullptr, 0);
}

const FnLog *calls_of(int fn) {
  Log *log = the_log();
  if (log == nullptr || fn < 0 || fn >= fn_count) return nullptr;
  return &(*log)[static_cast<size_t>(fn)];
}

void clear_calls() {
  if (Log *log = the_log())
    for (FnLog &calls : *log) {
      calls.args.clear();
      calls.starts.clear();
    }
  texts().clear();
}

}  // namespace dpsim
