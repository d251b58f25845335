// Wrapped pointers (SwigPyObject) and packed byte blocks (SwigPyPacked).
// Both type names are fixed: other modules sharing the registry recognise
// each other's objects by them.
#include <stdio.h>
#include <string.h>

#include "dpcli/runtime.h"

namespace dp {

namespace {

const char kDoc[] = "Swig object carries a C/C++ instance pointer";
PyObject *g_this = nullptr;

}  // namespace

SwigPyObject *chain_next(SwigPyObject *s) {
  return s->next && is_pyobject(s->next) ? (SwigPyObject *)s->next : nullptr;
}

// The number of distinct objects on the next chain that starts at s; the
// chain may loop back (append accepts any wrapped object, itself included),
// and then *cyclic is set.
size_t chain_length(SwigPyObject *s, bool *cyclic) {
  SwigPyObject *slow = s, *fast = s;
  *cyclic = false;
  while (fast && chain_next(fast)) {
    slow = chain_next(slow);
    fast = chain_next(chain_next(fast));
    if (slow == fast) {
      *cyclic = true;
      break;
    }
  }
  size_t n = 0;
  if (!*cyclic) {
    for (SwigPyObject *p = s; p; p = chain_next(p))
      ++n;
    return n;
  }
  // The objects before the loop, then the loop itself.
  for (slow = s; slow != fast; slow = chain_next(slow), fast = chain_next(fast))
    ++n;
  fast = slow;
  do {
    ++n;
    fast = chain_next(fast);
  } while (fast != slow);
  return n;
}

namespace {

PyObject *repr_one(SwigPyObject *s) {
  return PyUnicode_FromFormat("<Swig Object of type '%s' at %p>", pretty_name(s->ty),
                              (void *)s);
}

// The reprs of the chain, each distinct object once; a chain that loops back
// ends in "..." instead of recursing for ever.
PyObject *pyobject_repr(PyObject *self) {
  bool cyclic;
  size_t n = chain_length((SwigPyObject *)self, &cyclic);
  PyObject *parts = PyList_New(0);
  if (!parts)
    return nullptr;
  SwigPyObject *s = (SwigPyObject *)self;
  for (size_t i = 0; i < n; ++i, s = chain_next(s)) {
    PyObject *one = repr_one(s);
    if (!one || PyList_Append(parts, one) < 0) {
      Py_XDECREF(one);
      Py_DECREF(parts);
      return nullptr;
    }
    Py_DECREF(one);
  }
  if (cyclic) {
    PyObject *dots = PyUnicode_FromString("...");
    if (!dots || PyList_Append(parts, dots) < 0) {
      Py_XDECREF(dots);
      Py_DECREF(parts);
      return nullptr;
    }
    Py_DECREF(dots);
  }
  PyObject *empty = PyUnicode_FromString("");
  PyObject *repr = empty ? PyUnicode_Join(empty, parts) : nullptr;
  Py_XDECREF(empty);
  Py_DECREF(parts);
  return repr;
}

PyObject *pyobject_repr_method(PyObject *self, PyObject *) {
  return pyobject_repr(self);
}

PyObject *pyobject_str(PyObject *self) {
  SwigPyObject *s = (SwigPyObject *)self;
  char buf[1024];
  const char *name = s->ty ? s->ty->name : "";
  if (!PackPointerText(buf, s->ptr, name, sizeof buf)) {
    PyErr_SetString(PyExc_ValueError, "pointer text does not fit in 1024 bytes");
    return nullptr;
  }
  return PyUnicode_FromString(buf);
}

PyObject *pyobject_int(PyObject *self) {
  return PyLong_FromVoidPtr(((SwigPyObject *)self)->ptr);
}

PyObject *pyobject_richcompare(PyObject *a, PyObject *b, int op) {
  if ((op != Py_EQ && op != Py_NE) || !is_pyobject(a) || !is_pyobject(b))
    Py_RETURN_NOTIMPLEMENTED;
  bool same = ((SwigPyObject *)a)->ptr == ((SwigPyObject *)b)->ptr;
  return PyBool_FromLong(op == Py_EQ ? same : !same);
}

// Calls the class destructor for an owned pointer that is being collected.
// A pending exception is kept aside so that the destructor runs clean, and a
// failing destructor is reported as unraisable: leaving an exception set
// from a deallocator would surface at an unrelated place or abort.
void destroy_owned(SwigPyObject *s) {
  // Released already (through another pointer, or by delete_<C>): the memory
  // goes when the last holder does.
  if (!s->ptr)
    return;
  uint32_t b = block_of(s);
  if (b) {
    Block *e = block_at(b);
    if (e->released)
      return;
    // A copy the module made for this pointer alone, of a type that has no
    // class: it goes with its owner.
    if (e->autofree && s->ptr == e->base) {
      block_release(b);  // freed when this object lets go of it
      return;
    }
  }
  ClassClientData *data = s->ty ? s->ty->client_data : nullptr;
  PyObject *destroy = data ? data->destroy : nullptr;
  if (!destroy) {
    printf("swig/python detected a memory leak of type '%s', no destructor found.\n",
           s->ty ? pretty_name(s->ty) : "unknown");
    return;
  }
  // Registering the class again during the call may drop the class data.
  Py_INCREF(destroy);
  int delargs = data->delargs;
  PyObject *et, *ev, *tb;
  PyErr_Fetch(&et, &ev, &tb);
  PyObject *res;
  if (delargs) {
    PyObject *tmp = new_pointer_in(s->ptr, s->ty, NEW_NO_SHADOW, b);
    res = tmp ? PyObject_CallOneArg(destroy, tmp) : nullptr;
    Py_XDECREF(tmp);
  } else {
    PyCFunction meth = PyCFunction_GET_FUNCTION(destroy);
    PyObject *mself = PyCFunction_GET_FLAGS(destroy) & METH_STATIC
                          ? nullptr : PyCFunction_GET_SELF(destroy);
    res = meth(mself, (PyObject *)s);
  }
  if (res)
    Py_DECREF(res);
  else
    PyErr_WriteUnraisable(destroy);
  Py_DECREF(destroy);
  PyErr_Restore(et, ev, tb);
}

void pyobject_dealloc(PyObject *self) {
  SwigPyObject *s = (SwigPyObject *)self;
  PyObject *next = s->next;
  if (s->own == 1)
    destroy_owned(s);
  block_drop(block_of(s));
  // Release a chain held only by this object link by link: releasing it
  // recursively would overflow the C stack on a long chain.
  while (next && Py_REFCNT(next) == 1 && is_pyobject(next)) {
    SwigPyObject *n = (SwigPyObject *)next;
    next = n->next;
    n->next = nullptr;
    Py_DECREF(n);
  }
  Py_XDECREF(next);
  PyObject_Free(self);
}

PyObject *m_disown(PyObject *self, PyObject *) {
  ((SwigPyObject *)self)->own = 0;
  Py_RETURN_NONE;
}

PyObject *m_acquire(PyObject *self, PyObject *) {
  ((SwigPyObject *)self)->own = 1;
  Py_RETURN_NONE;
}

PyObject *m_own(PyObject *self, PyObject *args) {
  PyObject *val = nullptr;
  if (!PyArg_UnpackTuple(args, "own", 0, 1, &val))
    return nullptr;
  SwigPyObject *s = (SwigPyObject *)self;
  PyObject *before = PyBool_FromLong(s->own);
  if (val) {
    int truth = PyObject_IsTrue(val);
    if (truth < 0) {
      Py_DECREF(before);
      return nullptr;
    }
    s->own = truth ? 1 : 0;
  }
  return before;
}

PyObject *m_append(PyObject *self, PyObject *other) {
  if (!is_pyobject(other)) {
    PyErr_SetString(PyExc_TypeError, "Attempt to append a non SwigPyObject");
    return nullptr;
  }
  SwigPyObject *s = (SwigPyObject *)self;
  Py_INCREF(other);
  Py_XSETREF(s->next, other);
  Py_RETURN_NONE;
}

PyObject *m_next(PyObject *self, PyObject *) {
  SwigPyObject *s = (SwigPyObject *)self;
  if (s->next) {
    Py_INCREF(s->next);
    return s->next;
  }
  Py_RETURN_NONE;
}

PyMethodDef pyobject_methods[] = {
    {"disown", m_disown, METH_NOARGS, "releases ownership of the pointer"},
    {"acquire", m_acquire, METH_NOARGS, "aquires ownership of the pointer"},
    {"own", m_own, METH_VARARGS, "returns/sets ownership of the pointer"},
    {"append", m_append, METH_O, "appends another 'this' object"},
    {"next", m_next, METH_NOARGS, "returns the next 'this' object"},
    // Coexists with the repr slot's wrapper, which would otherwise hide it.
    {"__repr__", pyobject_repr_method, METH_NOARGS | METH_COEXIST,
     "returns object representation"},
    {nullptr, nullptr, 0, nullptr},
};

PyNumberMethods pyobject_number = [] {
  PyNumberMethods n{};
  n.nb_int = pyobject_int;
  return n;
}();

// ---- packed blocks

bool packed_hex(const SwigPyPacked *p, char *buf, size_t size) {
  if ((p->size + 1) * 2 > size)
    return false;
  static const char hex[] = "0123456789abcdef";
  const unsigned char *b = (const unsigned char *)p->pack;
  char *o = buf;
  *o++ = '_';
  for (size_t i = 0; i < p->size; ++i) {
    *o++ = hex[b[i] >> 4];
    *o++ = hex[b[i] & 15];
  }
  *o = 0;
  return true;
}

PyObject *packed_repr(PyObject *self) {
  SwigPyPacked *p = (SwigPyPacked *)self;
  char buf[1024];
  const char *name = p->ty ? p->ty->name : "";
  if (packed_hex(p, buf, sizeof buf))
    return PyUnicode_FromFormat("<Swig Packed at %s%s>", buf, name);
  return PyUnicode_FromFormat("<Swig Packed %s>", name);
}

PyObject *packed_str(PyObject *self) {
  SwigPyPacked *p = (SwigPyPacked *)self;
  char buf[1024];
  const char *name = p->ty ? p->ty->name : "";
  if (packed_hex(p, buf, sizeof buf))
    return PyUnicode_FromFormat("%s%s", buf, name);
  return PyUnicode_FromString(name);
}

void packed_dealloc(PyObject *self) {
  if (is_packed(self))
    free(((SwigPyPacked *)self)->pack);
  PyObject_Free(self);
}

PyTypeObject make_pyobject_type() {
  PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
  t.tp_name = "SwigPyObject";
  t.tp_basicsize = sizeof(SwigPyObject);
  t.tp_dealloc = pyobject_dealloc;
  t.tp_repr = pyobject_repr;
  t.tp_as_number = &pyobject_number;
  t.tp_str = pyobject_str;
  t.tp_getattro = PyObject_GenericGetAttr;
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc = kDoc;
  t.tp_richcompare = pyobject_richcompare;
  t.tp_methods = pyobject_methods;
  return t;
}

PyTypeObject make_packed_type() {
  PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
  t.tp_name = "SwigPyPacked";
  t.tp_basicsize = sizeof(SwigPyPacked);
  t.tp_dealloc = packed_dealloc;
  t.tp_repr = packed_repr;
  t.tp_str = packed_str;
  t.tp_getattro = PyObject_GenericGetAttr;
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc = kDoc;
  return t;
}

PyTypeObject g_packed_type = make_packed_type();
bool g_pyobject_ready = false, g_packed_ready = false;

}  // namespace

PyTypeObject g_pyobject_type = make_pyobject_type();

static_assert(sizeof(SwigPyObject) == 48, "SwigPyObject instance size");
static_assert(sizeof(SwigPyPacked) == 40, "SwigPyPacked instance size");

PyTypeObject *pyobject_type() {
  if (!g_pyobject_ready) {
    if (PyType_Ready(&g_pyobject_type) < 0)
      return nullptr;
    g_pyobject_ready = true;
  }
  return &g_pyobject_type;
}

PyTypeObject *packed_type() {
  if (!g_packed_ready) {
    if (PyType_Ready(&g_packed_type) < 0)
      return nullptr;
    g_packed_ready = true;
  }
  return &g_packed_type;
}

bool is_pyobject(PyObject *op) {
  PyTypeObject *t = Py_TYPE(op);
  if (t == &g_pyobject_type)
    return true;
  // Another module's type of the same runtime has the name and the layout;
  // a Python class that only has the name would be read as a pointer.
  return strcmp(t->tp_name, "SwigPyObject") == 0 &&
         t->tp_basicsize >= (Py_ssize_t)sizeof(SwigPyObject) &&
         !(t->tp_flags & Py_TPFLAGS_HAVE_GC);
}

bool is_packed(PyObject *op) {
  PyTypeObject *t = Py_TYPE(op);
  return t == &g_packed_type || strcmp(t->tp_name, "SwigPyPacked") == 0;
}

PyObject *this_string() {
  if (!g_this)
    g_this = PyUnicode_InternFromString("this");
  return g_this;
}

void forget_this_string() { Py_CLEAR(g_this); }

const char *pretty_name(const TypeDescriptor *ty) {
  if (!ty)
    return "unknown";
  if (!ty->pretty)
    return ty->name;
  const char *last = strrchr(ty->pretty, '|');
  return last ? last + 1 : ty->pretty;
}

PyObject *new_pyobject(void *ptr, TypeDescriptor *ty, int own) {
  PyTypeObject *t = pyobject_type();
  if (!t)
    return nullptr;
  SwigPyObject *s = PyObject_New(SwigPyObject, t);
  if (!s)
    return PyErr_NoMemory();
  s->ptr = ptr;
  s->ty = ty;
  s->own = own;
  s->block = 0;
  s->next = nullptr;
  return (PyObject *)s;
}

PyObject *new_packed(void *data, size_t size, TypeDescriptor *ty) {
  PyTypeObject *t = packed_type();
  if (!t)
    return nullptr;
  SwigPyPacked *p = PyObject_New(SwigPyPacked, t);
  if (!p)
    return PyErr_NoMemory();
  p->pack = malloc(size ? size : 1);
  if (!p->pack) {
    PyObject_Free(p);
    return PyErr_NoMemory();
  }
  memcpy(p->pack, data, size);
  p->ty = ty;
  p->size = size;
  return (PyObject *)p;
}

// Whether object's allocator makes a whole instance of t, the check that
// Python's object.__new__ makes too: a class built on another native type
// (dict, a ctypes structure, type itself) would be left half made, and
// using it would crash. Such a class gets the bare pointer instead.
static bool object_allocator_fits(PyTypeObject *t) {
  PyTypeObject *base = t;
  while (base && (base->tp_flags & Py_TPFLAGS_HEAPTYPE))
    base = base->tp_base;
  return base && base->tp_new == PyBaseObject_Type.tp_new;
}

PyObject *NewPointerObject(void *ptr, TypeDescriptor *ty, int flags) {
  return new_pointer_in(ptr, ty, flags, 0);
}

PyObject *new_pointer_in(void *ptr, TypeDescriptor *ty, int flags, uint32_t b) {
  if (!ptr)
    Py_RETURN_NONE;
  ClassClientData *data = ty ? ty->client_data : nullptr;
  int own = flags & NEW_OWN;
  if (data && data->pytype) {
    // Another module's class whose instances are the wrapped objects.
    SwigPyObject *s = PyObject_New(SwigPyObject, data->pytype);
    if (!s) {
      PyErr_Clear();
      Py_RETURN_NONE;
    }
    s->ptr = ptr;
    s->ty = ty;
    s->own = own;
    s->block = 0;  // not our type: it holds no block
    s->next = nullptr;
    return (PyObject *)s;
  }
  PyObject *robj = new_pyobject(ptr, ty, own);
  if (robj && b) {
    // Held before any Python code runs to make the shadow instance.
    block_hold(b);
    ((SwigPyObject *)robj)->block = b;
  }
  if (!robj || !data || (flags & NEW_NO_SHADOW))
    return robj;
  PyObject *inst = nullptr;
  if (data->newraw) {
    inst = PyObject_CallObject(data->newraw, data->newargs);
  } else if (PyType_Check(data->newargs) &&
             object_allocator_fits((PyTypeObject *)data->newargs)) {
    PyObject *empty = PyTuple_New(0);
    if (empty) {
      inst = PyBaseObject_Type.tp_new((PyTypeObject *)data->newargs, empty, nullptr);
      Py_DECREF(empty);
    }
    if (inst)
      PyType_Modified((PyTypeObject *)data->newargs);
  }
  if (inst && PyObject_SetAttr(inst, this_string(), robj) < 0)
    Py_CLEAR(inst);
  if (!inst) {
    PyErr_Clear();
    return robj;
  }
  Py_DECREF(robj);
  return inst;
}

}  // namespace dp
