// What the diagnostic helpers share: reading entry i of a table of the
// libraries without leaving the memory the module knows, Python-owned
// copies of entries, the refusals of a None record and of memory too short,
// and raising through the exception bridge from inside a guarded call.
// Refusals are ValueErrors, worded as the switch table helpers word theirs.
#ifndef DPCLI_DIAG_ENTRIES_H
#define DPCLI_DIAG_ENTRIES_H

#include "module_gen.h"

namespace diag {

constexpr size_t kUnknown = (size_t)-1;  // room of memory that is not ours

// A table of fixed-size entries behind a record: where its count and its
// entries lie, and how many entries its layout has room for.
struct Table {
  const char *fn;        // the Python function, for messages
  const char *type;      // the pointer type of its first argument
  uint32_t count_at;     // offset of the count field
  uint8_t count_width;   // its width in bytes; 0: no count, the capacity alone
  uint32_t first;        // offset of entry 0
  uint32_t size;         // bytes per entry
  size_t capacity;       // entries the layout holds; kUnknown: what the count says
};

// Entry `index` of the table at base, of which `room` bytes are known
// (kUnknown: library memory, whose end only the count tells). Null with
// ValueError raised for a None table, an index outside 0 .. count - 1 (and
// the layout's room), or an entry past the memory known.
const void *entry(const Table &t, const void *base, size_t room, int index);

// A copy of entry `index` that Python owns: a block of its own, released by
// the entry type's destructor. Null with an exception set.
PyObject *copy_entry(const Table &t, const void *base, size_t room, int index, int ty);

// Whether entry i (entries of `size` bytes from `first`) lies in the `room`
// bytes known; else false with ValueError raised, naming fn.
bool entry_fits(const char *fn, long long i, size_t first, size_t size, size_t room);

// Whether `need` bytes of a record lie in the `room` bytes known of it;
// else false with ValueError raised, naming fn.
bool fits(const char *fn, size_t room, size_t need);

// ValueError "invalid null reference in method 'FN', argument N of type 'T'".
PyObject *null_reference(const char *fn, int n, const char *type);

// Abandons the guarded call in progress as the libraries do: the wrapper
// that armed the bridge raises type(message). The message is copied to
// storage that outlives the jump. Only for code that a generated wrapper
// calls with the bridge armed, holding nothing that needs releasing.
[[noreturn]] void bridge_raise(PyObject *type, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace diag

#endif
