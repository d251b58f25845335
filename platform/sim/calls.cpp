// The call log: one list of calls per library function, each call holding
// its arguments as the library received them.
#include "calls.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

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
    if (room_ < n) {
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
    at_ = nullptr;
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

// A function called once costs a few rows; one called millions of times
// gets chunks of two megabytes.
constexpr size_t kFirstCalls = 16;
constexpr size_t kMostArgs = 2 * 1024 * 1024 / sizeof(Arg);
static_assert(sizeof(Arg) == 16, "a logged argument is sixteen bytes");

// Logged texts are mostly short names: compared here, not through a call.
bool same_bytes(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool same_row(const Arg *a, const Arg *b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i].bits != b[i].bits || a[i].len != b[i].len || a[i].kind != b[i].kind) return false;
  return true;
}

// Out of memory only loses the argument: a stub must never fail for logging.
void append(Call *c, ArgKind kind, uint64_t bits, const char *s, size_t n) {
  if (c == nullptr) return;
  FnLog *f = reinterpret_cast<FnLog *>(c);
  Arg *a = f->next_arg();
  if (a == nullptr) return;
  if (s != nullptr) {
    const Arg *b = f->before(a);
    if (b != nullptr && b->kind == ARG_BYTES && b->len == n && same_bytes(b->bytes(), s, n)) {
      bits = b->bits;
    } else {
      try {
        bits = reinterpret_cast<uintptr_t>(texts().copy(s, n));
      } catch (...) {
        kind = ARG_NONE;
        n = 0;
      }
    }
  }
  *a = Arg{bits, static_cast<uint32_t>(n), kind};
}

}  // namespace

void FnLog::Free::operator()(void *p) const { free(p); }

const Arg &FnLog::arg(size_t i, size_t j) const {
  auto c = std::upper_bound(chunks_.begin(), chunks_.end(), i,
                            [](size_t i, const Chunk &c) { return i < c.first; }) - 1;
  uint32_t at = static_cast<uint32_t>(i - c->first);
  size_t row = static_cast<size_t>(
      std::upper_bound(c->firsts.get(), c->firsts.get() + c->rows, at) - c->firsts.get() - 1);
  return c->args[row * argc_ + j];
}

bool FnLog::add_chunk() {
  size_t rows = chunks_.empty() ? kFirstCalls : chunks_.back().capacity * 2;
  if (rows * argc_ > kMostArgs) rows = kMostArgs / argc_ > 0 ? kMostArgs / argc_ : 1;
  // Zeroed (for free when the pages are new): a row that a stub left short
  // never reads back as garbage.
  Arg *args = static_cast<Arg *>(calloc(rows * argc_, sizeof(Arg)));
  uint32_t *firsts = static_cast<uint32_t *>(malloc(rows * sizeof(uint32_t)));
  if (args == nullptr || firsts == nullptr) {
    free(args);
    free(firsts);
    return false;
  }
  try {
    chunks_.push_back(Chunk{std::unique_ptr<Arg[], Free>(args),
                            std::unique_ptr<uint32_t[], Free>(firsts), count_, rows, 0, 0});
  } catch (...) {
    free(args);
    free(firsts);
    return false;
  }
  return true;
}

bool FnLog::begin_call(uint32_t argc) {
  if (count_ == 0) argc_ = argc;
  if (argc != argc_) return false;
  if (argc == 0) {
    ++count_;
    return true;
  }
  Chunk *c = chunks_.empty() ? nullptr : &chunks_.back();
  // The call begun last repeats the one before: that row takes it.
  if (prev_ != nullptr && same_row(prev_, row_, argc)) --c->rows;
  prev_ = row_ = next_ = row_end_ = nullptr;  // until this call has a row
  if (c == nullptr || c->rows == c->capacity || c->calls == UINT32_MAX) {
    if (!add_chunk()) return false;
    c = &chunks_.back();
  }
  Arg *row = c->args.get() + c->rows * argc;
  prev_ = c->rows > 0 ? row - argc : nullptr;
  row_ = next_ = row;
  row_end_ = row + argc;
  c->firsts[c->rows++] = c->calls++;
  ++count_;
  return true;
}

void FnLog::clear() {
  chunks_.clear();
  count_ = 0;
  argc_ = 0;
  row_ = prev_ = next_ = row_end_ = nullptr;
}

Call *log_begin(int fn, int argc) {
  Log *log = the_log();
  if (log == nullptr || fn < 0 || fn >= fn_count || argc < 0) return nullptr;
  FnLog &f = (*log)[static_cast<size_t>(fn)];
  return f.begin_call(static_cast<uint32_t>(argc)) ? reinterpret_cast<Call *>(&f) : nullptr;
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
    for (FnLog &calls : *log) calls.clear();
  texts().clear();
}

}  // namespace dpsim
