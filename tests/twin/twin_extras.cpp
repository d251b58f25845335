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
