// The IPFIX per-port property record as Python sees it: made with its
// observation id, released, and its source address and observation id read
// and written from Python values.
#include <string.h>

#include "address.h"
#include "entries.h"
#include "ipfix.h"

namespace {

constexpr size_t kRecord = sizeof(IpfixOvlPortProp);  // the id text follows
constexpr size_t kMaxObsLen = 65535;                   // virtualObsLen is 16 bits
constexpr const char *kNoMemory = "Fail to alloc memory for IPFIX granular settings.";
// The one function that gives a record of New_IpfixOvlPortProp back.
const char kDelete[] = "Delete_IpfixOvlPortProp";

}  // namespace

extern "C" DP_EXPORT IpfixOvlPortProp *New_IpfixOvlPortProp(PyObject *text) {
  const char *utf8 = nullptr;
  Py_ssize_t n = 0;
  if (text) {
    utf8 = PyUnicode_Check(text) ? PyUnicode_AsUTF8AndSize(text, &n) : nullptr;
    if (!utf8) {
      PyErr_Clear();  // a str without a UTF-8 form is missing too
      PyErr_SetString(PyExc_ValueError, "Missing virtualObsID");
      return nullptr;
    }
    if ((size_t)n > kMaxObsLen) {
      PyErr_SetString(PyExc_ValueError, "Too long virutalObsID, the maximun length is 65535.");
      return nullptr;
    }
  }
  size_t size = kRecord + (size_t)n;
  unsigned char *p = (unsigned char *)calloc(1, size);
  // A block of ours that only Delete_IpfixOvlPortProp gives back: Python's
  // pointers to it are bounded by its size and no destructor frees it.
  uint32_t b = p ? dp::block_new(p, size, dp::T(DPT_p_IpfixOvlPortProp), nullptr) : 0;
  if (!b) {
    free(p);
    PyErr_SetString(PyExc_TypeError, kNoMemory);
    return nullptr;
  }
  dp::block_at(b)->releaser = kDelete;
  uint16_t len = (uint16_t)n;
  memcpy(p + offsetof(IpfixOvlPortProp, virtualObsLen), &len, sizeof len);
  if (n)
    memcpy(p + kRecord, utf8, (size_t)n);
  return (IpfixOvlPortProp *)p;
}

// Memory New_IpfixOvlPortProp did not make (a record of new_<C>, the
// library's, one given back already) is refused, never freed. While a
// pointer into a record lives, its memory stays.
extern "C" DP_EXPORT void Delete_IpfixOvlPortProp(IpfixOvlPortProp *prop) {
  if (!prop)
    return;  // nothing, as for free()
  uint32_t b = dp::block_by_base(prop);
  if (!b || dp::block_at(b)->releaser != kDelete) {
    PyErr_SetString(PyExc_ValueError, "Delete_IpfixOvlPortProp: the record was not made by "
                                      "New_IpfixOvlPortProp, or was given back already");
    return;
  }
  dp::block_release(b);
}

PyObject *impl_IpfixOvlPortProp_get_virtualObsID(IpfixOvlPortProp *prop, size_t room) {
  static const char fn[] = "IpfixOvlPortProp_get_virtualObsID";
  if (!prop)
    return diag::null_reference(fn, 1, "IpfixOvlPortProp *");
  if (!diag::fits(fn, room, offsetof(IpfixOvlPortProp, virtualObsLen) + 2))
    return nullptr;
  uint16_t len;
  memcpy(&len, (const char *)prop + offsetof(IpfixOvlPortProp, virtualObsLen), sizeof len);
  // The text follows the record; in a block of ours it must end inside it.
  if (!diag::fits(fn, room, kRecord + len))
    return nullptr;
  const char *text = (const char *)prop + kRecord;
  return dp::FromCharPtrAndSize(text, strnlen(text, len));
}

void impl_IpfixOvlPortProp_set_sourceIP(IpfixOvlPortProp *prop, size_t room, PyObject *text) {
  static const char fn[] = "IpfixOvlPortProp_set_sourceIP";
  if (!prop) {
    diag::null_reference(fn, 1, "IpfixOvlPortProp *");
    return;
  }
  hyp_uint32 addr;
  if (!diag::fits(fn, room, offsetof(IpfixOvlPortProp, srcIPv4) + 4) ||
      ip4FromStr(text, &addr, "sourceIP") < 0)
    return;
  memcpy((char *)prop + offsetof(IpfixOvlPortProp, srcIPv4), &addr, sizeof addr);
}

PyObject *impl_IpfixOvlPortProp_get_sourceIP(IpfixOvlPortProp *prop, size_t room) {
  static const char fn[] = "IpfixOvlPortProp_get_sourceIP";
  if (!prop)
    return diag::null_reference(fn, 1, "IpfixOvlPortProp *");
  if (!diag::fits(fn, room, offsetof(IpfixOvlPortProp, srcIPv4) + 4))
    return nullptr;
  hyp_uint32 addr;
  memcpy(&addr, (const char *)prop + offsetof(IpfixOvlPortProp, srcIPv4), sizeof addr);
  PyObject *text = ip4Str(addr);
  if (!text) {
    PyErr_Clear();
    PyErr_SetString(PyExc_ValueError, "Invalid source IP");
  }
  return text;
}
