// Record constructors, destructors and field accessors. One generic getter
// and setter serve every field; the generated table row of a field says
// where it lies and which access kind and conversion rule apply.
#include <stdio.h>
#include <string.h>

#include <unordered_map>

#include "dpcli/runtime.h"

namespace dp {

namespace {

// Blocks this module allocated for Python, with their sizes and the record
// type they were made as (null: any). The type matters: a nested record at
// offset 0 has its parent's address, and must not free the parent.
struct Block {
  size_t size;
  const TypeDescriptor *ty;
};
std::unordered_map<void *, Block> *g_owned = nullptr;

// Reads an unsigned little-endian value of 1..8 bytes (host order on the
// platforms the libraries run on, which store integers as they are).
unsigned long long load(const unsigned char *p, uint32_t width) {
  unsigned long long v = 0;
  memcpy(&v, p, width > 8 ? 8 : width);
  return v;
}

void store(unsigned char *p, uint32_t width, unsigned long long v) {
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

void own_typed_block(void *p, size_t size, const TypeDescriptor *ty) {
  if (!g_owned)
    g_owned = new (std::nothrow) std::unordered_map<void *, Block>();
  if (!g_owned)
    return;
  try {
    (*g_owned)[p] = Block{size, ty};
  } catch (...) {
    // Untracked memory is never freed by a destructor: a leak, not a crash.
  }
}

// Forgets p when it is a block of ours made as type ty (or of any type).
bool release_typed_block(void *p, const TypeDescriptor *ty) {
  if (!g_owned)
    return false;
  auto it = g_owned->find(p);
  if (it == g_owned->end() || (it->second.ty && it->second.ty != ty))
    return false;
  g_owned->erase(it);
  return true;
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

// Converts the record argument of an accessor or destructor; false with the
// argument error raised.
bool record_arg(PyObject *obj, TypeDescriptor *ty, const char *error, void **rec) {
  int res = ToPointer(obj, rec, ty, 0);
  if (res < 0)
    arg_error(res, error);
  return res >= 0;
}

}  // namespace

void own_block(void *p, size_t size) {
  own_typed_block(p, size, nullptr);
}

bool block_size(const void *p, size_t *size) {
  if (!g_owned)
    return false;
  auto it = g_owned->find(const_cast<void *>(p));
  if (it == g_owned->end())
    return false;
  *size = it->second.size;
  return true;
}

PyObject *field_get(const FieldSpec *f, PyObject *args) {
  PyObject *obj;
  void *rec = nullptr;
  if (!unpack1(args, f->get_fmt, &obj) ||
      !record_arg(obj, T(f->rec_ty), f->get_arg1, &rec))
    return nullptr;
  if (!rec)
    return null_record(f->get_arg1);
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
    // its NUL, but never past the end of a block this module allocated.
    size_t room = f->width, block;
    if (room == 0)
      room = block_size(rec, &block) ? (block > f->offset ? block - f->offset : 0)
                                     : (size_t)-1;
    if (room == (size_t)-1)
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
    return NewPointerObject(p, T(f->elem_ty), 0);
  case A_PTR: {
    void *v;
    memcpy(&v, p, sizeof v);
    return NewPointerObject(v, T(f->elem_ty), 0);
  }
  case A_STRING: {
    char *s;
    memcpy(&s, p, sizeof s);
    return FromCharPtr(s);
  }
  case A_VALUE: {
    void *copy = malloc(f->width);
    if (!copy)
      return PyErr_NoMemory();
    memcpy(copy, p, f->width);
    PyObject *r = NewPointerObject(copy, T(f->elem_ty), NEW_OWN);
    if (!r)
      free(copy);
    return r;
  }
  }
  PyErr_SetString(PyExc_SystemError, "unknown field access kind");
  return nullptr;
}

PyObject *field_set(const FieldSpec *f, PyObject *args) {
  PyObject *obj, *value;
  void *rec = nullptr;
  if (!unpack2(args, f->set_fmt, &obj, &value) ||
      !record_arg(obj, T(f->rec_ty), f->set_arg1, &rec))
    return nullptr;
  int res;
  unsigned char *p = rec ? (unsigned char *)rec + f->offset : nullptr;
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
  case A_FLEX: {
    void *src = nullptr;
    res = ToPointer(value, &src, T(f->elem_ty), 0);
    if (res < 0) {
      arg_error(res, f->set_arg2);
      return nullptr;
    }
    if (!src) {
      PyErr_SetString(PyExc_ValueError, f->null_ref);
      return nullptr;
    }
    if (f->access == A_FLEX)
      Py_RETURN_NONE;
    if (!p)
      return null_record(f->set_arg1);
    memmove(p, src, f->width);
    Py_RETURN_NONE;
  }
  case A_RECORD: {
    void *src = nullptr;
    res = ToPointer(value, &src, T(f->elem_ty), 0);
    if (res < 0) {
      arg_error(res, f->set_arg2);
      return nullptr;
    }
    if (!src)
      return null_record(f->set_arg2);
    if (p)
      memmove(p, src, f->width);
    Py_RETURN_NONE;
  }
  case A_PTR: {
    void *v = nullptr;
    // A `void *` field takes any wrapped pointer, as a `void *` argument does.
    TypeDescriptor *ty = f->rule == R_ANY_POINTER ? nullptr : T(f->elem_ty);
    res = ToPointer(value, &v, ty, CONVERT_DISOWN);
    if (res < 0) {
      arg_error(res, f->set_arg2);
      return nullptr;
    }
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
    }
    char *old;
    memcpy(&old, p, sizeof old);
    free(old);
    memcpy(p, &copy, sizeof copy);
    release_chars(s, alloc);
    Py_RETURN_NONE;
  }
  case A_VALUE: {
    void *src = nullptr;
    res = ToPointer(value, &src, T(f->elem_ty), 0);
    if (res < 0) {
      arg_error(res, f->set_arg2);
      return nullptr;
    }
    if (!src) {
      PyErr_SetString(PyExc_ValueError, f->null_ref);
      return nullptr;
    }
    if (p)
      memmove(p, src, f->width);
    Py_RETURN_NONE;
  }
  }
  PyErr_SetString(PyExc_SystemError, "unknown field access kind");
  return nullptr;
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
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    raise_bridged();
    return nullptr;
  }
  void *block = r->sized ? malloc(bytes) : calloc(1, bytes ? bytes : 1);
  if (!block)
    Py_RETURN_NONE;
  if (r->sized) {
    int32_t count = n;
    memcpy((char *)block + r->count_offset, &count, 4);
  }
  PyObject *obj = NewPointerObject(block, T(r->ty), NEW_OWN | NEW_NO_SHADOW);
  if (!obj) {
    free(block);
    return nullptr;
  }
  own_typed_block(block, bytes, T(r->ty));
  return obj;
}

PyObject *record_delete(const RecordSpec *r, PyObject *args) {
  PyObject *obj;
  void *p = nullptr;
  if (!PyArg_ParseTuple(args, r->delete_fmt, &obj) ||
      !record_arg(obj, T(r->ty), r->delete_arg1, &p))
    return nullptr;
  // Only memory this module allocated as this record and still owns may be
  // freed: a borrowed pointer (also a nested record at its parent's address),
  // a library's table or a record freed before is refused.
  if (p && !release_typed_block(p, T(r->ty))) {
    PyErr_Format(PyExc_ValueError,
                 "%s: the record is not owned by Python (borrowed, owned by the "
                 "library, or already released)", r->delete_name);
    return nullptr;
  }
  ToPointer(obj, &p, T(r->ty), CONVERT_DISOWN);
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    raise_bridged();
    return nullptr;
  }
  free(p);
  Py_RETURN_NONE;
}

}  // namespace dp
