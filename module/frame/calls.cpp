// Hand-written wrappers of the call path that do not fit the generated
// pattern.
#include "module_gen.h"
#include "platform_api.h"

// Panic takes any further arguments and ignores them; it is the one library
// call made without the exception bridge.
PyObject *_wrap_Panic(PyObject *, PyObject *args) {
  if (!PyTuple_Check(args) || PyTuple_GET_SIZE(args) < 1) {
    PyErr_SetString(PyExc_TypeError, "Panic() takes at least 1 argument (0 given)");
    return nullptr;
  }
  char *msg = nullptr;
  int alloc = 0;
  int res = dp::ToCharPtr(PyTuple_GET_ITEM(args, 0), &msg, nullptr, &alloc);
  if (res < 0) {
    dp::arg_error(res, "in method 'Panic', argument 1 of type 'char const *'");
    return nullptr;
  }
  Panic(msg, (void *)nullptr);
  dp::release_chars(msg, alloc);
  Py_RETURN_NONE;
}
