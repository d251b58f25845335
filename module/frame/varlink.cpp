// The global-variables object published as cvar: attribute reads and writes
// go to native variables through a list of named getters and setters.
#include <string.h>

#include "dpcli/runtime.h"

namespace dp {

namespace {

// One named variable of cvar: a node of a singly linked list whose name is a heap copy, freed with
// the node.
struct GlobalVariable {
  char *name;
  PyObject *(*get_attr)();
  int (*set_attr)(PyObject *);
  GlobalVariable *next;
};

struct VarLink {
  PyObject_HEAD
  GlobalVariable *vars;
};

PyObject *varlink_repr(PyObject *) {
  return PyUnicode_FromString("<Swig global variables>");
}

// Builds "(name, name)" from the list, newest first: adding x, then y gives "(y, x)". A failed
// allocation leaves out null, which ends the loop and returns null.
PyObject *varlink_str(PyObject *self) {
  PyObject *out = PyUnicode_FromString("(");
  for (GlobalVariable *v = ((VarLink *)self)->vars; v && out; v = v->next) {
    PyObject *part = PyUnicode_FromFormat(v->next ? "%s, " : "%s", v->name);
    PyObject *joined = part ? PyUnicode_Concat(out, part) : nullptr;
    Py_XDECREF(part);
    Py_SETREF(out, joined);
  }
  if (out) {
    PyObject *close = PyUnicode_FromString(")");
    PyObject *joined = close ? PyUnicode_Concat(out, close) : nullptr;
    Py_XDECREF(close);
    Py_SETREF(out, joined);
  }
  return out;
}

// Frees each node and its name copy, then the object's own memory; the getter and setter functions
// are not owned.
void varlink_dealloc(PyObject *self) {
  GlobalVariable *v = ((VarLink *)self)->vars;
  while (v) {
    GlobalVariable *next = v->next;
    free(v->name);
    free(v);
    v = next;
  }
  PyObject_Free(self);
}

// The first node whose name matches wins. A getter that fails without setting an error becomes
// NameError, as does a name not in the list.
PyObject *varlink_getattr(PyObject *self, char *name) {
  for (GlobalVariable *v = ((VarLink *)self)->vars; v; v = v->next) {
    if (strcmp(v->name, name) == 0) {
      PyObject *res = v->get_attr();
      if (!res && !PyErr_Occurred())
        PyErr_SetString(PyExc_NameError, "Unknown C global variable");
      return res;
    }
  }
  if (!PyErr_Occurred())
    PyErr_SetString(PyExc_NameError, "Unknown C global variable");
  return nullptr;
}

// A setter reports failure as any nonzero value, mapped here to -1 with NameError unless it raised
// its own error.
int varlink_setattr(PyObject *self, char *name, PyObject *value) {
  for (GlobalVariable *v = ((VarLink *)self)->vars; v; v = v->next) {
    if (strcmp(v->name, name) == 0) {
      int res = v->set_attr(value);
      if (res && !PyErr_Occurred())
        PyErr_SetString(PyExc_NameError, "Unknown C global variable");
      return res ? -1 : 0;
    }
  }
  if (!PyErr_Occurred())
    PyErr_SetString(PyExc_NameError, "Unknown C global variable");
  return -1;
}

PyTypeObject make_varlink_type() {
  PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
  t.tp_name = "swigvarlink";
  t.tp_basicsize = sizeof(VarLink);
  t.tp_dealloc = varlink_dealloc;
  t.tp_getattr = varlink_getattr;
  t.tp_setattr = varlink_setattr;
  t.tp_repr = varlink_repr;
  t.tp_str = varlink_str;
  t.tp_flags = 0;
  t.tp_doc = "Swig var link object";
  return t;
}

PyTypeObject g_varlink_type = make_varlink_type();
bool g_varlink_ready = false;
PyObject *g_globals = nullptr;

}  // namespace

// The instance is the object header plus the one list pointer.
static_assert(sizeof(VarLink) == 24, "swigvarlink instance size");

// Made once: later calls return the same cached object, with no new reference added. The type is
// readied only on the first call.
PyObject *globals_object() {
  if (g_globals)
    return g_globals;
  if (!g_varlink_ready) {
    if (PyType_Ready(&g_varlink_type) < 0)
      return nullptr;
    g_varlink_ready = true;
  }
  VarLink *v = PyObject_New(VarLink, &g_varlink_type);
  if (!v)
    return nullptr;
  v->vars = nullptr;
  g_globals = (PyObject *)v;
  return g_globals;
}

void AddVariable(PyObject *cvar, const char *name, PyObject *(*get)(),
                 int (*set)(PyObject *)) {
  // When either allocation fails, the variable is silently not added.
  GlobalVariable *v = (GlobalVariable *)malloc(sizeof *v);
  char *copy = v ? strdup(name) : nullptr;
  if (!copy) {
    free(v);
    return;
  }
  v->name = copy;
  v->get_attr = get;
  v->set_attr = set;
  // Prepended, so a later variable of the same name hides an earlier one on lookup.
  v->next = ((VarLink *)cvar)->vars;
  ((VarLink *)cvar)->vars = v;
}

}  // namespace dp
