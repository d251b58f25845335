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

const char *entries(unsigned long long n) { return n == 1 ? "entry" : "entries"; }

}  // namespace

const void *entry(const Table &t, const void *base, size_t room, int index) {
  if (!base)
    return null_reference(t.fn, 1, t.type);
  if (t.count_width && !fits(t.fn, room, (size_t)t.count_at + t.count_width))
    return nullptr;
  unsigned long long count = t.count_width ? read_count(t, base) : t.capacity;
  if (index < 0 || (unsigned long long)index >= count) {
    PyErr_Format(PyExc_ValueError, "%s: index %d is outside the table, which has %llu %s",
                 t.fn, index, count, entries(count));
    return nullptr;
  }
  // A count larger than the layout's table is not believed past it.
  if ((size_t)index >= t.capacity) {
    PyErr_Format(PyExc_ValueError,
                 "%s: index %d is outside the table, which counts %llu entries but holds %zu",
                 t.fn, index, count, t.capacity);
    return nullptr;
  }
  if (!entry_fits(t.fn, index, t.first, t.size, room))
    return nullptr;
  return (const char *)base + t.first + (size_t)index * t.size;
}

PyObject *copy_entry(const Table &t, const void *base, size_t room, int index, int ty) {
  const void *p = entry(t, base, room, index);
  return p ? dp::new_owned_copy(p, t.size, dp::T(ty)) : nullptr;
}

bool entry_fits(const char *fn, long long i, size_t first, size_t size, size_t room) {
  if (room == kUnknown)
    return true;
  size_t held = room > first ? (room - first) / size : 0;
  if (i >= 0 && (unsigned long long)i < held)
    return true;
  PyErr_Format(PyExc_ValueError, "%s: index %lld lies outside the table's memory, which holds "
               "%zu %s", fn, i, held, entries(held));
  return false;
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
