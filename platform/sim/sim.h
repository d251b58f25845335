// Inner interface of the simulated host, shared by the two stand-in
// libraries. The generated call stubs (one per library function) log every
// call here, ask for an injected fault, and otherwise run the function's
// behaviour `sim_<name>`. Nothing here is part of the platform interface.
#ifndef DPSIM_SIM_H
#define DPSIM_SIM_H

#include <stddef.h>
#include <stdint.h>

#define DPSIM_API __attribute__((visibility("default")))

namespace dpsim {

// What a function returns, as far as injected results care.
enum ResultKind : int {
  RES_STATUS = 0,   // HYP_ReturnStatus
  RES_INT = 1,      // int
  RES_UINT = 2,     // hyp_uint32
  RES_TEXT = 3,     // char const *   (only a null result may be injected)
  RES_BOOLCHAR = 4, // char
  RES_POINTER = 5,  // any pointer    (only a null result may be injected)
  RES_VOID = 6,
};

struct FnInfo {
  const char *name;
  ResultKind result;
  bool guarded;    // called under the exception bridge: a raise can be injected
  bool simulated;  // has a behaviour of its own in the simulated host
};

// Generated: every library function of both libraries, indexed by the
// DPSIM_FN_<name> constants of the generated header "dpsim_fns.h".
DPSIM_API extern const FnInfo fn_table[];
DPSIM_API extern const int fn_count;

// Generated: the status constants with their names, for the status texts.
struct StatusName {
  int32_t value;
  const char *name;
};
DPSIM_API extern const StatusName status_names[];
DPSIM_API extern const int status_name_count;

// Call log. One record per call, holding the arguments in native order: a
// stub begins it with the number of arguments it will log, then logs each.
struct Call;
DPSIM_API Call *log_begin(int fn, int argc);
DPSIM_API void log_int(Call *c, int64_t v);        // signed integer types
DPSIM_API void log_uint(Call *c, uint64_t v);      // unsigned integer types
DPSIM_API void log_str(Call *c, const char *s);    // char *, char const *
DPSIM_API void log_chars(Call *c, const char *s, size_t n);  // char [N]
DPSIM_API void log_addr(Call *c, const void *p);   // every other pointer

// Injected faults.
enum FaultKind : int { FAULT_NONE = 0, FAULT_RESULT = 1, FAULT_RAISE = 2 };
// Tells whether fn has an injected fault; for FAULT_RESULT stores the value.
DPSIM_API int fault(int fn, int64_t *value);
// Abandons the current call through the exception bridge with the class and
// message injected for fn. Never returns. The caller must hold no object that
// needs destruction: the jump skips its frame.
[[noreturn]] DPSIM_API void raise(int fn);

}  // namespace dpsim

#endif
