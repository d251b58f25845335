// VLAN bitmap to range list and back, and BuildPyListFromVLANBitmap.
#include <string.h>

#include "healthcheck.h"

namespace dp {
namespace healthcheck {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;  // no range open
constexpr uint32_t kMaxVlan = 4095;

int append_range(PyObject *list, uint32_t first, uint32_t last) {
  PyObject *range = Py_BuildValue("(II)", first, last);
  if (!range)
    return -1;
  int res = PyList_Append(list, range);
  Py_DECREF(range);
  return res;
}

// Bits lo to hi (inclusive, lo <= hi <= 63) of a word.
uint64_t bits_between(uint32_t lo, uint32_t hi) {
  uint64_t upto = hi == 63 ? ~0ULL : (2ULL << hi) - 1;
  return upto & ~((1ULL << lo) - 1);
}

}  // namespace

int append_ranges(const unsigned char *bits, PyObject *list) {
  uint32_t first = kNone, last = 0;
  for (uint32_t w = 0; w < 64; ++w) {
    uint64_t x;
    memcpy(&x, bits + 8 * w, sizeof x);  // the caller's bitmap need not be aligned
    const uint32_t base = 64 * w;
    while (x) {
      uint32_t t = (uint32_t)__builtin_ctzll(x);
      // The run of set bits from t ends before the first clear bit above it;
      // x >> t brings in clear bits from the top, so a run to bit 63 ends there.
      uint64_t clear = ~(x >> t);
      uint32_t e = clear ? t + (uint32_t)__builtin_ctzll(clear) - 1 : 63;
      uint32_t start = base + t;
      if (first == kNone) {
        first = start;
      } else if (start != last + 1) {
        if (append_range(list, first, last) < 0)
          return kAppendFailed;
        first = start;
      }
      last = base + e;
      x &= ~bits_between(0, e);
    }
  }
  if (first != kNone && append_range(list, first, last) < 0)
    return kAppendFailed;
  return 0;
}

bool set_ranges(PyObject *ranges, uint64_t words[64]) {
  // The list is read afresh at each step: converting an item may run Python
  // code that changes it.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(ranges); ++i) {
    PyObject *item = PyList_GET_ITEM(ranges, i);
    Py_INCREF(item);
    unsigned int first = 0, last = 0;
    bool parsed = PyTuple_Check(item) && PyArg_ParseTuple(item, "II", &first, &last);
    Py_DECREF(item);
    if (!parsed) {
      PyErr_Clear();
      PyErr_Format(PyExc_ValueError, "Invalid VLAN ID range at index %d", (int)i);
      return false;
    }
    if (last > kMaxVlan || first > last) {
      PyErr_Format(PyExc_ValueError, "Invalid VLAN ID range (%d, %d)", (int)first, (int)last);
      return false;
    }
    // Word by word: the inner words of a range are filled whole.
    for (uint32_t v = first; v <= last;) {
      uint32_t w = v / 64, hi = last / 64 == w ? last % 64 : 63;
      words[w] |= bits_between(v % 64, hi);
      v = 64 * w + hi + 1;
    }
  }
  return true;
}

}  // namespace healthcheck
}  // namespace dp

PyObject *impl_BuildPyListFromVLANBitmap(PyObject *list, HealthCheckVLANBitmap *bitmap,
                                         size_t room) {
  // Only a list can be appended to without running the caller's code.
  if (!PyList_Check(list)) {
    PyErr_Format(PyExc_TypeError,
                 "in method 'BuildPyListFromVLANBitmap', argument 1 must be a list, not %.200s",
                 Py_TYPE(list)->tp_name);
    return nullptr;
  }
  if (!bitmap) {
    PyErr_SetString(PyExc_ValueError, "invalid null reference in method "
                    "'BuildPyListFromVLANBitmap', argument 2 of type 'HealthCheckVLANBitmap *'");
    return nullptr;
  }
  if (room < sizeof(HealthCheckVLANBitmap)) {
    PyErr_Format(PyExc_ValueError,
                 "in method 'BuildPyListFromVLANBitmap', argument 2: the bitmap needs %zu "
                 "bytes, its memory holds %zu", sizeof(HealthCheckVLANBitmap), room);
    return nullptr;
  }
  int code = dp::healthcheck::append_ranges((const unsigned char *)bitmap, list);
  // The code is the result: the failed append's error is not raised as well.
  if (code != 0)
    PyErr_Clear();
  return dp::FromLong(code);
}
