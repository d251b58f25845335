/* The floors: functions that only check their arguments, so that a
 * binding's call can be weighed against the interpreter's own cost of
 * calling into C. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stdlib.h>
#include <string.h>

static PyObject *meth_o(PyObject *self, PyObject *arg) {
  (void)self;
  (void)arg;
  Py_RETURN_NONE;
}

static PyObject *meth_varargs(PyObject *self, PyObject *args) {
  PyObject *a;
  (void)self;
  if (!PyArg_UnpackTuple(args, "meth_varargs", 1, 1, &a)) return NULL;
  Py_RETURN_NONE;
}

static PyObject *meth_varargs2(PyObject *self, PyObject *args) {
  PyObject *a, *b;
  (void)self;
  if (!PyArg_UnpackTuple(args, "meth_varargs2", 2, 2, &a, &b)) return NULL;
  Py_RETURN_NONE;
}

/* The floor of a wrapper that takes one text: the argument check and a
 * fresh UTF-8 copy of the text, as the library is given. */
static PyObject *utf8_copy(PyObject *self, PyObject *args) {
  PyObject *a;
  Py_ssize_t n;
  const char *s;
  char *copy;
  (void)self;
  if (!PyArg_UnpackTuple(args, "utf8_copy", 1, 1, &a)) return NULL;
  if (!PyUnicode_Check(a)) {
    PyErr_SetString(PyExc_TypeError, "a str is required");
    return NULL;
  }
  s = PyUnicode_AsUTF8AndSize(a, &n);
  if (!s) return NULL;
  copy = malloc((size_t)n + 1);
  if (!copy) return PyErr_NoMemory();
  memcpy(copy, s, (size_t)n + 1);
  free(copy);
  Py_RETURN_NONE;
}

static PyMethodDef methods[] = {
    {"meth_o", meth_o, METH_O, NULL},
    {"meth_varargs", meth_varargs, METH_VARARGS, NULL},
    {"meth_varargs2", meth_varargs2, METH_VARARGS, NULL},
    {"utf8_copy", utf8_copy, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module = {PyModuleDef_HEAD_INIT, "benchfloor", NULL, -1, methods};

PyMODINIT_FUNC PyInit_benchfloor(void) { return PyModule_Create(&module); }
