// Record constructors, destructors and field accessors. One generic getter
// and setter serve every field; the generated table row of a field says
// where it lies and which access kind and conversion rule apply.
#include <stdio.h>
#include <string.h>

#include "dpcli/runtime.h"
#include "structmember.h"

namespace dp {

namespace {

// Reads an unsigned little-endian value of 1..8 bytes (host order on the
// platforms the libraries run on, which store integers as they are).
unsigned long long load(const unsigned char *p, uint32_t width) {
  // The common widths as single loads; memcpy of a variable size would be
  // a call.
  switch (width) {
  case 1: return *p;
  case 2: { uint16_t v; memcpy(&v, p, 2); return v; }
  case 4: { uint32_t v; memcpy(&v, p, 4); return v; }
  case 8: { uint64_t v; memcpy(&v, p, 8); return v; }
  }
  unsigned long long v = 0;
  memcpy(&v, p, width > 8 ? 8 : width);
  return v;
}

void store(unsigned char *p, uint32_t width, unsigned long long v) {
  switch (width) {
  case 1: *p = (unsigned char)v; return;
  case 2: { uint16_t w = (uint16_t)v; memcpy(p, &w, 2); return; }
  case 4: { uint32_t w = (uint32_t)v; memcpy(p, &w, 4); return; }
  case 8: { uint64_t w = v; memcpy(p, &w, 8); return; }
  }
  memcpy(p, &v, width > 8 ? 8 : width);
}

// Converts a value by a field's rule into 64 bits; the result code of the rule.
int convert(Rule rule, PyObject *obj, unsigned long long *out) {
  switch (rule) {
  case R_UCHAR: { unsigned char v; int r = ToUnsignedChar(obj, &v); *out = v; return r; }
  case R_USHORT: { unsigned short v; int r = ToUnsignedShort(obj, &v); *out = v; return r; }
  case R_UINT: { unsigned int v; int r = ToUnsignedInt(obj, &v); *out = v; return r; }
  case R_ULL: return ToUnsignedLongLong(obj, out);
  case R_INT: { int v = 0; int r = ToInt(obj, &v); *out = (unsigned long long)(long long)v; return r; }
  case R_CHAR: { char v = 0; int r = ToChar(obj, &v); *out = (unsigned char)v; return r; }
  case R_SIZE: { size_t v = 0; int r = ToSize(obj, &v); *out = v; return r; }
  default: return ERR_TYPE;
  }
}

PyObject *null_record(const char *text) {
  // The record argument was None: nothing may be read or written through it.
  PyErr_Format(PyExc_ValueError, "invalid null reference %s", text);
  return nullptr;
}

// Unpacks an accessor's one or two arguments. The common case is read
// straight from the tuple; any other call goes through the tuple parser,
// whose error names the function.
inline bool unpack1(PyObject *args, const char *fmt, PyObject **a) {
  if (PyTuple_CheckExact(args) && PyTuple_GET_SIZE(args) == 1) {
    *a = PyTuple_GET_ITEM(args, 0);
    return true;
  }
  return PyArg_ParseTuple(args, fmt, a);
}

inline bool unpack2(PyObject *args, const char *fmt, PyObject **a, PyObject **b) {
  if (PyTuple_CheckExact(args) && PyTuple_GET_SIZE(args) == 2) {
    *a = PyTuple_GET_ITEM(args, 0);
    *b = PyTuple_GET_ITEM(args, 1);
    return true;
  }
  return PyArg_ParseTuple(args, fmt, a, b);
}

// Converts the record argument of an accessor; false with the argument
// error raised. The record's block is held (*pin) until the caller unpins.
bool record_arg(PyObject *obj, TypeDescriptor *ty, const char *error, void **rec,
                uint32_t *pin) {
  int res = ToPointerPinned(obj, rec, ty, 0, pin);
  if (res < 0)
    arg_error(res, error);
  return res >= 0;
}

// Whether the field lies inside the record's block; else raises.
bool field_outside(const FieldSpec *f, uint32_t pin, const void *rec) {
  size_t room = 0;
  if (block_has(pin, rec, (size_t)f->offset + f->width, &room))
    return false;
  PyErr_Format(PyExc_ValueError,
               "%s lies past the end of the record's memory: the field needs "
               "%zu bytes from the record's address, the block has %zu",
               f->name, (size_t)f->offset + f->width, room);
  return true;
}

inline bool field_in_block(const FieldSpec *f, uint32_t pin, const void *rec) {
  // Most records are blocks of their own size or larger: decided inline.
  if (!pin)
    return true;
  const Block *e = block_at(pin);
  if ((const char *)rec == e->base && (size_t)f->offset + f->width <= e->size)
    return true;
  return !field_outside(f, pin, rec);
}

// The source of a copy holds n bytes; else raises.
bool source_holds(const FieldSpec *f, uint32_t pin, const void *src, size_t n) {
  size_t room = 0;
  if (block_has(pin, src, n, &room))
    return true;
  PyErr_Format(PyExc_ValueError, "%s: the value's memory holds %zu bytes, the field needs %zu",
               f->set_arg2, room, n);
  return false;
}

}  // namespace

namespace {

// The value of a field of the record at rec, which lies in block pin.
PyObject *read_field(const FieldSpec *f, void *rec, uint32_t pin) {
  unsigned char *p = (unsigned char *)rec + f->offset;
  switch (f->access) {
  case A_U8:
  case A_U16:
  case A_U32:
    return FromUnsignedLong((unsigned long)load(p, f->width));
  case A_U64:
    return FromUnsignedLongLong(load(p, 8));
  case A_I32:
    // A one-byte enumeration reads zero-extended.
    return f->width == 4 ? FromLong((long)(int32_t)load(p, 4))
                         : FromLong((long)load(p, f->width));
  case A_BOOL:
    return FromChar((char)*p);
  case A_BITS: {
    unsigned long long v = load(p, f->width) >> f->bit_lo;
    unsigned bits = f->bit_hi - f->bit_lo + 1;
    return FromUnsignedLong((unsigned long)(v & ((1ULL << bits) - 1)));
  }
  case A_TEXT: {
    // Never reads past the field, also when it holds no NUL. A text declared
    // without a length starts the data that follows the record: it runs to
    // its NUL, but never past the end of a block this module knows.
    size_t room = f->width;
    if (room == 0 && block_has(pin, p, (size_t)-1, &room))
      return FromCharPtr((const char *)p);
    const void *nul = memchr(p, 0, room);
    size_t n = nul ? (size_t)((const unsigned char *)nul - p) : room;
    return FromCharPtrAndSize((const char *)p, n);
  }
  case A_MAC: {
    char buf[32];
    snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", p[0], p[1], p[2],
             p[3], p[4], p[5]);
    return PyUnicode_FromString(buf);
  }
  case A_ARRAY:
  case A_FLEX:
  case A_RECORD:
    // Points into the record: it holds the record's block.
    return new_pointer_in(p, T(f->elem_ty), 0, pin);
  case A_PTR: {
    // A block of ours given to the field comes back holding it again.
    void *v;
    memcpy(&v, p, sizeof v);
    return new_pointer_in(v, T(f->elem_ty), 0, block_by_base(v));
  }
  case A_STRING: {
    char *s;
    memcpy(&s, p, sizeof s);
    return FromCharPtr(s);
  }
  case A_VALUE:
    // The copy has no class and so no destructor: it goes with its owner.
    return new_owned_copy(p, f->width, T(f->elem_ty));
  }
  PyErr_SetString(PyExc_SystemError, "unknown field access kind");
  return nullptr;
}

// Converts a pointer value for a setter into *src, held in *pin; false with
// the error raised. A null value is refused with `null_text` when given.
bool pointer_value(const FieldSpec *f, PyObject *value, TypeDescriptor *ty, int flags,
                   const char *null_text, void **src, uint32_t *pin) {
  int res = ToPointerPinned(value, src, ty, flags, pin);
  if (res < 0) {
    arg_error(res, f->set_arg2);
    return false;
  }
  if (!*src && null_text) {
    PyErr_SetString(PyExc_ValueError, null_text);
    return false;
  }
  return true;
}

// Writes the field of the record at rec (null: the record was None) from
// value. The record is held by the caller throughout.
PyObject *write_field(const FieldSpec *f, unsigned char *p, PyObject *value) {
  int res;
  switch (f->access) {
  case A_U8:
  case A_U16:
  case A_U32:
  case A_U64:
  case A_I32:
  case A_BOOL:
  case A_BITS: {
    unsigned long long v;
    res = convert(f->rule, value, &v);
    if (res < 0) {
      arg_error(res, f->set_arg2);
      return nullptr;
    }
    if (!p)
      Py_RETURN_NONE;
    if (f->access == A_BITS) {
      unsigned bits = f->bit_hi - f->bit_lo + 1;
      unsigned long long mask = ((1ULL << bits) - 1) << f->bit_lo;
      unsigned long long old = load(p, f->width);
      store(p, f->width, (old & ~mask) | ((v << f->bit_lo) & mask));
    } else {
      store(p, f->width, v);
    }
    Py_RETURN_NONE;
  }
  case A_TEXT: {
    char buf[4096];
    res = ToCharArray(value, buf, f->width);
    if (res < 0) {
      arg_error(res, f->set_arg2);
      return nullptr;
    }
    if (!p)
      return null_record(f->set_arg1);
    memcpy(p, buf, f->width);
    Py_RETURN_NONE;
  }
  case A_MAC:
  case A_ARRAY:
  case A_FLEX:
  case A_RECORD:
  case A_VALUE: {
    // Copies from the value's memory: never from beyond a block we know.
    const char *null_text = f->access == A_RECORD ? nullptr : f->null_ref;
    void *src = nullptr;
    uint32_t pin;
    PyObject *r = nullptr;
    if (!pointer_value(f, value, T(f->elem_ty), 0, null_text, &src, &pin))
      goto done;
    if (!src && f->access == A_RECORD) {
      r = null_record(f->set_arg2);
      goto done;
    }
    if (f->access == A_FLEX) {
      r = Py_None;
      Py_INCREF(r);
      goto done;
    }
    if (!p) {
      if (f->access == A_MAC || f->access == A_ARRAY)
        r = null_record(f->set_arg1);
      else
        r = (Py_INCREF(Py_None), Py_None);
      goto done;
    }
    if (!source_holds(f, pin, src, f->width))
      goto done;
    memmove(p, src, f->width);
    r = Py_None;
    Py_INCREF(r);
  done:
    unpin(pin);
    return r;
  }
  case A_PTR: {
    void *v = nullptr;
    uint32_t pin;
    // A `void *` field takes any wrapped pointer, as a `void *` argument does.
    TypeDescriptor *ty = f->rule == R_ANY_POINTER ? nullptr : T(f->elem_ty);
    if (!pointer_value(f, value, ty, CONVERT_DISOWN, nullptr, &v, &pin))
      return nullptr;
    unpin(pin);
    if (p)
      memcpy(p, &v, sizeof v);
    Py_RETURN_NONE;
  }
  case A_STRING: {
    char *s = nullptr;
    int alloc = 0;
    res = ToCharPtr(value, &s, nullptr, &alloc);
    if (res < 0) {
      arg_error(res, f->set_arg2);
      return nullptr;
    }
    if (!p) {
      release_chars(s, alloc);
      return null_record(f->set_arg1);
    }
    char *copy = nullptr;
    if (s) {
      copy = strdup(s);
      if (!copy) {
        release_chars(s, alloc);
        return PyErr_NoMemory();
      }
      string_owned(copy);
    }
    char *old;
    memcpy(&old, p, sizeof old);
    if (old)
      string_disowned(old);
    free(old);
    memcpy(p, &copy, sizeof copy);
    release_chars(s, alloc);
    Py_RETURN_NONE;
  }
  }
  PyErr_SetString(PyExc_SystemError, "unknown field access kind");
  return nullptr;
}

// The field of the record at rec, which lies in block `block` (rec null:
// the record was None or has been released).
inline PyObject *get_at(const FieldSpec *f, void *rec, uint32_t block) {
  if (!rec)
    return null_record(f->get_arg1);
  return field_in_block(f, block, rec) ? read_field(f, rec, block) : nullptr;
}

// Writes the field of the record at rec from value and lets go of the pin
// that holds it: converting the value may run Python code that releases
// the record, and the pin keeps its memory until the write is done.
inline PyObject *set_at(const FieldSpec *f, void *rec, uint32_t pin, PyObject *value) {
  PyObject *r = nullptr;
  if (!rec || field_in_block(f, pin, rec))
    r = write_field(f, rec ? (unsigned char *)rec + f->offset : nullptr, value);
  unpin(pin);
  return r;
}

}  // namespace

