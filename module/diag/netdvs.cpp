// NetDVSDump: the switches' properties dump as bytes, the library's text
// released before returning.
#include "module_gen.h"
#include "platform_api.h"

PyObject *impl_NetDVSDump(char *name) {
  char *text = nullptr;
  // A jump out of the library lands in the wrapper: nothing is held yet.
  HYP_ReturnStatus status = NetDVS_Dump(name && *name ? name : nullptr, &text);
  if (status != 0) {
    const char *why = HYP_ReturnStatusToString(status);
    PyErr_Format(PyExc_OSError, "Failed to dump FAB properties, err: %s", why ? why : "(null)");
    return nullptr;
  }
  if (!text)
    return PyBytes_FromStringAndSize("", 0);  // nothing handed out, nothing to release
  PyObject *volatile bytes = PyBytes_FromString(text);
  // The bytes are held across the release: a jump out of it comes back
  // here, where they are let go, and the outer guard is restored.
  dp::BridgeFrame frame;
  dp::bridge_enter(&frame);
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    dp::bridge_leave(&frame);
    Py_XDECREF(bytes);
    dp::raise_bridged();
    return nullptr;
  }
  NetDVS_FreeMemory(text);
  dp::bridge_leave(&frame);
  return bytes;
}
