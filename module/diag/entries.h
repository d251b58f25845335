// What the diagnostic helpers share: reading entry i of a table of the
// libraries without leaving the memory the module knows, Python-owned
// copies of entries, and raising through the exception bridge from inside a
// guarded call.
#ifndef DPCLI_DIAG_ENTRIES_H
#define DPCLI_DIAG_ENTRIES_H

#include "module_gen.h"

namespace diag {

// A table of fixed-size entries behind a record: where its count and its
// entries lie, and how many entries its layout has room for.
struct Table {
  const char *fn;        // the Python function, for messages
  const char *type;      // the pointer type of its first argument
  const char *noun;      // what an entry is called in messages ("entries")
  uint32_t count_at;     // offset of the count field
  uint8_t count_width;   // its width in bytes; 0: no count, the capacity alone
  uint32_t first;        // offset of entry 0
  uint32_t size;         // bytes per entry
  size_t capacity;       // entries the layout holds; SIZE_MAX: what the count says
};

// Entry `index` of the table at base, of which `room` bytes are known
// (SIZE_MAX: library memory, whose end only the count tells). Null with an
// exception set: ValueError for a None table or one whose memory ends
// before the entry; for an index outside 0 .. count - 1, out_of_range().
const void *entry(const Table &t, const void *base, size_t room, int index);

// The class of an index outside a table's count: an IndexError, so that
// iterating a record class by its __getitem__ stops at the end, and a
// ValueError, as every other refusal of a helper is. Borrowed; null only
// when it cannot be made (an exception is set then).
PyObject *out_of_range();

// A copy of entry `index` that Python owns: a block of its own, released by
// the entry type's destructor. Null with an exception set.
PyObject *copy_entry(const Table &t, const void *base, size_t room, int index, int ty);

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
