// The refusals and answers that the switch table helpers share.
#include <stdio.h>

#include "tables.h"

namespace sw {

void say_invalid_index() {
  printf("Invalid array index.");
}

bool null_argument(const char *fn, int n, const char *type) {
  PyErr_Format(PyExc_ValueError, "invalid null reference in method '%s', argument %d of type '%s'",
               fn, n, type);
  return false;
}

bool head_fits(const char *fn, size_t room, size_t need) {
  if (room >= need)
    return true;
  PyErr_Format(PyExc_ValueError,
               "%s: the record's memory holds %zu bytes from its address, its head needs %zu",
               fn, room, need);
  return false;
}

bool entry_fits(const char *fn, long long i, size_t start, size_t size, size_t room) {
  // kUnknown marks a library's memory with no known bound, so any index passes here and only the
  // table's count limits it.
  if (room == kUnknown)
    return true;
  // The number of whole entries the memory holds after start. For example, room 100, start 4 and
  // size 48 give 96 / 48 = 2, so indexes 0 and 1 fit. A room not past start holds none.
  size_t held = room > start ? (room - start) / size : 0;
  if (i >= 0 && (unsigned long long)i < held)
    return true;
  PyErr_Format(PyExc_ValueError, "%s: index %lld lies outside the table's memory, which holds %zu %s",
               fn, i, held, held == 1 ? "entry" : "entries");
  return false;
}

bool below_count(const char *fn, int i, uint32_t n) {
  // The cast turns a negative index into a value of at least 2^31, so such an index passes only a
  // count that large.
  if ((uint32_t)i < n)
    return true;
  PyErr_Format(PyExc_ValueError, "%s: index %d is outside the table, which has %u %s", fn, i, n,
               n == 1 ? "entry" : "entries");
  return false;
}

PyObject *text_at(const char *p, size_t room) {
  if (room == kUnknown)
    return dp::FromCharPtr(p);
  // strnlen stops at room, so a text with no NUL in its memory is cut at room bytes instead of
  // being read past it.
  return dp::FromCharPtrAndSize(p, strnlen(p, room));
}

}  // namespace sw
