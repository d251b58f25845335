// Built-in functions whose doc strings carry encoded callback pointers, as
// another extension would publish them: the only way such objects reach
// Python, since a doc string of a built-in function cannot be set from
// Python.
#include "dpcli/runtime.h"

#include <dlfcn.h>
#include <setjmp.h>
#include <stdlib.h>

#include <string>
#include <vector>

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

// ---- the distributed switch store's callbacks, as real C functions.
//
// "count" and "stop" note every handle they get (twin_dvs_seen hands the
// list over); "count" adds one to the long long its data points at (if
// any) and goes on, "stop" counts in data[0] and goes on while that stays
// below data[1]. "python" calls the Python callable its data points at
// with the handle and returns its truth: an exception it raises leaves the
// library call through the binding module's exception bridge, as a library
// would abandon the call. "alloc" and "free" are malloc and free, counted
// (twin_dvs_allocations).

namespace {

std::vector<uintptr_t> g_seen;
long long g_allocs = 0, g_frees = 0;

// The binding module's bridge: the libraries reach the globals it
// exports, and so must a callback that abandons their call.
struct Bridge {
  jmp_buf *buffer = nullptr;
  PyObject **type = nullptr;
  const char **message = nullptr;
} g_bridge;

PyObject *g_raised_type = nullptr;  // held while the message may be read
std::string g_raised_message;

char count_cb(void *item, void *data) {
  g_seen.push_back(reinterpret_cast<uintptr_t>(item));
  if (data) ++*static_cast<long long *>(data);
  return 1;
}

char stop_cb(void *item, void *data) {
  g_seen.push_back(reinterpret_cast<uintptr_t>(item));
  long long *count = static_cast<long long *>(data);
  return ++count[0] < count[1];
}

[[noreturn]] void leave_through_bridge() {
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  PyObject *text = value ? PyObject_Str(value) : nullptr;
  const char *utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
  g_raised_message = utf8 ? utf8 : "";
  PyErr_Clear();
  Py_XDECREF(text);
  Py_XSETREF(g_raised_type, type);  // the reference fetched is kept
  Py_XDECREF(value);
  Py_XDECREF(tb);
  *g_bridge.type = g_raised_type;
  *g_bridge.message = g_raised_message.c_str();
  longjmp(*g_bridge.buffer, 1);
}

char python_cb(void *item, void *data) {
  PyObject *handle = dp::NewPointerObject(item, dp::FindTypeByName(dp::g_module, "_p_void"), 0);
  PyObject *res = handle ? PyObject_CallFunctionObjArgs(static_cast<PyObject *>(data), handle, nullptr) : nullptr;
  Py_XDECREF(handle);
  int go_on = res ? PyObject_IsTrue(res) : -1;
  Py_XDECREF(res);
  if (go_on < 0) leave_through_bridge();
  return go_on ? 1 : 0;
}

void *count_alloc(size_t n) {
  ++g_allocs;
  return malloc(n);
}

void count_free(void *p) {
  ++g_frees;
  free(p);
}

struct Native {
  const char *name;
  void *address;
  const char *type;  // the mangled function pointer type
  char doc[96];
};

Native natives[] = {
    {"count", reinterpret_cast<void *>(count_cb), "_p_f_p_void_p_void__char", {}},
    {"stop", reinterpret_cast<void *>(stop_cb), "_p_f_p_void_p_void__char", {}},
    {"python", reinterpret_cast<void *>(python_cb), "_p_f_p_void_p_void__char", {}},
    {"alloc", reinterpret_cast<void *>(count_alloc), "_p_f_size_t__p_void", {}},
    {"free", reinterpret_cast<void *>(count_free), "_p_f_p_void__void", {}},
};
PyMethodDef native_defs[sizeof natives / sizeof natives[0] + 1];

bool find_bridge() {
  if (g_bridge.buffer) return true;
  PyObject *mod = PyImport_ImportModule("_libdpcli");
  PyObject *file = mod ? PyObject_GetAttrString(mod, "__file__") : nullptr;
  const char *path = file ? PyUnicode_AsUTF8(file) : nullptr;
  void *lib = path ? dlopen(path, RTLD_NOW | RTLD_NOLOAD) : nullptr;
  if (lib) {
    g_bridge.buffer = static_cast<jmp_buf *>(dlsym(lib, "exception_buffer"));
    g_bridge.type = static_cast<PyObject **>(dlsym(lib, "exceptionType"));
    g_bridge.message = static_cast<const char **>(dlsym(lib, "exceptionMsg"));
    dlclose(lib);
  }
  Py_XDECREF(file);
  Py_XDECREF(mod);
  if (PyErr_Occurred()) return false;
  if (!g_bridge.buffer || !g_bridge.type || !g_bridge.message) {
    g_bridge = Bridge();
    PyErr_SetString(PyExc_RuntimeError, "the binding module's exception bridge was not found");
    return false;
  }
  return true;
}

}  // namespace

PyObject *_wrap_twin_dvs_callbacks(PyObject *, PyObject *args) {
  if (!PyArg_ParseTuple(args, ":twin_dvs_callbacks") || !find_bridge()) return nullptr;
  PyObject *d = PyDict_New();
  for (size_t i = 0; d && i < sizeof natives / sizeof natives[0]; ++i) {
    Native &n = natives[i];
    if (!n.doc[0]) {
      memcpy(n.doc, "swig_ptr: ", 10);
      dp::PackPointerText(n.doc + 10, n.address, n.type, sizeof n.doc - 10);
      native_defs[i] = {n.name, noop, METH_VARARGS, n.doc};
    }
    PyObject *f = PyCFunction_NewEx(&native_defs[i], nullptr, nullptr);
    if (!f || PyDict_SetItemString(d, n.name, f) < 0) Py_CLEAR(d);
    Py_XDECREF(f);
  }
  return d;
}

PyObject *_wrap_twin_dvs_seen(PyObject *, PyObject *args) {
  if (!PyArg_ParseTuple(args, ":twin_dvs_seen")) return nullptr;
  PyObject *out = PyList_New(0);
  for (size_t i = 0; out && i < g_seen.size(); ++i) {
    PyObject *v = PyLong_FromUnsignedLongLong(g_seen[i]);
    if (!v || PyList_Append(out, v) < 0) Py_CLEAR(out);
    Py_XDECREF(v);
  }
  g_seen.clear();
  return out;
}

PyObject *_wrap_twin_dvs_allocations(PyObject *, PyObject *args) {
  if (!PyArg_ParseTuple(args, ":twin_dvs_allocations")) return nullptr;
  PyObject *out = Py_BuildValue("(LL)", g_allocs, g_frees);
  g_allocs = g_frees = 0;
  return out;
}

// A wrapped pointer, not owned, to the given address as the type of that
// mangled name (a type of any module of the registry).
PyObject *_wrap_twin_pointer(PyObject *, PyObject *args) {
  unsigned long long address;
  const char *name;
  if (!PyArg_ParseTuple(args, "Ks:twin_pointer", &address, &name)) return nullptr;
  dp::TypeDescriptor *ty = dp::FindTypeByName(dp::g_module, name);
  if (!ty) {
    PyErr_Format(PyExc_ValueError, "no type %s in the registry", name);
    return nullptr;
  }
  return dp::NewPointerObject(reinterpret_cast<void *>(address), ty, 0);
}
