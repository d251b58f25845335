// Built-in functions whose doc strings carry encoded callback pointers, as
// another extension would publish them: the only way such objects reach
// Python, since a doc string of a built-in function cannot be set from
// Python.
#include "dpcli/runtime.h"

namespace {

PyObject *noop(PyObject *, PyObject *) { Py_RETURN_NONE; }

PyMethodDef callbacks[] = {
    {"null", noop, METH_VARARGS, "swig_ptr: NULL"},
    {"at_one", noop, METH_VARARGS, "callback swig_ptr: _0100000000000000_p_f_p_void_p_void__char"},
    {"short_hex", noop, METH_VARARGS, "swig_ptr: _01000000_p_f_p_void_p_void__char"},
    {"upper_hex", noop, METH_VARARGS, "swig_ptr: _0A00000000000000_p_f_p_void_p_void__char"},
    {"other_type", noop, METH_VARARGS, "swig_ptr: _0100000000000000_p_int"},
    {"garbage", noop, METH_VARARGS, "swig_ptr: nothing"},
    {"plain", noop, METH_VARARGS, "a function without a pointer"},
    {"nodoc", noop, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyObject *_wrap_twin_callbacks(PyObject *, PyObject *) {
  PyObject *d = PyDict_New();
  for (PyMethodDef *m = callbacks; d && m->ml_name; ++m) {
    PyObject *f = PyCFunction_NewEx(m, nullptr, nullptr);
    if (!f || PyDict_SetItemString(d, m->ml_name, f) < 0) {
      Py_XDECREF(f);
      Py_CLEAR(d);
      break;
    }
    Py_DECREF(f);
  }
  return d;
}

// Arms the exception bridge as a library wrapper does, calls back into
// Python (as a library calling a callback would), then abandons the call
// through the bridge with KeyError, as a library may after its callback
// returned. Wrappers that the callback runs arm the bridge themselves; the
// jump must still land here.
PyObject *_wrap_twin_guarded_callback(PyObject *, PyObject *args) {
  PyObject *callback;
  if (!PyArg_ParseTuple(args, "O:twin_guarded_callback", &callback))
    return nullptr;
  static const char message[] = "abandoned after the callback";
  dp::BridgeFrame bridge;
  dp::bridge_enter(&bridge);
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    dp::bridge_leave(&bridge);
    dp::raise_bridged();
    return nullptr;
  }
  PyObject *res = PyObject_CallNoArgs(callback);
  if (!res) {
    dp::bridge_leave(&bridge);
    return nullptr;
  }
  Py_DECREF(res);
  exceptionType = PyExc_KeyError;
  exceptionMsg = message;
  longjmp(exception_buffer, 1);
}

// The floor of a flat accessor's cost: a METH_VARARGS function that only
// checks its argument tuple, for measurements of the accessors against it.
PyObject *_wrap_twin_floor(PyObject *, PyObject *args) {
  if (!PyTuple_CheckExact(args) || PyTuple_GET_SIZE(args) != 1) {
    PyErr_SetString(PyExc_TypeError, "twin_floor takes one argument");
    return nullptr;
  }
  Py_RETURN_NONE;
}
