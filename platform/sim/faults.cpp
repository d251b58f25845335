// Injected faults: per library function, either a result to return instead
// of running the function, or an exception to raise through the bridge.
#include "faults.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "dpcli/bridge.h"
#include "sim.h"

// The module defines the bridge globals; the stand-in links without it and
// finds them when the module loads it.
#pragma weak exceptionType
#pragma weak exceptionMsg
#pragma weak exception_buffer

namespace dpsim {
namespace {

struct Fault {
  FaultKind kind = FAULT_NONE;
  int64_t value = 0;
  // The Python exception class; dpsim holds the reference while it is set.
  void *exc_type = nullptr;
  // Kept here so that exceptionMsg stays valid after the jump.
  std::string message;
};

using Faults = std::vector<Fault>;

// Never destroyed, like the call log.
Faults *the_faults() noexcept {
  static Faults *faults = []() noexcept -> Faults * {
    try {
      return new Faults(static_cast<size_t>(fn_count));
    } catch (...) {
      return nullptr;
    }
  }();
  return faults;
}

// Functions with a fault set: almost every call finds none and stops here.
size_t armed = 0;

Fault *slot(int fn) {
  Faults *faults = the_faults();
  if (faults == nullptr || fn < 0 || fn >= fn_count) return nullptr;
  return &(*faults)[static_cast<size_t>(fn)];
}

void set_kind(Fault &f, FaultKind kind) {
  if (f.kind == FAULT_NONE && kind != FAULT_NONE) ++armed;
  if (f.kind != FAULT_NONE && kind == FAULT_NONE) --armed;
  f.kind = kind;
}

[[noreturn]] void misuse(int fn) {
  fprintf(stderr, "dpsim: raise() for function %d, which has no raise set\n", fn);
  abort();
}

}  // namespace

int fault(int fn, int64_t *value) {
  if (armed == 0) return FAULT_NONE;
  const Fault *f = slot(fn);
  if (f == nullptr) return FAULT_NONE;
  if (f->kind == FAULT_RESULT && value != nullptr) *value = f->value;
  return f->kind;
}

void raise(int fn) {
  const Fault *f = armed ? slot(fn) : nullptr;
  if (f == nullptr || f->kind != FAULT_RAISE) misuse(fn);
  exceptionType = static_cast<struct _object *>(f->exc_type);
  exceptionMsg = f->message.c_str();
  longjmp(exception_buffer, 1);
}

bool set_result_fault(int fn, int64_t value) {
  Fault *f = slot(fn);
  if (f == nullptr) return false;
  f->value = value;
  f->exc_type = nullptr;
  f->message.clear();
  set_kind(*f, FAULT_RESULT);
  return true;
}

bool set_raise_fault(int fn, void *exc_type, const char *message) {
  Fault *f = slot(fn);
  if (f == nullptr) return false;
  try {
    f->message = message;
  } catch (...) {
    return false;
  }
  f->exc_type = exc_type;
  f->value = 0;
  set_kind(*f, FAULT_RAISE);
  return true;
}

void clear_all_faults() {
  Faults *faults = the_faults();
  if (faults == nullptr) return;
  for (Fault &f : *faults) {
    set_kind(f, FAULT_NONE);
    f.exc_type = nullptr;
    f.message.clear();
  }
}

}  // namespace dpsim
