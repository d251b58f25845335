// Entries of the libraries' tables, read only where the module knows there
// is memory, and copies of them that Python owns.
#include "entries.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace diag {

namespace {

unsigned long long read_count(const Table &t, const void *base) {
  // Host order, as the libraries store their counts.
  const char *p = (const char *)base + t.count_at;
  switch (t.count_width) {
  case 1: return *(const uint8_t *)p;
  case 2: { uint16_t v; memcpy(&v, p, 2); return v; }
  case 4: { uint32_t v; memcpy(&v, p, 4); return v; }
  default: { uint64_t v; memcpy(&v, p, 8); return v; }
  }
}

// Raises the refusal of an entry whose bytes lie past the known memory.
const void *past_memory(const Table &t, int index, size_t need, size_t room) {
  PyErr_Format(PyExc_ValueError,
               "%s: entry %d lies past the end of the table's memory: it needs %zu "
               "bytes from the table's address, the block has %zu",
               t.fn, index, need, room);
  return nullptr;
}

}  // namespace

const void *entry(const Table &t, const void *base, size_t room, int index) {
  if (!base)
    return null_reference(t.fn, 1, t.type);
  size_t head = t.count_width ? (size_t)t.count_at + t.count_width : 0;
  if (room != (size_t)-1 && room < head) {
    PyErr_Format(PyExc_ValueError,
                 "%s: the table's memory has %zu bytes, its count needs %zu", t.fn,
                 room, head);
    return nullptr;
  }
  unsigned long long count = t.count_width ? read_count(t, base) : t.capacity;
  unsigned long long limit = count < t.capacity ? count : t.capacity;
  if (index < 0 || (unsigned long long)index >= limit) {
    PyObject *type = out_of_range();
    if (!type)
      return nullptr;
    if (count <= t.capacity)
      PyErr_Format(type, "%s: index %d is out of range: there are %llu %s", t.fn, index,
                   count, t.noun);
    else
      PyErr_Format(type, "%s: index %d is out of range: the table counts %llu %s but holds %zu",
                   t.fn, index, count, t.noun, t.capacity);
    return nullptr;
  }
  size_t need = (size_t)t.first + ((size_t)index + 1) * t.size;
  if (room != (size_t)-1 && room < need)
    return past_memory(t, index, need, room);
  return (const char *)base + t.first + (size_t)index * t.size;
}

PyObject *copy_entry(const Table &t, const void *base, size_t room, int index, int ty) {
  const void *p = entry(t, base, room, index);
  return p ? dp::new_owned_copy(p, t.size, dp::T(ty)) : nullptr;
}

PyObject *out_of_range() {
  // Made once and kept for the life of the process, like the module's types.
  static PyObject *type = nullptr;
  if (!type) {
    PyObject *bases = PyTuple_Pack(2, PyExc_IndexError, PyExc_ValueError);
    if (!bases)
      return nullptr;
    type = PyErr_NewExceptionWithDoc(
        "_libdpcli.IndexOutOfRange",
        "An index outside the entries a table counts: an IndexError and a ValueError.",
        bases, nullptr);
    Py_DECREF(bases);
  }
  return type;
}

bool fits(const char *fn, size_t room, size_t need) {
  if (room >= need)
    return true;
  PyErr_Format(PyExc_ValueError,
               "%s: the record's memory has %zu bytes, %zu are needed", fn, room, need);
  return false;
}

PyObject *null_reference(const char *fn, int n, const char *type) {
  PyErr_Format(PyExc_ValueError, "invalid null reference in method '%s', argument %d of type '%s'",
               fn, n, type);
  return nullptr;
}

void bridge_raise(PyObject *type, const char *fmt, ...) {
  // One message at a time: the wrapper turns it into the exception at once,
  // under the interpreter lock.
  static char message[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(message, sizeof message, fmt, ap);
  va_end(ap);
  exceptionType = (struct _object *)type;
  exceptionMsg = message;
  longjmp(exception_buffer, 1);
}

}  // namespace diag
