// What the switch table helpers share: the answer to a rejected index, and
// the refusals of a None record and of entries past the memory the module
// knows (`room`: the bytes known to follow the record, SIZE_MAX when the
// memory is a library's and its bound is not known).
#ifndef DPCLI_SWITCH_TABLES_H
#define DPCLI_SWITCH_TABLES_H

#include <stdint.h>
#include <string.h>

#include "module_gen.h"

namespace sw {

constexpr size_t kUnknown = (size_t)-1;

// "Invalid array index." on standard output, without a line end.
void say_invalid_index();

// Raises the refusal of a None record: "invalid null reference in method
// '<fn>', argument <n> of type '<type>'". Returns false.
bool null_argument(const char *fn, int n, const char *type);

// Whether the record's first `need` bytes lie in its memory; else raises.
bool head_fits(const char *fn, size_t room, size_t need);

// Whether entry i (entries of `size` bytes from `start`) lies in the
// memory; else raises ValueError naming the function, the index and the
// entries that the memory holds.
bool entry_fits(const char *fn, long long i, size_t start, size_t size, size_t room);

// Whether index i is below the count n of the table's entries (read as an
// unsigned 32-bit value); else raises ValueError naming the function.
bool below_count(const char *fn, int i, uint32_t n);

// The text at p up to its NUL, never read past `room` bytes.
PyObject *text_at(const char *p, size_t room);

// Reads a 32-bit count stored at p.
inline uint32_t count_at(const void *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

}  // namespace sw

#endif
