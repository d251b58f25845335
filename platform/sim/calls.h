// The call log's records, read by the control API. Stubs only append to the
// log through sim.h; nothing here is on their path.
#ifndef DPSIM_CALLS_H
#define DPSIM_CALLS_H

#include <string>
#include <vector>

#include "sim.h"

namespace dpsim {

// How one argument was logged; dpsim turns each kind into its Python form.
enum ArgKind : int {
  ARG_INT = 0,    // signed integer: bits hold the value
  ARG_UINT = 1,   // unsigned integer: bits hold the value
  ARG_BYTES = 2,  // text or char array: bytes hold a copy
  ARG_NONE = 3,   // null text
  ARG_ADDR = 4,   // any other pointer: bits hold the address
};

struct Arg {
  ArgKind kind;
  uint32_t len;       // bytes: how many
  uint64_t bits;
  const char *bytes;  // bytes: a copy in the log's own store of texts
};

// One function's calls: the arguments of all of them in one run (no
// allocation per call), and where each call's arguments begin. A stub's
// Call * is its function's log.
struct FnLog {
  std::vector<Arg> args;
  std::vector<size_t> starts;
  size_t count() const { return starts.size(); }
  size_t argc(size_t i) const {
    return (i + 1 < starts.size() ? starts[i + 1] : args.size()) - starts[i];
  }
  const Arg &arg(size_t i, size_t j) const { return args[starts[i] + j]; }
};

// The calls of fn, oldest first; null for an unknown fn or no log at all.
const FnLog *calls_of(int fn);
void clear_calls();

}  // namespace dpsim

#endif
