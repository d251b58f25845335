// For a hand-written dispatcher that checks a pointer argument before the
// generated form of the call converts it: the argument is resolved once to
// the wrapped pointer it stands for, and the form is given that pointer, so
// it converts exactly what was checked (a `this` that Python code makes
// anew at each read cannot change in between).
#ifndef DPCLI_SWITCH_CHECKED_CALL_H
#define DPCLI_SWITCH_CHECKED_CALL_H

#include "dpcli/runtime.h"

namespace dpcli_switch {

struct CheckedArg {
  PyObject *args = nullptr;  // the arguments to call the form with (new reference)
  void *ptr = nullptr;       // the address argument i gives; null for None
  uint32_t pin = 0;          // its block, held until release()
  // Bytes known to follow ptr, SIZE_MAX when not known.
  size_t room() const { return dp::block_room(pin, ptr); }
  void release() {
    dp::unpin(pin);
    Py_XDECREF(args);
  }
};

// Resolves argument i of args as a pointer of type ty. An argument that is
// no such pointer is replaced by one that fails the same way, so that the
// form reports it (after any earlier argument) without reading it again.
// False, for the form to report, when args has no argument i; false with the
// error set when an allocation failed.
inline bool resolve_arg(PyObject *args, Py_ssize_t i, dp::TypeDescriptor *ty, CheckedArg *out) {
  if (!PyTuple_Check(args) || i >= PyTuple_GET_SIZE(args))
    return false;
  PyObject *obj = PyTuple_GET_ITEM(args, i);
  if (obj == Py_None) {
    Py_INCREF(args);
    out->args = args;
    return true;
  }
  dp::SwigPyObject *top = nullptr, *hit = nullptr;
  // A builtin object without `this`: no Python code of the caller runs when
  // the form tries it.
  PyObject *given = Py_Ellipsis;
  if (dp::match_pointer(obj, ty, &top, &hit) == dp::OK)
    given = (PyObject *)hit;
  Py_ssize_t n = PyTuple_GET_SIZE(args);
  PyObject *copy = PyTuple_New(n);
  if (!copy) {
    Py_XDECREF(top);
    return false;
  }
  for (Py_ssize_t k = 0; k < n; ++k) {
    PyObject *item = k == i ? given : PyTuple_GET_ITEM(args, k);
    Py_INCREF(item);
    PyTuple_SET_ITEM(copy, k, item);
  }
  out->args = copy;
  if (given != Py_Ellipsis) {
    out->ptr = hit->ptr;
    out->pin = dp::block_of(hit);
    dp::block_hold(out->pin);
  }
  Py_XDECREF(top);
  return true;
}

}  // namespace dpcli_switch

#endif
