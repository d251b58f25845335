// The switch list: a count, the list type, then the names of the switches,
// 128 bytes each for portset names (VS_LIST_PS) and 81 for the others. The
// list that VSHYP_GetSwitchesPy gives is Python's: its object frees it, or
// free_switches does earlier.
#include <stdio.h>

#include "platform_api.h"
#include "tables.h"

namespace {

constexpr size_t kNames = 8;
constexpr int32_t kPortsetNames = 1;

}  // namespace

PyObject *impl_VSList___getitem__(VSList *list, size_t room, int i) {
  const char *fn = "VSList___getitem__";
  if (!list)
    return (sw::null_argument(fn, 1, "VSList *"), nullptr);
  if (!sw::head_fits(fn, room, kNames))
    return nullptr;
  int32_t count, type;
  memcpy(&count, list, 4);
  memcpy(&type, (char *)list + 4, 4);
  if (i < 0 || i >= count) {
    printf("Invalid array index\n");
    Py_RETURN_NONE;
  }
  size_t size = type == kPortsetNames ? 128 : 81;
  if (!sw::entry_fits(fn, i, kNames, size, room))
    return nullptr;
  size_t offset = kNames + (size_t)i * size;
  return sw::text_at((char *)list + offset, room == sw::kUnknown ? room : room - offset);
}

extern "C" DP_EXPORT VSList *VSHYP_GetSwitchesPy(VSListType type) {
  VSList *list = nullptr;
  HYP_ReturnStatus status = VSHYP_GetSwitches(type, &list);
  if (status != 0) {
    printf("failed: %x\n", (unsigned)status);
    return nullptr;
  }
  return list;
}

// Only a list that Python owns through the module is freed here: a
// library's list goes back through VSHYP_FreeMemory, and one given back
// already is not freed twice.
extern "C" DP_EXPORT void free_switches(VSList *list) {
  if (!list)
    return;
  uint32_t b = dp::block_for_destructor(0, list, dp::T(DPT_p_VSList));
  if (!b) {
    PyErr_SetString(PyExc_ValueError,
                    "free_switches: the list is not owned by Python (borrowed, owned by the "
                    "library, or already released)");
    return;
  }
  dp::block_release(b);
}
