// VLAN range arrays: the arrays of VLAN id ranges (4 bytes each) and of
// private-VLAN map entries (8 bytes each) that configuration calls take,
// and the readers of such arrays inside returned records. An element is
// read as a copy that Python owns, freed when its object goes.
//
// An array made here is a block of the module's that only its delete_
// function gives back; its size bounds every index into it. A library's
// array has no known bound: the caller keeps to its count.
#include <stdlib.h>

#include "tables.h"

namespace {

struct ArrayKind {
  const char *get, *set, *type;  // the readers' names; the pointer in messages
  const char *maker, *releaser;
  size_t size;
  int ty;
};

const ArrayKind kRanges = {"vidrangeArray_getitem", "vidrangeArray_setitem",
                           "hyp_FABPortVIDRange *", "new_vidrangeArray", "delete_vidrangeArray",
                           sizeof(hyp_FABPortVIDRange), DPT_p_hyp_FABPortVIDRange};
const ArrayKind kPvlans = {"pvlanmapentryArray_getitem", "pvlanmapentryArray_setitem",
                           "VSPvlanMapEntry *", "new_pvlanmapentryArray",
                           "delete_pvlanmapentryArray",
                           sizeof(VSPvlanMapEntry), DPT_p_VSPvlanMapEntry};

// Zeroed, although the contents are the caller's to write: no caller sees
// what the allocator left there. None when n elements do not fit in the
// address range or cannot be had.
void *make(const ArrayKind &k, size_t n) {
  if (n > (size_t)PTRDIFF_MAX / k.size)
    return nullptr;
  return dp::caller_alloc(n, k.size, dp::T(k.ty), k.releaser);
}

void give_back(const ArrayKind &k, void *p) {
  if (p)  // None is nothing, as for free()
    dp::caller_block_release(p, k.releaser, k.maker);
}

// Element `index` of the array, or null with the refusal raised.
char *element(const ArrayKind &k, const char *fn, void *array, size_t room, size_t index) {
  if (!array) {
    sw::null_argument(fn, 1, k.type);
    return nullptr;
  }
  if (room != sw::kUnknown && index >= room / k.size) {
    PyErr_Format(PyExc_ValueError,
                 "%s: index %zu lies outside the array's memory, which holds %zu %s", fn, index,
                 room / k.size, room / k.size == 1 ? "element" : "elements");
    return nullptr;
  }
  return (char *)array + index * k.size;
}

PyObject *get(const ArrayKind &k, void *array, size_t room, size_t index) {
  char *p = element(k, k.get, array, room, index);
  return p ? dp::new_owned_copy(p, k.size, dp::T(k.ty)) : nullptr;
}

void set(const ArrayKind &k, void *array, size_t room, size_t index, const void *value) {
  if (char *p = element(k, k.set, array, room, index))
    memmove(p, value, k.size);
}

// Entry i counted from the given one (no count bounds it): in memory the
// module knows, only entries inside it, counted forward.
PyObject *entry(const ArrayKind &k, const char *fn, const char *type, void *first, size_t room,
                size_t start, int i) {
  if (!first)
    return (sw::null_argument(fn, 1, type), nullptr);
  if (!sw::entry_fits(fn, i, start, k.size, room))
    return nullptr;
  return dp::new_owned_copy((char *)first + (ptrdiff_t)start + (ptrdiff_t)i * (ptrdiff_t)k.size,
                            k.size, dp::T(k.ty));
}

}  // namespace

hyp_FABPortVIDRange *impl_new_vidrangeArray(size_t n) {
  return (hyp_FABPortVIDRange *)make(kRanges, n);
}

void impl_delete_vidrangeArray(hyp_FABPortVIDRange *array) {
  give_back(kRanges, array);
}

PyObject *impl_vidrangeArray_getitem(hyp_FABPortVIDRange *array, size_t room, size_t index) {
  return get(kRanges, array, room, index);
}

void impl_vidrangeArray_setitem(hyp_FABPortVIDRange *array, size_t room, size_t index,
                                hyp_FABPortVIDRange value) {
  set(kRanges, array, room, index, &value);
}

VSPvlanMapEntry *impl_new_pvlanmapentryArray(size_t n) {
  return (VSPvlanMapEntry *)make(kPvlans, n);
}

void impl_delete_pvlanmapentryArray(VSPvlanMapEntry *array) {
  give_back(kPvlans, array);
}

PyObject *impl_pvlanmapentryArray_getitem(VSPvlanMapEntry *array, size_t room, size_t index) {
  return get(kPvlans, array, room, index);
}

void impl_pvlanmapentryArray_setitem(VSPvlanMapEntry *array, size_t room, size_t index,
                                     VSPvlanMapEntry value) {
  set(kPvlans, array, room, index, &value);
}

// The policy's ranges begin at offset 8; numRanges (16 bits at offset 6)
// bounds the index, also in a library's policy.
PyObject *impl_VSPortVlanPolicy_get_vid_range(VSPortVlanPolicy *policy, size_t room, int i) {
  const char *fn = "VSPortVlanPolicy_get_vid_range";
  if (!policy)
    return (sw::null_argument(fn, 1, "VSPortVlanPolicy *"), nullptr);
  if (!sw::head_fits(fn, room, 8))
    return nullptr;
  uint16_t n;
  memcpy(&n, (char *)policy + 6, 2);
  if (!sw::below_count(fn, i, n))
    return nullptr;
  return entry(kRanges, fn, "VSPortVlanPolicy *", policy, room, 8, i);
}

PyObject *impl_VSPvlanMapEntry___getitem__(VSPvlanMapEntry *first, size_t room, int i) {
  return entry(kPvlans, "VSPvlanMapEntry___getitem__", "VSPvlanMapEntry *", first, room, 0, i);
}
