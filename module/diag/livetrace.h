// The livetrace session-create message builder and the session list
// indexer, exported as native functions for other native code. Each reports
// failure by setting a Python exception and returning -1 or null (or, for
// the two that return nothing, by the exception alone); the caller holds the
// interpreter lock.
//
// The message (LTR_CreateMsg), big-endian throughout: bytes 0-7 a 64-bit
// value, 8-39 zero, 40-41 a 16-bit value, 42 and 43 one byte each, then one
// action entry per action, packed one after another: type (16 bits), length
// of the whole entry (16 bits), then for a counter (type 1, 5 bytes) the
// counter type, for a trace or packet capture (types 2 and 3, 7 bytes) a
// 16-bit count and a zero byte.
#ifndef DPCLI_DIAG_LIVETRACE_H
#define DPCLI_DIAG_LIVETRACE_H

#include "module_gen.h"

extern "C" {

// The message size for an action list (a list of dicts): 44, plus 5 per
// counter and 7 per trace or capture.
DP_EXPORT int CalcCreateMsgSize(PyObject *actions);
// A zeroed message of `size` bytes with the action entries written; released
// with Delete_LivetraceSessionCreateMsg.
DP_EXPORT LTR_CreateMsg *New_LivetraceSessionCreateMsg(PyObject *actions, hyp_uint32 size);
DP_EXPORT void Delete_LivetraceSessionCreateMsg(LTR_CreateMsg *msg);
// Writes the action entries from byte 44: 0, or -1.
DP_EXPORT int FillActionData(PyObject *actions, LTR_CreateMsg *msg);
// Writes the head: htonll(a64) at 0, a16 at 40, a8 at 42, b8 at 43.
DP_EXPORT void FillCreateMsg(hyp_uint16 a16, hyp_uint8 a8, hyp_uint64 a64, hyp_uint8 b8,
                             LTR_CreateMsg *msg);
DP_EXPORT hyp_uint64 htonll(hyp_uint64 x);
// Session `index` of the list, or null when the index is negative or not
// below the list's count.
DP_EXPORT LTRIoctlSession *GetSessionEntry(LTRIoctlSessionList *list, int index);

}  // extern "C"

#endif
