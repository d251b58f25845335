// The call log's records, read by the control API. Stubs only append to the
// log through sim.h; nothing here is on their path.
#ifndef DPSIM_CALLS_H
#define DPSIM_CALLS_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "sim.h"

namespace dpsim {

// How one argument was logged; dpsim turns each kind into its Python form.
enum ArgKind : uint32_t {
  ARG_INT = 0,    // signed integer: bits hold the value
  ARG_UINT = 1,   // unsigned integer: bits hold the value
  ARG_BYTES = 2,  // text or char array: bits hold where the copy is
  ARG_NONE = 3,   // null text
  ARG_ADDR = 4,   // any other pointer: bits hold the address
};

// Sixteen bytes: a busy function's log is millions of these.
struct Arg {
  uint64_t bits;
  uint32_t len;  // bytes: how many
  ArgKind kind;
  long long value() const { return kind == ARG_BYTES ? 0 : static_cast<long long>(bits); }
  const char *bytes() const {
    return kind == ARG_BYTES ? reinterpret_cast<const char *>(bits) : nullptr;
  }
};

// One function's calls. Every call of a function logs the same number of
// arguments, so a call is a row of that many in a chunk; chunks never move
// and grow geometrically, so appending copies nothing that is logged. A call
// that repeats the one before it (a script polling a getter) adds to that
// call's row instead of taking one, and a text that the call before had in
// the same place shares its copy.
class FnLog {
 public:
  size_t count() const { return count_; }
  size_t argc() const { return argc_; }
  const Arg &arg(size_t i, size_t j) const;

  // Makes room for the next call; false when it cannot (no memory, or a
  // count of arguments that differs from the function's first call).
  bool begin_call(uint32_t argc);
  // The next argument of the call begun last; null once the row is full.
  Arg *next_arg() { return next_ < row_end_ ? next_++ : nullptr; }
  // The argument in the same place of the call before a's, or null.
  const Arg *before(const Arg *a) const { return prev_ ? prev_ + (a - row_) : nullptr; }
  void clear();

 private:
  struct Free {
    void operator()(void *p) const;
  };
  struct Chunk {
    std::unique_ptr<Arg[], Free> args;
    std::unique_ptr<uint32_t[], Free> firsts;  // a row's first call in the chunk
    size_t first;     // the chunk's first call
    size_t capacity;  // rows
    size_t rows;      // rows used
    uint32_t calls;   // calls held: the last row's run ends here
  };
  bool add_chunk();

  std::vector<Chunk> chunks_;
  size_t count_ = 0;
  uint32_t argc_ = 0;
  Arg *row_ = nullptr;   // the call begun last
  Arg *prev_ = nullptr;  // the row before it in its chunk, or null
  Arg *next_ = nullptr;
  Arg *row_end_ = nullptr;
};

// The calls of fn, oldest first; null for an unknown fn or no log at all.
const FnLog *calls_of(int fn);
void clear_calls();

}  // namespace dpsim

#endif
