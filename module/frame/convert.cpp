// Value conversions between Python objects and native scalars and strings.
// Each Python-to-native rule returns a result code and never leaves a
// Python error behind; the wrapper raises one exception with its own text.
#include <limits.h>
#include <string.h>

#include "dpcli/runtime.h"

namespace dp {

namespace {

// Reads an int (or subclass) as a signed 64-bit value: OK, ERR_TYPE for a
// non-integer, ERR_OVERFLOW when it does not fit.
int read_long(PyObject *obj, long *out) {
  if (!PyLong_Check(obj))
    return ERR_TYPE;
  long v = PyLong_AsLong(obj);
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return ERR_OVERFLOW;
  }
  *out = v;
  return OK;
}

int to_bounded_unsigned(PyObject *obj, unsigned long max, unsigned long *out) {
  unsigned long v;
  int res = ToUnsignedLong(obj, &v);
  if (res != OK)
    return res;
  if (v > max)
    return ERR_OVERFLOW;
  *out = v;
  return OK;
}

}  // namespace

int ToUnsignedLong(PyObject *obj, unsigned long *out) {
  long v;
  int res = read_long(obj, &v);
  if (res != OK)
    return res;
  if (v < 0)
    return ERR_OVERFLOW;
  if (out)
    *out = (unsigned long)v;
  return OK;
}

int ToUnsignedInt(PyObject *obj, unsigned int *out) {
  unsigned long v;
  int res = to_bounded_unsigned(obj, UINT_MAX, &v);
  if (res == OK && out)
    *out = (unsigned int)v;
  return res;
}

int ToUnsignedShort(PyObject *obj, unsigned short *out) {
  unsigned long v;
  int res = to_bounded_unsigned(obj, USHRT_MAX, &v);
  if (res == OK && out)
    *out = (unsigned short)v;
  return res;
}

int ToUnsignedChar(PyObject *obj, unsigned char *out) {
  unsigned long v;
  int res = to_bounded_unsigned(obj, UCHAR_MAX, &v);
  if (res == OK && out)
    *out = (unsigned char)v;
  return res;
}

int ToSize(PyObject *obj, size_t *out) {
  unsigned long v;
  int res = ToUnsignedLong(obj, &v);
  if (res == OK && out)
    *out = v;
  return res;
}

int ToUnsignedLongLong(PyObject *obj, unsigned long long *out) {
  if (PyLong_Check(obj)) {
    unsigned long long v = PyLong_AsUnsignedLongLong(obj);
    if (PyErr_Occurred()) {
      // Out of range is reported as a type error by this rule.
      PyErr_Clear();
      return ERR_TYPE;
    }
    if (out)
      *out = v;
    return OK;
  }
  unsigned long v;
  int res = ToUnsignedLong(obj, &v);
  if (res == OK && out)
    *out = v;
  return res;
}

int ToInt(PyObject *obj, int *out) {
  long v;
  int res = read_long(obj, &v);
  if (res != OK)
    return res;
  if (v < INT_MIN || v > INT_MAX)
    return ERR_OVERFLOW;
  if (out)
    *out = (int)v;
  return OK;
}

int ToChar(PyObject *obj, char *out) {
  char c;
  if (ToCharArray(obj, &c, 1) == OK) {
    if (out)
      *out = c;
    return OK;
  }
  if (!PyLong_Check(obj))
    return ERR_TYPE;
  long v;
  if (read_long(obj, &v) != OK || v < CHAR_MIN || v > CHAR_MAX)
    return ERR_OVERFLOW;
  if (out)
    *out = (char)v;
  return OK;
}

int ToCharPtrIn(PyObject *obj, char **out, int *alloc, char *room, size_t n) {
  if (PyUnicode_Check(obj)) {
    Py_ssize_t len;
    const char *utf8 = PyUnicode_AsUTF8AndSize(obj, &len);
    if (utf8 && (size_t)len < n) {
      memcpy(room, utf8, (size_t)len + 1);
      *out = room;
      *alloc = 0;  // nothing to free
      return OK;
    }
    PyErr_Clear();
  }
  return ToCharPtr(obj, out, nullptr, alloc);
}

