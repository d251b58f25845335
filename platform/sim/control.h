// The control API of the simulated host, for dpsim (through ctypes) and for
// C++ tests: plain C types only. Library functions are named by their id,
// found with dpsim_fn_id. Nothing here is part of the platform interface.
#ifndef DPSIM_CONTROL_H
#define DPSIM_CONTROL_H

#include <stddef.h>

#include "sim.h"

struct _object;  // PyObject, without pulling in Python.h

extern "C" {

// Results of the calls that can fail.
enum {
  DPSIM_OK = 0,
  DPSIM_UNKNOWN_FN = -1,  // no library function has this id
  DPSIM_BAD_VALUE = -2,   // outside dpsim_result_range, or a null argument
  DPSIM_NO_MEMORY = -3,
  DPSIM_UNGUARDED = -4,   // called outside the bridge: no raise can be injected
  DPSIM_NOT_FOUND = -5,   // the host has no such switch, port or uplink
};

// The id of a library function, or -1.
DPSIM_API int dpsim_fn_id(const char *name);

// The values an injected result of fn may take, lo to hi inclusive: an
// integer result any value that fits its width, signed or unsigned; a
// pointer or text result only 0. DPSIM_OK or DPSIM_UNKNOWN_FN.
DPSIM_API int dpsim_result_range(int fn, long long *lo, long long *hi);

// Empties the host, drops every fault and empties the call log.
DPSIM_API void dpsim_reset(void);

// From now on fn returns value and does nothing else.
DPSIM_API int dpsim_set_result(int fn, long long value);
// From now on fn long-jumps through the exception bridge with this class (a
// borrowed PyObject *: the caller keeps it alive while it is set) and a copy
// of message. Refused for a function the module calls outside the bridge: a
// jump would land in a frame that no longer exists.
DPSIM_API int dpsim_set_raise(int fn, struct _object *exc_type, const char *message);
DPSIM_API void dpsim_clear_faults(void);
// Empties the call log and keeps the host: a long run of calls need not
// grow the log without end.
DPSIM_API void dpsim_clear_calls(void);

// The log of fn since the last reset: call i (oldest first) has argc
// arguments. dpsim_call_arg returns the ArgKind of argument j of call i and
// fills ival (integers and addresses, as 64 bits) or buf and len (bytes; the
// buffer stays valid until the next reset); -1 when there is no such
// argument.
DPSIM_API size_t dpsim_call_count(int fn);
DPSIM_API size_t dpsim_call_argc(int fn, size_t i);
DPSIM_API int dpsim_call_arg(int fn, size_t i, size_t j, long long *ival,
                             const char **buf, size_t *len);

// Arranging what no library call sets. A LAG of a switch's uplinks (names
// separated by newlines), added or replacing the LAG of that name; up is
// its state. A traffic counter of a switch (port null) or of one of its
// ports, named after the record field it fills (docs/simulated-switches.md);
// value holds its 64 bits. DPSIM_OK, DPSIM_NOT_FOUND, DPSIM_BAD_VALUE (an
// unknown counter, a value too wide for its field) or DPSIM_NO_MEMORY.
DPSIM_API int dpsim_switch_set_lag(const char *sw, const char *lag, int id, int up,
                                   const char *uplinks);
DPSIM_API int dpsim_switch_set_counter(const char *sw, const char *port,
                                       const char *counter, long long value);
// ---- health checks: a port's results, as GetVLANCheckResult and
// GetMTUCheckResult report them. check: 0 the VLAN check, 1 the MTU check;
// group: 0 trunked (allowed), 1 untrunked (disallowed). DPSIM_BAD_VALUE for a
// null name, another check or group, or a range outside 0 <= first <= last
// <= 4095.
DPSIM_API int dpsim_health_clear_result(const char *sw, const char *port, int check);
DPSIM_API int dpsim_health_add_range(const char *sw, const char *port, int check, int group,
                                     long long first, long long last);

// ---- livetrace: the count-action results and the filtered count of the
// session with this id (its 64 bits), DPSIM_BAD_VALUE when there is none. An
// entry names a port ID, or the 16 bytes at lrport when that is not null.
DPSIM_API int dpsim_livetrace_clear_counts(long long session);
DPSIM_API int dpsim_livetrace_add_count(long long session, long long port, const char *lrport,
                                        long long type, long long number);
DPSIM_API int dpsim_livetrace_set_filtered(long long session, long long filtered);

// ---- traceflow: counter `counter` (0 tx_total ... 7 rx_total) of a port,
// its 64 bits.
DPSIM_API int dpsim_traceflow_set_port_stat(long long port, int counter, long long value);

// ---- the datapath's own state, which no library call sets: counters and
// sessions. `data` holds `size` bytes of whole records of the kind's
// layout; DPSIM_BAD_VALUE for a null argument or a size that is not that.

// The counters of switch sw (port null) or of its port with DV port id
// `port`, as the IPFIX statistics calls read them: one IpfixStats.
DPSIM_API int dpsim_set_ipfix_stats(const char *sw, const char *port, const char *data,
                                    size_t size);

// The BFD engine's counters, as BFD_GetStats hands them out: one
// BFDDev_Stats.
DPSIM_API int dpsim_set_bfd_stats(const char *data, size_t size);

// The BFD engine's sessions, replacing the ones it had: whole BFDDev_Session
// records, none for size 0. BFD_GetSessions(types) lists those whose
// bfdType has a bit of types.
DPSIM_API int dpsim_set_bfd_sessions(const char *data, size_t size);

// The service-plane counters of switch sw, as SPFHYP_GetSPFPortStats hands
// them out: one SPF_SPFPortStats.
DPSIM_API int dpsim_set_spf_stats(const char *sw, const char *data, size_t size);

// The counters of port `port` (a numeric port id) as a guest-side (type
// SPF_PORT_TYPE_GVM: one SPF_GVMPortStats) or service-side port
// (SPF_PORT_TYPE_SVM: one SPF_SVMPortStats), once it is plumbed so; plumbing
// a port starts its counters from zero.
DPSIM_API int dpsim_set_spf_port_stats(int type, long long port, const char *data, size_t size);

// The control-plane agent's status that KCP_GetStatus hands out: each flag
// 0 or 1 (any other value is DPSIM_BAD_VALUE). A new host's are all 0.
DPSIM_API int dpsim_set_kcp_status(int out_of_sync, int activated, int full_sync_done);

// ---- scenario files: the host's stores (switches, runtime options) as
// flat lines (the formats are in platform/host/switches_io.cpp,
// platform/host/stats_io.h and platform/sim/scenario_controls.cpp). *text stays valid until the next
// export. An import replaces the stores only when every line is good;
// otherwise it changes nothing and answers DPSIM_BAD_VALUE with *error
// saying why (valid until the next import).
DPSIM_API int dpsim_host_export(const char **text, size_t *len);
DPSIM_API int dpsim_host_import(const char *text, const char **error, size_t *len);

}  // extern "C"

#endif
