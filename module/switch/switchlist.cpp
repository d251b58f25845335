// The switch list: a count, the list type, then the names of the switches,
// 128 bytes each for portset names (VS_LIST_PS) and 81 for the others.
#include <stdio.h>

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