int ToConstCharPtrIn(PyObject *obj, char **out, int *alloc) {
  if (PyUnicode_Check(obj)) {
    Py_ssize_t len;
    const char *utf8 = PyUnicode_AsUTF8AndSize(obj, &len);
    if (utf8) {
      *out = const_cast<char *>(utf8);
      *alloc = 0;  // the str's own: nothing to free
      return OK;
    }
    PyErr_Clear();
  }
  return ToCharPtr(obj, out, nullptr, alloc);
}

int ToCharPtr(PyObject *obj, char **out, size_t *size, int *alloc) {
  if (PyUnicode_Check(obj)) {
    if (out && !alloc)
      return ERR_RUNTIME;
    Py_ssize_t len;
    const char *utf8 = PyUnicode_AsUTF8AndSize(obj, &len);
    if (!utf8) {
      PyErr_Clear();
      return ERR_TYPE;
    }
    if (alloc)
      *alloc = NEW_OBJECT_MARK;
    if (out) {
      char *copy = (char *)malloc((size_t)len + 1);
      if (!copy)
        return ERR_RUNTIME;
      memcpy(copy, utf8, (size_t)len + 1);
      *out = copy;
    }
    if (size)
      *size = (size_t)len + 1;
    return OK;
  }
  TypeDescriptor *pchar = char_descriptor();
  if (!pchar)
    return ERR_TYPE;
  if (obj == Py_None) {
    if (out)
      *out = nullptr;
    if (size)
      *size = 0;
    if (alloc)
      *alloc = 0;
    return OK;
  }
  SwigPyObject *top, *s;
  if (match_pointer(obj, pchar, &top, &s) != OK) {
    Py_XDECREF(top);
    return ERR_TYPE;
  }
  char *p = (char *)s->ptr;
  int res = OK;
  if (out && p && (PyObject *)top != obj && Py_REFCNT(top) == 1) {
    // A "this" made on demand: its memory may go with it, so the text is
    // copied before it is let go of.
    if (!alloc) {
      res = ERR_RUNTIME;
    } else if (!(p = strdup(p))) {
      res = ERR_RUNTIME;
    } else {
      *alloc = NEW_OBJECT_MARK;
      alloc = nullptr;
    }
  }
  if (res == OK) {
    if (out)
      *out = p;
    if (size)
      *size = p ? strlen(p) + 1 : 0;
    if (alloc)
      *alloc = 0;
  }
  Py_DECREF(top);
  return res;
}

int ToCharArray(PyObject *obj, char *buf, size_t n) {
  char *cptr = nullptr;
  size_t size = 0;
  int alloc = 0;
  if (ToCharPtr(obj, &cptr, &size, &alloc) != OK)
    return ERR_TYPE;
  if (size == n + 1 && cptr && cptr[n] == 0)
    size = n;
  int res = ERR_TYPE;
  if (size <= n) {
    if (buf) {
      if (size)
        memcpy(buf, cptr, size);
      memset(buf + size, 0, n - size);
    }
    res = OK;
  }
  release_chars(cptr, alloc);
  return res;
}

PyObject *g_small_ints[262];

bool take_small_ints() {
  for (long v = -5; v <= 256; ++v)
    if (!g_small_ints[v + 5] && !(g_small_ints[v + 5] = PyLong_FromLong(v)))
      return false;
  return true;
}

PyObject *FromUnsignedLong(unsigned long v) {
  return (long)v >= 0 ? PyLong_FromLong((long)v) : PyLong_FromUnsignedLong(v);
}

PyObject *FromUnsignedLongLong(unsigned long long v) {
  return (long long)v >= 0 ? PyLong_FromLongLong((long long)v)
                           : PyLong_FromUnsignedLongLong(v);
}

