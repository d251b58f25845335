// Runtime objects of the binding frame: type descriptors and the shared
// registry ring, wrapped pointers, conversions, and the tables that the
// generator emits for a module. The layouts of TypeDescriptor, CastEntry,
// TypeModule, ClassClientData and ConstantEntry are shared with every other
// module that joins the registry, so their fields and widths are fixed.
#ifndef DPCLI_RUNTIME_H
#define DPCLI_RUNTIME_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "dpcli/bridge.h"

#define DP_EXPORT __attribute__((visibility("default")))

namespace dp {

struct CastEntry;
struct ClassClientData;

struct TypeDescriptor {
  const char *name;          // mangled, e.g. "_p_hyp_Name"; key of lookups
  const char *pretty;        // spellings separated by '|', or null
  void *(*dcast)(void **);   // always null here
  CastEntry *cast;           // head of the doubly linked cast list
  ClassClientData *client_data;
  int owns_client_data;
};

struct CastEntry {
  TypeDescriptor *type;
  void *(*converter)(void *, int *);
  CastEntry *next;
  CastEntry *prev;
};

struct TypeModule {
  TypeDescriptor **types;    // size + 1 entries, null-terminated
  size_t size;
  TypeModule *next;          // circular ring of modules
  TypeDescriptor **initial_types;
  CastEntry **initial_casts;
  void *client_data;
};

struct ClassClientData {
  PyObject *klass;
  PyObject *newraw;
  PyObject *newargs;
  PyObject *destroy;
  int delargs;
  int implicitconv;
  PyTypeObject *pytype;
};

struct ConstantEntry {
  int kind;                  // 4 pointer, 5 packed, 0 end
  const char *name;
  long ivalue;
  double dvalue;
  void *pvalue;
  TypeDescriptor **ptype;
};

// ---- result codes and flags
enum {
  OK = 0,
  ERR_GENERIC = -1,
  ERR_RUNTIME = -3,
  ERR_TYPE = -5,
  ERR_OVERFLOW = -7,
  ERR_VALUE = -9,
  NEW_OBJECT_MARK = 0x200,
};
enum { NEW_OWN = 1, NEW_NO_SHADOW = 2 };
enum { CONVERT_DISOWN = 1 };

// ---- wrapped pointers
struct SwigPyObject {
  PyObject_HEAD
  void *ptr;
  TypeDescriptor *ty;
  int own;
  // The block of ours that ptr lies in (0: none or unknown), held while this
  // object lives. It sits in what would be padding, so the object keeps its
  // fixed size; only objects of this module's own type carry it.
  uint32_t block;
  PyObject *next;
};
struct SwigPyPacked {
  PyObject_HEAD
  void *pack;
  TypeDescriptor *ty;
  size_t size;
};

extern PyTypeObject g_pyobject_type;
PyTypeObject *pyobject_type();
PyTypeObject *packed_type();
bool is_pyobject(PyObject *op);
bool is_packed(PyObject *op);
PyObject *new_pyobject(void *ptr, TypeDescriptor *ty, int own);
PyObject *new_packed(void *data, size_t size, TypeDescriptor *ty);
PyObject *NewPointerObject(void *ptr, TypeDescriptor *ty, int flags);
// NewPointerObject for a pointer into block b (0: none): the new wrapped
// pointer holds the block, so the memory outlives every pointer into it.
PyObject *new_pointer_in(void *ptr, TypeDescriptor *ty, int flags, uint32_t b);
const char *pretty_name(const TypeDescriptor *ty);
PyObject *this_string();
// Where each recently seen type keeps "this" (-1: not as a plain slot that
// every attribute lookup would read), for as long as the type is not
// changed: a changed type gets a new version tag.
struct SlotCache {
  PyTypeObject *tp;
  unsigned int tag;
  Py_ssize_t offset;
};
extern SlotCache g_slot_cache[64];
inline size_t slot_cache_index(PyTypeObject *tp) { return ((uintptr_t)tp >> 6) & 63; }
Py_ssize_t this_offset(PyTypeObject *tp);  // looks it up and caches it
// The wrapped pointer in obj's "this" when that is a plain slot holding one
// of our own (what every record class's instance has), read without an
// attribute lookup; null otherwise, and the caller takes the general path.
inline SwigPyObject *this_slot(PyObject *obj) {
  PyTypeObject *tp = Py_TYPE(obj);
  const SlotCache &c = g_slot_cache[slot_cache_index(tp)];
  Py_ssize_t offset = c.tp == tp && c.tag == tp->tp_version_tag &&
                              (tp->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG)
                          ? c.offset
                          : this_offset(tp);
  if (offset < 0)
    return nullptr;
  PyObject *v = *(PyObject **)((char *)obj + offset);
  return v && Py_TYPE(v) == &g_pyobject_type ? (SwigPyObject *)v : nullptr;
}

// ---- registry
extern TypeModule *g_module;                 // this module's type table
inline TypeDescriptor *T(int i) { return i < 0 ? nullptr : g_module->types[i]; }
void join_registry(TypeModule *mod);
TypeDescriptor *FindTypeByName(TypeModule *start, const char *name);
CastEntry *FindCast(const char *name, TypeDescriptor *ty);
// The wrapped object that obj is or holds, as a new reference, or null.
SwigPyObject *find_wrapped(PyObject *obj);
int ToPointer(PyObject *obj, void **out, TypeDescriptor *ty, int flags);
// ToPointer that also holds the block the pointer lies in (*pin, 0 for
// none) until unpin(*pin): Python code that later conversions run cannot
// free the memory under the caller.
int ToPointerPinned(PyObject *obj, void **out, TypeDescriptor *ty, int flags,
                    uint32_t *pin);
// ToPointer for a caller that runs no Python code while it uses the
// pointer: *block is the block it lies in, held (*pin) only when the lookup
// itself could have let go of it.
int ToPointerPeek(PyObject *obj, void **out, TypeDescriptor *ty, uint32_t *block,
                  uint32_t *pin);
// The wrapped object of obj whose chain matches ty: *hit lies in *top's
// chain; the caller releases *top (a new reference) when done with *hit.
int match_pointer(PyObject *obj, TypeDescriptor *ty, SwigPyObject **top,
                  SwigPyObject **hit);
// ToPointerPinned for a call that gives the memory back: *handle is the
// wrapped object matched (a new reference; null for None), for let_go once
// the memory is released.
int ToPointerHandle(PyObject *obj, void **out, TypeDescriptor *ty, uint32_t *pin,
                    SwigPyObject **handle);
int ToFunctionPointer(PyObject *obj, void **out, TypeDescriptor *ty);
char *PackPointerText(char *buf, const void *ptr, const char *name, size_t size);
TypeDescriptor *char_descriptor();
PyObject *swigregister(PyObject *args, int ty);

// ---- conversions: Python to native (result codes as above)
int ToUnsignedLong(PyObject *obj, unsigned long *out);
int ToUnsignedInt(PyObject *obj, unsigned int *out);
int ToUnsignedShort(PyObject *obj, unsigned short *out);
int ToUnsignedChar(PyObject *obj, unsigned char *out);
int ToUnsignedLongLong(PyObject *obj, unsigned long long *out);
int ToSize(PyObject *obj, size_t *out);
int ToInt(PyObject *obj, int *out);
int ToChar(PyObject *obj, char *out);
int ToCharPtr(PyObject *obj, char **out, size_t *size, int *alloc);
// ToCharPtr for a wrapper's text argument: a str whose UTF-8 form fits in
// the n bytes at room is copied there (nothing to free), any other value
// converts as ToCharPtr does.
int ToCharPtrIn(PyObject *obj, char **out, int *alloc, char *room, size_t n);
// ToCharPtr for a `char const *` argument: a str lends its own UTF-8 form
// (nothing to free), any other value converts as ToCharPtr does.
int ToConstCharPtrIn(PyObject *obj, char **out, int *alloc);
int ToCharArray(PyObject *obj, char *buf, size_t n);

// ---- conversions: native to Python
// The ints -5 to 256, taken at import: statuses and most outputs are small,
// and a table read is cheaper than the interpreter's call for them.
extern PyObject *g_small_ints[262];
bool take_small_ints();
inline PyObject *FromLong(long v) {
  if (v >= -5 && v <= 256) {
    PyObject *o = g_small_ints[v + 5];
    Py_INCREF(o);
    return o;
  }
  return PyLong_FromLong(v);
}
PyObject *FromUnsignedLong(unsigned long v);
PyObject *FromUnsignedLongLong(unsigned long long v);
PyObject *FromChar(char c);
PyObject *FromCharPtr(const char *s);
PyObject *FromCharPtrAndSize(const char *s, size_t n);
PyObject *AppendOutput(PyObject *result, PyObject *value);

PyObject *ErrorTypeForCode(int code);
// Raises the argument error of a wrapper: -1 is read as -5.
void arg_error(int code, const char *text);
// Raises what the bridge globals name after a long jump.
void raise_bridged();
// Releases a ToCharPtr copy when it carries the new-object mark.
inline void release_chars(char *p, int alloc) {
  if (alloc == NEW_OBJECT_MARK) free(p);
}

// ---- global variables (cvar)
struct VariableSpec {
  const char *name;
  PyObject *(*get)();
  int (*set)(PyObject *);
};
PyObject *globals_object();
void AddVariable(PyObject *cvar, const char *name, PyObject *(*get)(),
                 int (*set)(PyObject *));

// ---- records
enum Access : uint8_t {
  A_U8, A_U16, A_U32, A_U64, A_I32, A_BOOL, A_BITS, A_TEXT, A_MAC, A_ARRAY,
  A_FLEX, A_RECORD, A_PTR, A_STRING, A_VALUE
};
enum Rule : uint8_t {
  R_NONE, R_UCHAR, R_USHORT, R_UINT, R_ULL, R_INT, R_CHAR, R_SIZE,
  R_ANY_POINTER   // a `void *` field: any wrapped pointer converts
};

struct FieldSpec {
  const char *name;          // "<C>.<f>", for errors about the block
  const char *get_fmt;       // "O:<C>_<f>_get"
  const char *set_fmt;       // "OO:<C>_<f>_set", null when read-only
  const char *get_arg1;      // argument errors, fully spelled
  const char *set_arg1;
  const char *set_arg2;
  const char *null_ref;      // null-reference text of array, flex and value setters
  int rec_ty;                // descriptor of the record
  int elem_ty;               // descriptor of results / pointer values; -1 none
  uint32_t offset, width;
  uint32_t count, elem_size; // array elements (rows for 2-D arrays)
  Access access;
  Rule rule;
  uint8_t bit_lo, bit_hi;
};
PyObject *field_get(const FieldSpec *f, PyObject *args);
PyObject *field_set(const FieldSpec *f, PyObject *args);

struct RecordSpec {
  const char *new_fmt;       // ":new_<C>", or "O:new_<C>" when sized
  const char *new_arg1;      // sized only
  const char *delete_fmt;    // "O:delete_<C>"
  const char *delete_arg1;
  const char *delete_name;   // "delete_<C>"
  int ty;
  uint32_t size;
  uint8_t sized;             // 1: bytes = base + per * n; n stored at count_offset
  uint32_t base, per, count_offset;
  // Offsets of the `string` fields (nested records' included), whose copies
  // go with the record.
  uint8_t nstrings;
  const uint32_t *strings;
};
PyObject *record_new(const RecordSpec *r, PyObject *args);

// A record class of the shadow layer: made at import from this row (see
// shadow_specs), so that the layer carries no generated source of its own.
struct ShadowSpec {
  const char *name;
  const char *doc;           // the class's doc string
  const char *init_doc;      // its constructor's
  uint8_t sized;             // the constructor takes the entry count
  uint32_t first, nfields;   // its fields: a run of the field table
  const char *shown;         // the fields its repr shows, space-separated
  const char *methods;       // "method=function ..." presented as methods
};
// _shadow_classes(base, metaclass, module_name): one tuple per record,
// (class, constructor doc, sized, "method=function ..."); the classes are
// not registered yet. A field's descriptor reads and writes it as its flat
// accessors do, without their call.
PyObject *shadow_classes(PyObject *module, PyObject *args);
PyObject *record_delete(const RecordSpec *r, PyObject *args);
// Whether a copy of n bytes from memory of which `room` bytes are known
// (SIZE_MAX: not known) stays inside it; else raises ValueError naming the
// argument (`arg`, its "in method" text).
bool source_room_fits(size_t room, size_t n, const char *arg);

// ---- blocks: memory this module allocated for Python (records, value
// copies) or took over from a library (owned results). Only a block may be
// freed by a destructor. Wrapped pointers into a block, and calls using it,
// hold it; an explicit release frees the memory once nothing holds it.
struct Block {
  char *base;
  size_t size;                // SIZE_MAX: not known (a library's allocation)
  const TypeDescriptor *ty;   // the record type it was made as; null: any
  const RecordSpec *rec;      // its string fields are released with it
  uint32_t refs;              // wrapped pointers and pins holding it
  bool released;              // freed when refs reach 0
  bool autofree;              // an owner without destructor frees it
  uint32_t next_free;         // free list, for unused slots
  // The one function that gives it back (an allocator's partner, e.g.
  // "free_fab_query"); null: the record's destructor may.
  const char *releaser;
};
// A new block (refs 0); 0 when the table cannot grow.
uint32_t block_new(void *base, size_t size, const TypeDescriptor *ty,
                   const RecordSpec *rec, bool autofree = false);
// Slots live in chunks that never move; b is not 0.
enum { BLOCK_CHUNK_BITS = 10 };
extern Block **g_block_chunks;
inline Block *block_at(uint32_t b) {
  return &g_block_chunks[b >> BLOCK_CHUNK_BITS][b & ((1u << BLOCK_CHUNK_BITS) - 1)];
}
inline void block_hold(uint32_t b) {
  if (b)
    ++block_at(b)->refs;
}
void block_free_or_forget(uint32_t b);  // refs reached 0
// Python lets go of the memory: freed now, or when the last holder goes.
void block_release(uint32_t b);
// Forgets a block whose memory the caller keeps (a failed construction).
void block_discard(uint32_t b);
// The unreleased block that starts at p, or 0.
uint32_t block_by_base(const void *p);
inline void block_drop(uint32_t b) {
  if (b && --block_at(b)->refs == 0)
    block_free_or_forget(b);
}
inline void unpin(uint32_t b) { block_drop(b); }
// The block a wrapped object holds; only our own type's objects carry one.
inline uint32_t block_of(const SwigPyObject *s) {
  return Py_TYPE(s) == &g_pyobject_type ? s->block : 0;
}
// Whether n bytes at p lie inside block b; bytes of a block of unknown size,
// or of memory that is no block of ours, are taken as they are.
inline bool block_has(uint32_t b, const void *p, size_t n, size_t *room) {
  if (!b)
    return true;
  const Block *e = block_at(b);
  if (e->size == (size_t)-1)
    return true;
  const char *c = (const char *)p;
  *room = c >= e->base && c <= e->base + e->size ? (size_t)(e->base + e->size - c) : 0;
  return *room >= n;
}
// The bytes from p to the end of block b; SIZE_MAX when b is 0 or its size
// is not known, 0 when p lies outside it.
inline size_t block_room(uint32_t b, const void *p) {
  size_t room = (size_t)-1;
  block_has(b, p, 0, &room);
  return room;
}
// Memory an alloc_* function allocated for the caller: no Python object
// owns it, and only the free function `releaser` releases it. The block, or
// 0 when the table cannot grow (the memory is then the caller's to free).
uint32_t caller_block_new(void *base, size_t size, const TypeDescriptor *ty,
                          const char *releaser);
// The free function `releaser` lets go of the memory at p: true when p starts
// a block allocated for it and not released yet; else false with ValueError
// raised, naming the allocator, and nothing freed.
// Zeroed memory for n elements of size bytes, allocated for the caller as
// above; null when it cannot be had. caller_discard takes it back unused.
void *caller_alloc(size_t n, size_t size, const TypeDescriptor *ty, const char *releaser);
void caller_discard(void *p);
// The block at p that `releaser` gives back; 0 with ValueError raised when
// there is none (not allocated by `allocator`, or given back already).
uint32_t caller_block(const void *p, const char *releaser, const char *allocator);
bool caller_block_release(void *p, const char *releaser, const char *allocator);
// A result that Python owns from now on although a library allocated it:
// a block of unknown size, freed by the record's destructor.
PyObject *new_owned_result(void *p, TypeDescriptor *ty);
// A copy of the n bytes at src as a record of type ty that Python owns:
// a block of its own, freed when its owner goes (with or without a class).
PyObject *new_owned_copy(const void *src, size_t n, TypeDescriptor *ty);
// The block that a destructor of type ty may free as the memory at p: ours,
// not released, starting at p, made as ty (or of any type) and not kept for
// a release function of its own. `held` is the block p's handle holds (0:
// none); 0 when there is no such block.
uint32_t block_for_destructor(uint32_t held, const void *p, const TypeDescriptor *ty);
// The handle lets go of the memory it names (ptr), which is released: it
// owns nothing and holds null from now on, and its hold on the memory's
// block goes, so the memory goes with the last other holder.
void let_go(SwigPyObject *s, const void *ptr);
// The block a helper's pointer result lies in: that of the argument it was
// found from (pin) when it lies inside it, else one of ours that starts
// there; 0: none. A block of unknown size is taken to hold it.
inline uint32_t result_block(const void *p, uint32_t pin) {
  if (pin) {
    const Block *e = block_at(pin);
    const char *c = (const char *)p;
    if (e->size == (size_t)-1 || (c >= e->base && c <= e->base + e->size))
      return pin;
  }
  return block_by_base(p);
}
// Strings the module copied into `string` fields: released with the
// record that holds them.
void string_owned(char *s);
bool string_disowned(char *s);  // true when s was one of them

// ---- the exception bridge, nested: a guarded call made while another is in
// progress (a library calling back into Python) keeps the outer jump target
// and gives it back when it ends, on every path.
struct BridgeFrame {
  jmp_buf saved;
  bool nested;
};
extern int g_bridge_depth;
inline void bridge_enter(BridgeFrame *f) {
  f->nested = g_bridge_depth++ > 0;
  if (f->nested)
    memcpy(f->saved, exception_buffer, sizeof(jmp_buf));
}
inline void bridge_leave(BridgeFrame *f) {
  --g_bridge_depth;
  if (f->nested)
    memcpy(exception_buffer, f->saved, sizeof(jmp_buf));
}

// ---- module
enum ConstKind : uint8_t { C_INT, C_U64, C_STR, C_CVAR, C_VAR };
struct ConstantSpec {
  const char *name;
  ConstKind kind;
  long long i;
  unsigned long long u;
  const char *s;
};

struct ModuleTables {
  PyModuleDef *def;
  TypeModule *types;
  ConstantEntry *pointer_constants;
  const ConstantSpec *constants;
  size_t nconstants;
  const VariableSpec *variables;   // terminated by a null name
  const FieldSpec *fields;
  const char *const *field_docs;   // one per field
  const ShadowSpec *shadows;       // terminated by a null name
};
PyObject *module_init(const ModuleTables *tables);
extern const ModuleTables *g_module_tables;  // set by module_init

PyObject *instance_method_new(PyObject *self, PyObject *func);

}  // namespace dp

#endif
