// The type registry: this module's descriptors joined into the process-wide
// ring of modules found through a named capsule, the lookups over it, and
// the conversion of Python objects to native pointers.
#include <string.h>

#include "dpcli/runtime.h"
#include "structmember.h"

namespace dp {

void forget_this_string();
SwigPyObject *chain_next(SwigPyObject *s);
size_t chain_length(SwigPyObject *s, bool *cyclic);

TypeModule *g_module = nullptr;

namespace {

const char kCapsuleName[] = "swig_runtime_data4.type_pointer_capsule";
TypeModule *g_ring_head = nullptr;
bool g_ring_looked_up = false;

// Walks the table of the module that made the capsule and drops what the
// class data hold. Runs when the capsule's holder module goes away.
void capsule_destructor(PyObject *capsule) {
  TypeModule *mod = (TypeModule *)PyCapsule_GetPointer(capsule, kCapsuleName);
  if (!mod) {
    PyErr_Clear();
    return;
  }
  for (size_t i = 0; i < mod->size; ++i) {
    TypeDescriptor *ty = mod->types[i];
    if (ty && ty->owns_client_data && ty->client_data) {
      ClassClientData *d = ty->client_data;
      Py_XDECREF(d->newraw);
      Py_XDECREF(d->newargs);
      Py_XDECREF(d->destroy);
    }
  }
  forget_this_string();
}

TypeModule *find_ring() {
  if (g_ring_looked_up)
    return g_ring_head;
  void *p = PyCapsule_Import(kCapsuleName, 0);
  if (!p) {
    PyErr_Clear();
    return nullptr;
  }
  g_ring_head = (TypeModule *)p;
  g_ring_looked_up = true;
  return g_ring_head;
}

void publish_ring(TypeModule *mod) {
  PyObject *holder = PyImport_AddModule("swig_runtime_data4");  // borrowed
  PyObject *capsule = PyCapsule_New(mod, kCapsuleName, capsule_destructor);
  if (holder && capsule &&
      PyModule_AddObject(holder, "type_pointer_capsule", capsule) == 0) {
    g_ring_head = mod;
    g_ring_looked_up = true;
    return;
  }
  PyErr_Clear();
  Py_XDECREF(capsule);
}

void link_cast(TypeDescriptor *ty, CastEntry *e) {
  CastEntry *head = ty->cast;
  if (head)
    head->prev = e;
  e->next = head;
  e->prev = nullptr;
  ty->cast = e;
}

TypeDescriptor *search_module(TypeModule *m, const char *name) {
  size_t lo = 0, hi = m->size;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    TypeDescriptor *probe = m->types[mid];
    if (!probe || !probe->name)
      break;
    int cmp = strcmp(name, probe->name);
    if (cmp == 0)
      return probe;
    if (cmp < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

}  // namespace

TypeDescriptor *FindTypeByName(TypeModule *start, const char *name) {
  TypeModule *m = start;
  if (!m)
    return nullptr;
  do {
    if (TypeDescriptor *t = search_module(m, name))
      return t;
    m = m->next;
  } while (m && m != start);
  return nullptr;
}

// FindTypeByName over the other modules of the ring, from mod->next on.
static TypeDescriptor *find_in_others(TypeModule *mod, const char *name) {
  for (TypeModule *m = mod->next; m && m != mod; m = m->next)
    if (TypeDescriptor *t = search_module(m, name))
      return t;
  return nullptr;
}

void join_registry(TypeModule *mod) {
  g_module = mod;
  bool first = false;
  if (!mod->next) {
    mod->next = mod;
    first = true;
  }
  TypeModule *head = find_ring();
  if (!head) {
    publish_ring(mod);
  } else {
    bool present = false;
    TypeModule *m = head;
    do {
      if (m == mod) {
        present = true;
        break;
      }
      m = m->next;
    } while (m && m != head);
    if (present)
      return;
    mod->next = head->next;
    head->next = mod;
  }
  if (!first)
    return;
  bool others = mod->next != mod;
  for (size_t i = 0; i < mod->size; ++i) {
    TypeDescriptor *own = mod->initial_types[i];
    TypeDescriptor *chosen = own;
    if (others) {
      if (TypeDescriptor *found = find_in_others(mod, own->name)) {
        chosen = found;
        if (own->client_data)
          found->client_data = own->client_data;
      }
    }
    for (CastEntry *e = mod->initial_casts[i]; e->type; ++e) {
      TypeDescriptor *found = others ? find_in_others(mod, e->type->name) : nullptr;
      if (found) {
        if (chosen == own) {
          e->type = found;
          link_cast(chosen, e);
        } else if (!FindCast(e->type->name, chosen)) {
          link_cast(chosen, e);
        }
      } else {
        link_cast(chosen, e);
      }
    }
    mod->types[i] = chosen;
  }
  mod->types[mod->size] = nullptr;
}

CastEntry *FindCast(const char *name, TypeDescriptor *ty) {
  if (!ty)
    return nullptr;
  for (CastEntry *e = ty->cast; e; e = e->next) {
    if (strcmp(e->type->name, name) != 0)
      continue;
    if (e != ty->cast) {
      // Move to the front: the next lookup of the same type is immediate.
      e->prev->next = e->next;
      if (e->next)
        e->next->prev = e->prev;
      e->prev = nullptr;
      e->next = ty->cast;
      ty->cast->prev = e;
      ty->cast = e;
    }
    return e;
  }
  return nullptr;
}

SlotCache g_slot_cache[64];

Py_ssize_t this_offset(PyTypeObject *tp) {
  PyObject *name = this_string();
  Py_ssize_t offset = -1;
  if (name && tp->tp_getattro == PyObject_GenericGetAttr) {
    PyObject *d = _PyType_Lookup(tp, name);
    if (d && Py_TYPE(d) == &PyMemberDescr_Type) {
      PyMemberDef *m = ((PyMemberDescrObject *)d)->d_member;
      if (m->type == T_OBJECT_EX)
        offset = m->offset;
    }
  }
  // The lookup gives the type a version tag when it can have one.
  if (tp->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG)
    g_slot_cache[slot_cache_index(tp)] = SlotCache{tp, tp->tp_version_tag, offset};
  return offset;
}

// A chain of "this" attributes longer than this is taken for a cycle.
static const int kMaxThisHops = 1000;

SwigPyObject *find_wrapped(PyObject *obj) {
  Py_INCREF(obj);
  for (int hop = 0; hop <= kMaxThisHops; ++hop) {
    if (is_pyobject(obj))
      return (SwigPyObject *)obj;
    PyObject *next = (PyObject *)this_slot(obj);
    if (next) {
      Py_INCREF(next);
    } else {
      PyObject *name = this_string();
      next = name ? PyObject_GetAttr(obj, name) : nullptr;
    }
    Py_DECREF(obj);
    if (!next) {
      PyErr_Clear();
      return nullptr;
    }
    // Kept as a new reference: a "this" made on demand would otherwise be
    // freed under us.
    obj = next;
  }
  Py_DECREF(obj);
  return nullptr;
}

int match_pointer(PyObject *obj, TypeDescriptor *ty, SwigPyObject **top,
                  SwigPyObject **hit) {
  *top = find_wrapped(obj);
  SwigPyObject *s = *top;
  // Each object of the chain is tried once, also when the chain loops back.
  // The chain is measured only when the first object does not match: most
  // conversions end there.
  size_t left = 1;
  bool measured = false;
  for (; s && left; --left) {
    if (!ty || s->ty == ty || (s->ty && FindCast(s->ty->name, ty))) {
      *hit = s;
      return OK;
    }
    if (!measured) {
      bool cyclic;
      left = chain_length(*top, &cyclic);
      measured = true;
    }
    s = chain_next(s);
  }
  return ERR_GENERIC;
}

// Whether releasing top, found through obj's "this", frees it: nothing else
// holds it.
static bool dies_with_release(PyObject *obj, SwigPyObject *top) {
  return (PyObject *)top != obj && Py_REFCNT(top) == 1;
}

// The address that s gives as a ty pointer (s matched ty).
static void *cast_pointer(SwigPyObject *s, TypeDescriptor *ty) {
  if (!ty || s->ty == ty)
    return s->ptr;
  CastEntry *e = FindCast(s->ty->name, ty);
  int newmem = 0;
  return e && e->converter ? e->converter(s->ptr, &newmem) : s->ptr;
}

int ToPointerPinned(PyObject *obj, void **out, TypeDescriptor *ty, int flags,
                    uint32_t *pin) {
  if (pin)
    *pin = 0;
  if (!obj)
    return ERR_GENERIC;
  if (obj == Py_None) {
    if (out)
      *out = nullptr;
    return OK;
  }
  if (Py_TYPE(obj) == &g_pyobject_type && ((SwigPyObject *)obj)->ty == ty && ty) {
    // The common case: our own wrapped pointer of the exact type, borrowed
    // from the caller's arguments for the whole call.
    SwigPyObject *s = (SwigPyObject *)obj;
    if (out)
      *out = s->ptr;
    if (flags & CONVERT_DISOWN)
      s->own = 0;
    if (pin) {
      *pin = s->block;
      block_hold(*pin);
    }
    return OK;
  }
  SwigPyObject *top, *s;
  if (match_pointer(obj, ty, &top, &s) != OK) {
    Py_XDECREF(top);
    return ERR_GENERIC;
  }
  uint32_t b = block_of(s);
  if (dies_with_release(obj, top) && !(pin && b) && !(Py_TYPE(s) == &g_pyobject_type && !s->own)) {
    // A "this" made on demand whose object holds the only claim on the
    // memory (it owns it, or it is another module's pointer whose memory
    // we cannot hold): the memory goes as soon as it is let go of.
    Py_DECREF(top);
    return ERR_VALUE;
  }
  if (out)
    *out = cast_pointer(s, ty);
  if (flags & CONVERT_DISOWN)
    s->own = 0;
  // Held before top goes: a "this" made on demand may hold the only owner.
  if (pin) {
    *pin = b;
    block_hold(b);
  }
  Py_DECREF(top);
  return OK;
}

int ToPointerHandle(PyObject *obj, void **out, TypeDescriptor *ty, uint32_t *pin,
                    SwigPyObject **handle) {
  *pin = 0;
  *handle = nullptr;
  if (obj == Py_None) {
    *out = nullptr;
    return OK;
  }
  SwigPyObject *top, *s;
  if (match_pointer(obj, ty, &top, &s) != OK) {
    Py_XDECREF(top);
    return ERR_GENERIC;
  }
  *out = cast_pointer(s, ty);
  *pin = block_of(s);
  block_hold(*pin);
  // The handle itself is kept: the chain's head may hold it only while `top`
  // lives.
  Py_INCREF(s);
  *handle = s;
  Py_DECREF(top);
  return OK;
}

int ToPointer(PyObject *obj, void **out, TypeDescriptor *ty, int flags) {
  return ToPointerPinned(obj, out, ty, flags, nullptr);
}

int ToPointerPeek(PyObject *obj, void **out, TypeDescriptor *ty, uint32_t *block,
                  uint32_t *pin) {
  if (ty && Py_TYPE(obj) == &g_pyobject_type && ((SwigPyObject *)obj)->ty == ty) {
    SwigPyObject *s = (SwigPyObject *)obj;
    *out = s->ptr;
    *block = s->block;
    *pin = 0;
    return OK;
  }
  // A shadow instance: its "this" slot holds the pointer while it lives.
  SwigPyObject *s = ty ? this_slot(obj) : nullptr;
  if (s && s->ty == ty) {
    *out = s->ptr;
    *block = s->block;
    *pin = 0;
    return OK;
  }
  int res = ToPointerPinned(obj, out, ty, 0, pin);
  *block = *pin;
  return res;
}

static int hexval(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

int ToFunctionPointer(PyObject *obj, void **out, TypeDescriptor *ty) {
  if (!PyCFunction_CheckExact(obj))
    return ToPointer(obj, out, ty, 0);
  const char *doc = ((PyCFunctionObject *)obj)->m_ml->ml_doc;
  const char *mark = doc ? strstr(doc, "swig_ptr: ") : nullptr;
  if (!mark || !ty)
    return ERR_GENERIC;
  const char *text = mark + 10;
  void *addr = nullptr;
  const char *name;
  if (*text == '_') {
    unsigned char bytes[sizeof(void *)];
    const char *c = text + 1;
    for (size_t i = 0; i < sizeof bytes; ++i) {
      int hi = hexval(c[2 * i]);
      int lo = hi < 0 ? -1 : hexval(c[2 * i + 1]);
      if (lo < 0)
        return ERR_GENERIC;
      bytes[i] = (unsigned char)(hi << 4 | lo);
    }
    memcpy(&addr, bytes, sizeof addr);
    name = c + 2 * sizeof bytes;
  } else if (strcmp(text, "NULL") == 0) {
    if (!ty->name)
      return ERR_GENERIC;
    name = ty->name;
  } else {
    return ERR_GENERIC;
  }
  CastEntry *e = FindCast(name, ty);
  if (!e)
    return ERR_GENERIC;
  if (e->converter) {
    int newmem = 0;
    addr = e->converter(addr, &newmem);
  }
  *out = addr;
  return OK;
}

char *PackPointerText(char *buf, const void *ptr, const char *name, size_t size) {
  if (size < 18)
    return nullptr;
  static const char hex[] = "0123456789abcdef";
  unsigned char bytes[sizeof ptr];
  memcpy(bytes, &ptr, sizeof ptr);
  char *o = buf;
  *o++ = '_';
  for (unsigned char b : bytes) {
    *o++ = hex[b >> 4];
    *o++ = hex[b & 15];
  }
  if (strlen(name) + 1 > size - 17)
    return nullptr;
  memcpy(o, name, strlen(name) + 1);
  return buf;
}

TypeDescriptor *char_descriptor() {
  static bool looked = false;
  static TypeDescriptor *found = nullptr;
  if (looked)
    return found;
  looked = true;
  found = FindTypeByName(g_module, "_p_char");
  if (found)
    return found;
  TypeModule *m = g_module;
  do {
    for (size_t i = 0; i < m->size && !found; ++i) {
      const char *p = m->types[i] ? m->types[i]->pretty : nullptr;
      while (p && *p && !found) {
        // Compare one '|'-separated alternative with "_p_char", blanks ignored.
        const char *want = "_p_char";
        const char *q = p;
        while (*q && *q != '|') {
          if (*q != ' ') {
            if (*q != *want)
              break;
            ++want;
          }
          ++q;
        }
        if ((*q == 0 || *q == '|') && *want == 0)
          found = m->types[i];
        while (*q && *q != '|')
          ++q;
        p = *q ? q + 1 : nullptr;
      }
    }
    m = m->next;
  } while (m && m != g_module && !found);
  return found;
}

// ---- class data

static ClassClientData *make_class_data(PyObject *cls) {
  ClassClientData *d = (ClassClientData *)calloc(1, sizeof *d);
  if (!d)
    return nullptr;
  Py_INCREF(cls);
  d->klass = cls;
  if (PyType_Check(cls)) {
    d->newraw = nullptr;
    Py_INCREF(cls);
    d->newargs = cls;
  } else {
    d->newraw = PyObject_GetAttrString(cls, "__new__");
    if (d->newraw) {
      d->newargs = PyTuple_Pack(1, cls);
    } else {
      PyErr_Clear();
      Py_INCREF(cls);
      d->newargs = cls;
    }
  }
  d->destroy = PyObject_GetAttrString(cls, "__swig_destroy__");
  if (!d->destroy)
    PyErr_Clear();
  if (d->destroy) {
    int flags = PyCFunction_Check(d->destroy) ? PyCFunction_GET_FLAGS(d->destroy) : 0;
    d->delargs = !(flags & METH_O);
  }
  d->implicitconv = 0;
  d->pytype = nullptr;
  return d;
}

static void attach_class_data(TypeDescriptor *ty, ClassClientData *d) {
  ty->client_data = d;
  for (CastEntry *e = ty->cast; e; e = e->next)
    if (!e->converter && e->type != ty && !e->type->client_data)
      attach_class_data(e->type, d);
}

static void free_class_data(ClassClientData *d) {
  Py_XDECREF(d->klass);
  Py_XDECREF(d->newraw);
  Py_XDECREF(d->newargs);
  Py_XDECREF(d->destroy);
  free(d);
}

PyObject *swigregister(PyObject *args, int ty) {
  PyObject *cls;
  if (!PyArg_ParseTuple(args, "O:swigregister", &cls))
    return nullptr;
  ClassClientData *d = make_class_data(cls);
  if (!d)
    return PyErr_NoMemory();
  TypeDescriptor *t = T(ty);
  ClassClientData *old = t->owns_client_data ? t->client_data : nullptr;
  attach_class_data(t, d);
  t->owns_client_data = 1;
  if (old) {
    // Registering again replaces the class data everywhere the old one was
    // shared (equivalent types, other modules' descriptors), then frees it.
    TypeModule *m = g_module;
    do {
      for (size_t i = 0; i < m->size; ++i)
        if (m->types[i] && m->types[i]->client_data == old)
          m->types[i]->client_data = d;
      m = m->next;
    } while (m && m != g_module);
    free_class_data(old);
  }
  Py_RETURN_NONE;
}

}  // namespace dp