PyObject *field_get(const FieldSpec *f, PyObject *args) {
  PyObject *obj;
  void *rec = nullptr;
  uint32_t block, pin;
  if (!unpack1(args, f->get_fmt, &obj))
    return nullptr;
  // The common case first, inline: our own pointer of the record's type.
  if (Py_TYPE(obj) == &g_pyobject_type && ((SwigPyObject *)obj)->ty == T(f->rec_ty)) {
    SwigPyObject *s = (SwigPyObject *)obj;
    return get_at(f, s->ptr, s->block);
  }
  // Reading runs no Python code before a pointer result holds the block.
  int res = ToPointerPeek(obj, &rec, T(f->rec_ty), &block, &pin);
  if (res < 0) {
    arg_error(res, f->get_arg1);
    return nullptr;
  }
  PyObject *r = get_at(f, rec, block);
  unpin(pin);
  return r;
}

PyObject *field_set(const FieldSpec *f, PyObject *args) {
  PyObject *obj, *value;
  void *rec = nullptr;
  uint32_t pin;
  if (!unpack2(args, f->set_fmt, &obj, &value) ||
      !record_arg(obj, T(f->rec_ty), f->set_arg1, &rec, &pin))
    return nullptr;
  return set_at(f, rec, pin, value);
}

// ---- field descriptors: a shadow class's attribute for one field. Reading
// or writing it does what calling the field's flat accessor with the
// instance does, with the same results and errors, but without the call:
// the record is found through the instance's "this" slot directly.

