// The exception bridge: four process-wide globals exported by the binding
// module under these exact names, so that the datapath libraries can abandon
// a call and have the wrapper raise a Python exception. Shared by the module
// and the stand-in libraries; needs no Python header.
#ifndef DPCLI_BRIDGE_H
#define DPCLI_BRIDGE_H

#include <setjmp.h>

struct _object;  // PyObject, without pulling in Python.h

#ifdef __cplusplus
extern "C" {
#endif

// Result of the latest arming: 0 when armed, the jump value after a jump.
extern int exception_status;
// Python exception class and message to raise after a jump. The message must
// outlive the jump.
extern struct _object *exceptionType;
extern const char *exceptionMsg;
// The single jump target, armed by every guarded call.
extern jmp_buf exception_buffer;

#ifdef __cplusplus
}
#endif

#endif