PyObject *FromChar(char c) { return PyUnicode_DecodeUTF8(&c, 1, "strict"); }

PyObject *FromCharPtr(const char *s) {
  return FromCharPtrAndSize(s, s ? strlen(s) : 0);
}

PyObject *FromCharPtrAndSize(const char *s, size_t n) {
  if (!s)
    Py_RETURN_NONE;
  if (n < (size_t)INT_MAX + 1)
    return PyUnicode_DecodeUTF8(s, (Py_ssize_t)n, "strict");
  TypeDescriptor *pchar = char_descriptor();
  if (!pchar)
    Py_RETURN_NONE;
  return NewPointerObject((void *)s, pchar, 0);
}

namespace {

// The list of two that a call returned last. Once its caller has let go of
// it (this is the one reference left) the next call fills it again instead
// of making a list, as zip() does with its tuples: most calls return such a
// pair and most callers unpack it at once.
PyObject *g_pair = nullptr;

// A list of a and b (both stolen).
PyObject *NewPair(PyObject *a, PyObject *b) {
  PyObject *list = g_pair;
#ifndef Py_GIL_DISABLED
  if (list && Py_REFCNT(list) == 1 && PyList_GET_SIZE(list) == 2) {
    // Ours alone before its old items go: releasing them may run code that
    // makes a pair of its own.
    g_pair = nullptr;
    PyObject *old0 = PyList_GET_ITEM(list, 0), *old1 = PyList_GET_ITEM(list, 1);
    PyList_SET_ITEM(list, 0, a);
    PyList_SET_ITEM(list, 1, b);
    Py_XDECREF(old0);
    Py_XDECREF(old1);
  } else
#endif
  {
    list = PyList_New(2);
    if (!list) {
      Py_DECREF(a);
      Py_DECREF(b);
      return nullptr;
    }
    PyList_SET_ITEM(list, 0, a);
    PyList_SET_ITEM(list, 1, b);
  }
#ifndef Py_GIL_DISABLED
  PyObject *last = g_pair;
  Py_INCREF(list);
  g_pair = list;
  Py_XDECREF(last);
#endif
  return list;
}

}  // namespace

PyObject *AppendOutput(PyObject *result, PyObject *value) {
  if (!result)
    return value;
  if (result == Py_None) {
    Py_DECREF(result);
    return value;
  }
  if (!PyList_Check(result)) {
    // The first output: a list of the two.
    if (!value) {
      Py_DECREF(result);
      return nullptr;
    }
    return NewPair(result, value);
  }
  if (!value || PyList_Append(result, value) < 0) {
    Py_DECREF(result);
    Py_XDECREF(value);
    return nullptr;
  }
  Py_DECREF(value);
  return result;
}

PyObject *ErrorTypeForCode(int code) {
  switch (code) {
  case -12: return PyExc_MemoryError;
  case -11: return PyExc_AttributeError;
  case -10: return PyExc_SystemError;
  case -9: return PyExc_ValueError;
  case -8: return PyExc_SyntaxError;
  case -7: return PyExc_OverflowError;
  case -6: return PyExc_ZeroDivisionError;
  case -5: return PyExc_TypeError;
  case -4: return PyExc_IndexError;
  case -3: return PyExc_RuntimeError;
  case -2: return PyExc_OSError;
  default: return PyExc_RuntimeError;
  }
}

void arg_error(int code, const char *text) {
  PyErr_SetString(ErrorTypeForCode(code == ERR_GENERIC ? ERR_TYPE : code), text);
}

void raise_bridged() {
  PyObject *type = (PyObject *)exceptionType;
  const char *msg = exceptionMsg ? exceptionMsg : "";
  if (type && PyExceptionClass_Check(type))
    PyErr_SetString(type, msg);
  else
    PyErr_Format(PyExc_SystemError, "a library call was abandoned without an "
                 "exception class: %s", msg);
}

}  // namespace dp