namespace {

struct FieldDescr {
  PyObject_HEAD
  const FieldSpec *f;
  const char *doc;
  PyObject *name;    // the attribute's name
  PyObject *module;  // where the flat accessors are found
  PyObject *fget;    // the flat accessors, for any instance the slot cannot
  PyObject *fset;    // serve; found when first needed (fset None: read-only)
};

PyObject *module_function(PyObject *module, const char *name);

// The field's flat accessor (setter: the setter), borrowed; looked up when
// first needed, since most fields never need it.
PyObject *accessor(FieldDescr *d, bool setter) {
  PyObject **slot = setter ? &d->fset : &d->fget;
  if (!*slot) {
    if (setter && !d->f->set_fmt)
      *slot = Py_NewRef(Py_None);
    else  // the formats name the accessors: "O:<getter>", "OO:<setter>"
      *slot = module_function(d->module, setter ? d->f->set_fmt + 3 : d->f->get_fmt + 2);
  }
  return *slot;
}

PyObject *descr_get(PyObject *self, PyObject *obj, PyObject *) {
  FieldDescr *d = (FieldDescr *)self;
  if (!obj)
    return Py_NewRef(self);
  const FieldSpec *f = d->f;
  SwigPyObject *s = this_slot(obj);
  if (!s || s->ty != T(f->rec_ty))
    return accessor(d, false) ? PyObject_CallOneArg(d->fget, obj) : nullptr;
  // As field_get: the instance holds the pointer and the pointer its block
  // while the field is read, which runs no Python code.
  return get_at(f, s->ptr, s->block);
}

int descr_set(PyObject *self, PyObject *obj, PyObject *value) {
  FieldDescr *d = (FieldDescr *)self;
  if (!value || !d->f->set_fmt) {
    // What a property without a setter or deleter says.
    PyObject *owner = PyType_GetQualName(Py_TYPE(obj));
    if (owner)
      PyErr_Format(PyExc_AttributeError, "property %R of %R object has no %s", d->name, owner,
                   value ? "setter" : "deleter");
    Py_XDECREF(owner);
    return -1;
  }
  const FieldSpec *f = d->f;
  SwigPyObject *s = this_slot(obj);
  PyObject *r;
  if (!s || s->ty != T(f->rec_ty)) {
    r = accessor(d, true) ? PyObject_CallFunctionObjArgs(d->fset, obj, value, nullptr) : nullptr;
  } else {
    block_hold(s->block);  // as field_set
    r = set_at(f, s->ptr, s->block, value);
  }
  if (!r)
    return -1;
  Py_DECREF(r);
  return 0;
}

void descr_dealloc(PyObject *self) {
  FieldDescr *d = (FieldDescr *)self;
  Py_XDECREF(d->name);
  Py_XDECREF(d->module);
  Py_XDECREF(d->fget);
  Py_XDECREF(d->fset);
  Py_TYPE(self)->tp_free(self);
}

PyObject *descr_repr(PyObject *self) {
  return PyUnicode_FromFormat("<record field %s>", ((FieldDescr *)self)->f->name);
}

PyObject *descr_doc(PyObject *self, void *) {
  return PyUnicode_FromString(((FieldDescr *)self)->doc);
}

PyObject *descr_fdel(PyObject *, void *) { Py_RETURN_NONE; }

PyObject *descr_fget(PyObject *self, void *) {
  return Py_XNewRef(accessor((FieldDescr *)self, false));
}

PyObject *descr_fset(PyObject *self, void *) {
  return Py_XNewRef(accessor((FieldDescr *)self, true));
}

PyGetSetDef descr_getset[] = {
    {"__doc__", descr_doc, nullptr, nullptr, nullptr},
    {"fget", descr_fget, nullptr, "The field's flat getter.", nullptr},
    {"fset", descr_fset, nullptr, "The field's flat setter; None when the field is read-only.",
     nullptr},
    {"fdel", descr_fdel, nullptr, "None: a field cannot be deleted.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject g_descr_type = {
    PyVarObject_HEAD_INIT(nullptr, 0)
    "_libdpcli.record_field",  // tp_name
    sizeof(FieldDescr),        // tp_basicsize
};

bool descr_type_ready() {
  if (g_descr_type.tp_flags & Py_TPFLAGS_READY)
    return true;
  g_descr_type.tp_dealloc = descr_dealloc;
  g_descr_type.tp_repr = descr_repr;
  g_descr_type.tp_flags = Py_TPFLAGS_DEFAULT;
  g_descr_type.tp_getset = descr_getset;
  g_descr_type.tp_descr_get = descr_get;
  g_descr_type.tp_descr_set = descr_set;
  return PyType_Ready(&g_descr_type) == 0;
}

// The module's function of this name, as a new reference.
PyObject *module_function(PyObject *module, const char *name) {
  PyObject *fn = PyObject_GetAttrString(module, name);
  if (fn && !PyCFunction_Check(fn)) {
    Py_DECREF(fn);
    PyErr_Format(PyExc_SystemError, "%s is no function of the module", name);
    return nullptr;
  }
  return fn;
}

PyObject *new_descr(PyObject *module, const FieldSpec *f, const char *doc, const char *attr) {
  FieldDescr *d = PyObject_New(FieldDescr, &g_descr_type);
  if (!d)
    return nullptr;
  d->f = f;
  d->doc = doc;
  d->name = PyUnicode_FromString(attr);
  // The formats name the accessors: "O:<getter>", "OO:<setter>".
  d->module = Py_NewRef(module);
  d->fget = d->fset = nullptr;
  if (!d->name) {
    Py_DECREF(d);
    return nullptr;
  }
  return (PyObject *)d;
}

// Sets name to value (a new reference, taken) in a type's own dictionary.
bool set_in_dict(PyObject *dict, const char *name, PyObject *value) {
  int r = value ? PyDict_SetItemString(dict, name, value) : -1;
  Py_XDECREF(value);
  return r == 0;
}

// The class of one row: a subclass of base whose instances are base's (no
// slots or dictionary of their own), of the given metaclass, with the doc
// string, the fields' descriptors, the destructor and the names the shadow
// layer reads. Made the way an extension makes its own types: a class
// statement looks up every special method name in the bases, which made
// importing the shadow layer slow; the shadow layer adds the few special
// methods a record has.
PyObject *shadow_class(PyObject *module, const ModuleTables *t, const ShadowSpec *r,
                       PyObject *base, PyObject *meta, const char *module_name) {
  PyObject *full = PyUnicode_FromFormat("%s.%s", module_name, r->name);
  if (!full)
    return nullptr;
  PyType_Slot slots[] = {{Py_tp_doc, (void *)r->doc}, {0, nullptr}};
  PyType_Spec shape = {PyUnicode_AsUTF8(full), (int)((PyTypeObject *)base)->tp_basicsize, 0,
                       Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
  PyObject *bases = PyTuple_Pack(1, base);
  PyObject *cls = shape.name && bases ? PyType_FromSpecWithBases(&shape, bases) : nullptr;
  Py_XDECREF(bases);
  Py_DECREF(full);
  if (!cls)
    return nullptr;
  if (Py_TYPE(cls) != (PyTypeObject *)meta) {
    // The same layout (checked by the caller): only the type's type changes.
    PyTypeObject *old = Py_TYPE(cls);
    Py_INCREF(meta);
    Py_SET_TYPE(cls, (PyTypeObject *)meta);
    if (old->tp_flags & Py_TPFLAGS_HEAPTYPE)
      Py_DECREF(old);
  }
  PyObject *dict = ((PyTypeObject *)cls)->tp_dict;
  size_t skip = strlen(r->name) + 1;  // field names are "<record>.<field>"
  PyObject *names = PyTuple_New(r->nfields);
  bool ok = names != nullptr;
  for (uint32_t i = 0; ok && i < r->nfields; ++i) {
    const FieldSpec *f = &t->fields[r->first + i];
    const char *attr = f->name + skip;
    PyObject *text = PyUnicode_FromString(attr);
    PyObject *descr = text ? new_descr(module, f, t->field_docs[r->first + i], attr) : nullptr;
    ok = descr && PyDict_SetItem(dict, text, descr) == 0;
    Py_XDECREF(descr);
    if (text)
      PyTuple_SET_ITEM(names, i, text);
  }
  PyObject *shown = ok ? PyUnicode_FromString(r->shown) : nullptr;
  PyObject *shown_names = shown ? PyUnicode_Split(shown, nullptr, -1) : nullptr;
  Py_XDECREF(shown);
  PyObject *destroy = PyUnicode_FromFormat("delete_%s", r->name);
  ok = ok && destroy && set_in_dict(dict, "__slots__", PyTuple_New(0)) &&
       set_in_dict(dict, "_destroy", module_function(module, PyUnicode_AsUTF8(destroy))) &&
       set_in_dict(dict, "_field_names", Py_NewRef(names)) &&
       set_in_dict(dict, "_shown", shown_names ? PySequence_Tuple(shown_names) : nullptr);
  Py_XDECREF(destroy);
  Py_XDECREF(shown_names);
  Py_XDECREF(names);
  if (!ok) {
    Py_DECREF(cls);
    return nullptr;
  }
  PyType_Modified((PyTypeObject *)cls);
  return Py_BuildValue("(NsOs)", cls, r->init_doc, r->sized ? Py_True : Py_False, r->methods);
}

}  // namespace

PyObject *shadow_classes(PyObject *module, PyObject *args) {
  PyObject *base, *meta;
  const char *module_name;
  if (!PyArg_ParseTuple(args, "O!O!s:_shadow_classes", &PyType_Type, &base, &PyType_Type, &meta,
                        &module_name))
    return nullptr;
  // The classes are made as types and given the metaclass after: it must
  // be the base's, and its instances laid out as type's.
  PyTypeObject *m = (PyTypeObject *)meta;
  if (!PyType_IsSubtype(m, &PyType_Type) || m->tp_basicsize != PyType_Type.tp_basicsize ||
      m->tp_itemsize != PyType_Type.tp_itemsize || Py_TYPE(base) != m) {
    PyErr_SetString(PyExc_TypeError,
                    "_shadow_classes: the metaclass must be the base's, a subclass of type "
                    "without slots of its own");
    return nullptr;
  }
  const ModuleTables *t = g_module_tables;
  if (!t || !descr_type_ready())
    return nullptr;
  PyObject *out = PyList_New(0);
  for (const ShadowSpec *r = t->shadows; out && r->name; ++r) {
    PyObject *row = shadow_class(module, t, r, base, meta, module_name);
    if (!row || PyList_Append(out, row) < 0)
      Py_CLEAR(out);
    Py_XDECREF(row);
  }
  return out;
}

PyObject *record_new(const RecordSpec *r, PyObject *args) {
  int n = 0;
  size_t bytes = r->size;
  if (r->sized) {
    PyObject *obj;
    if (!PyArg_ParseTuple(args, r->new_fmt, &obj))
      return nullptr;
    int res = ToInt(obj, &n);
    if (res < 0) {
      arg_error(res, r->new_arg1);
      return nullptr;
    }
    long long want = (long long)r->base + (long long)r->per * n;
    // The count field is written into the block: it must fit.
    if (n < 0 || want < (long long)r->count_offset + 4) {
      PyErr_Format(PyExc_ValueError, "%s: the count %d is too small for the block",
                   r->new_arg1, n);
      return nullptr;
    }
    bytes = (size_t)want;
  } else if (!PyArg_ParseTuple(args, r->new_fmt)) {
    return nullptr;
  }
  BridgeFrame bridge;
  bridge_enter(&bridge);
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    bridge_leave(&bridge);
    raise_bridged();
    return nullptr;
  }
  // Zero-filled, sized records too: no caller can rely on what the
  // allocator left there.
  void *block = calloc(1, bytes ? bytes : 1);
  bridge_leave(&bridge);
  if (!block)
    Py_RETURN_NONE;
  if (r->sized) {
    int32_t count = n;
    memcpy((char *)block + r->count_offset, &count, 4);
  }
  uint32_t b = block_new(block, bytes, T(r->ty), r);
  if (!b) {
    free(block);
    Py_RETURN_NONE;
  }
  PyObject *obj = new_pointer_in(block, T(r->ty), NEW_OWN | NEW_NO_SHADOW, b);
  if (!obj) {
    block_discard(b);
    free(block);
  }
  return obj;
}

PyObject *record_delete(const RecordSpec *r, PyObject *args) {
  PyObject *obj;
  if (!PyArg_ParseTuple(args, r->delete_fmt, &obj))
    return nullptr;
  if (obj == Py_None)
    Py_RETURN_NONE;
  // The argument is looked at once: the object released is the one checked.
  SwigPyObject *top, *s;
  if (match_pointer(obj, T(r->ty), &top, &s) != OK) {
    Py_XDECREF(top);
    arg_error(ERR_GENERIC, r->delete_arg1);
    return nullptr;
  }
  // Only a block that Python owns, made as this record (or of any type), and
  // only through a pointer to its start: a borrowed pointer (also a nested
  // record at its parent's address), a library's table, or a record released
  // before is refused; so is a block that its own release function gives back.
  uint32_t b = block_for_destructor(block_of(s), s->ptr, T(r->ty));
  if (!b) {
    uint32_t kept = s->ptr ? block_by_base(s->ptr) : 0;
    const char *releaser = kept ? block_at(kept)->releaser : nullptr;
    Py_DECREF(top);
    if (releaser)
      PyErr_Format(PyExc_ValueError, "%s: the record is given back by %s, not by a destructor",
                   r->delete_name, releaser);
    else
      PyErr_Format(PyExc_ValueError,
                   "%s: the record is not owned by Python (borrowed, owned by the "
                   "library, or already released)", r->delete_name);
    return nullptr;
  }
  // The handle lets go of the memory at once (its hold goes; the block is
  // not released yet, so nothing is freed before the release below); the
  // memory itself goes when the last pointer into it does.
  let_go(s, s->ptr);
  BridgeFrame bridge;
  bridge_enter(&bridge);
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    bridge_leave(&bridge);
    Py_DECREF(top);
    raise_bridged();
    return nullptr;
  }
  block_release(b);
  bridge_leave(&bridge);
  Py_DECREF(top);
  Py_RETURN_NONE;
}

bool source_room_fits(size_t room, size_t n, const char *arg) {
  if (room >= n)
    return true;
  PyErr_Format(PyExc_ValueError, "%s: the value's memory holds %zu bytes, the copy needs %zu",
               arg, room, n);
  return false;
}

}  // namespace dp
