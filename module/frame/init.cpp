// Module entry: the exported bridge globals, and the initialisation steps in
// their fixed order (doc-string pass, module, registry, pointer constants,
// named constants with cvar and its variables).
#include <string.h>

#include "dpcli/runtime.h"

extern "C" {
DP_EXPORT int exception_status = 0;
DP_EXPORT struct _object *exceptionType = nullptr;
DP_EXPORT const char *exceptionMsg = nullptr;
DP_EXPORT jmp_buf exception_buffer;
}

static_assert(sizeof(jmp_buf) == 200, "the platform's jump buffer is 200 bytes");

namespace dp {

namespace {

// Rewrites "swig_ptr: NAME" doc strings into "swig_ptr: _<hex>NAME" for the
// pointer constants named: the producing side of callback conversion.
void docstring_pass(PyMethodDef *methods, ConstantEntry *consts) {
  for (PyMethodDef *m = methods; m && m->ml_name; ++m) {
    const char *doc = m->ml_doc;
    const char *mark = doc ? strstr(doc, "swig_ptr: ") : nullptr;
    if (!mark)
      continue;
    const char *text = mark + 10;
    for (ConstantEntry *c = consts; c && c->kind; ++c) {
      if (strncmp(c->name, text, strlen(c->name)) != 0)
        continue;
      if (c->kind == 4 && c->pvalue && c->ptype && *c->ptype) {
        const char *tname = (*c->ptype)->name;
        size_t room = strlen(tname) + 18;
        size_t head = (size_t)(mark - doc);
        char *ndoc = (char *)malloc(head + 10 + room);
        if (ndoc) {
          memcpy(ndoc, doc, head);
          memcpy(ndoc + head, "swig_ptr: ", 10);
          if (PackPointerText(ndoc + head + 10, c->pvalue, tname, room))
            m->ml_doc = ndoc;
          else
            free(ndoc);
        }
      }
      break;
    }
  }
}

void install_pointer_constants(PyObject *dict, ConstantEntry *consts) {
  for (ConstantEntry *c = consts; c && c->kind; ++c) {
    PyObject *obj = nullptr;
    if (c->kind == 4)
      obj = NewPointerObject(c->pvalue, c->ptype ? *c->ptype : nullptr, 0);
    else if (c->kind == 5)
      obj = c->pvalue ? new_packed(c->pvalue, (size_t)c->ivalue,
                                   c->ptype ? *c->ptype : nullptr)
                      : (Py_INCREF(Py_None), Py_None);
    if (obj) {
      PyDict_SetItemString(dict, c->name, obj);
      Py_DECREF(obj);
    } else {
      PyErr_Clear();
    }
  }
}

int add_named_variable(PyObject *cvar, const VariableSpec *vars, const char *name) {
  for (const VariableSpec *v = vars; v && v->name; ++v) {
    if (strcmp(v->name, name) == 0) {
      AddVariable(cvar, v->name, v->get, v->set);
      return 0;
    }
  }
  PyErr_Format(PyExc_SystemError, "no global variable named %s", name);
  return -1;
}

int add_functions(PyObject *module, PyObject *dict, PyMethodDef *methods) {
  PyObject *modname = PyModule_GetNameObject(module);
  if (!modname)
    return -1;
  int r = 0;
  for (PyMethodDef *m = methods; r == 0 && m && m->ml_name; ++m) {
    PyObject *name = PyUnicode_FromString(m->ml_name);
    PyObject *func = name ? PyCMethod_New(m, module, modname, nullptr) : nullptr;
    r = func ? PyDict_SetItem(dict, name, func) : -1;
    Py_XDECREF(func);
    Py_XDECREF(name);
  }
  Py_DECREF(modname);
  return r;
}

int set_constant(PyObject *dict, const char *name, PyObject *value) {
  PyObject *key = value ? PyUnicode_FromString(name) : nullptr;
  int r = key ? PyDict_SetItem(dict, key, value) : -1;
  Py_XDECREF(key);
  Py_XDECREF(value);
  return r;
}

}  // namespace

const ModuleTables *g_module_tables = nullptr;

namespace {

// Initialisation makes a few thousand objects, none of them garbage: the
// collector, which would walk them again and again meanwhile, waits.
struct CollectorPause {
  int was = PyGC_Disable();
  ~CollectorPause() {
    if (was)
      PyGC_Enable();
  }
};

}  // namespace

PyObject *module_init(const ModuleTables *tables) {
  g_module_tables = tables;
  CollectorPause pause;
  if (!take_small_ints())
    return nullptr;
  PyMethodDef *methods = tables->def->m_methods;
  docstring_pass(methods, tables->pointer_constants);
  // The method table is added here rather than by the module's creation,
  // which sets each function as an attribute (a type lookup and more for
  // each of a few thousand): straight into the dictionary, in its order.
  tables->def->m_methods = nullptr;
  PyObject *module = PyModule_Create2(tables->def, 1013);
  tables->def->m_methods = methods;
  if (!module)
    return nullptr;
  // The names go into a dictionary of their final size first, then into
  // the module's in one merge: the module's would be resized a dozen times.
  // (Not interned: the interpreter's table of interned names would grow by
  // a few thousand for lookups that find them by value all the same.)
  size_t nmethods = 0;
  for (PyMethodDef *m = methods; m && m->ml_name; ++m)
    ++nmethods;
  PyObject *dict = _PyDict_NewPresized((Py_ssize_t)(nmethods + tables->nconstants + 8));
  if (!dict || add_functions(module, dict, methods) < 0) {
    Py_XDECREF(dict);
    Py_DECREF(module);
    return nullptr;
  }
  join_registry(tables->types);
  install_pointer_constants(dict, tables->pointer_constants);
  PyObject *cvar = nullptr;
  for (size_t i = 0; i < tables->nconstants; ++i) {
    const ConstantSpec &c = tables->constants[i];
    int r = 0;
    switch (c.kind) {
    case C_INT: r = set_constant(dict, c.name, FromLong((long)c.i)); break;
    case C_U64: r = set_constant(dict, c.name, FromUnsignedLongLong(c.u)); break;
    case C_STR: r = set_constant(dict, c.name, FromCharPtr(c.s)); break;
    case C_CVAR:
      // The module keeps its own reference: the dictionary gets another.
      cvar = globals_object();
      r = cvar ? set_constant(dict, "cvar", Py_NewRef(cvar)) : -1;
      break;
    case C_VAR:
      cvar = cvar ? cvar : globals_object();
      r = cvar ? add_named_variable(cvar, tables->variables, c.name) : -1;
      break;
    }
    if (r < 0) {
      Py_DECREF(dict);
      Py_DECREF(module);
      return nullptr;
    }
  }
  int r = PyDict_Update(PyModule_GetDict(module), dict);
  Py_DECREF(dict);
  if (r < 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

PyObject *instance_method_new(PyObject *, PyObject *func) {
  return PyInstanceMethod_New(func);
}

}  // namespace dp
