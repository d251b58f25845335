// MAC table entries: 22-byte records in a run (a MAC table's entries). An
// entry is read as an owned copy counted from the given one; its address is
// written from any bytes-like object.
#include "tables.h"

namespace {

constexpr size_t kEntry = sizeof(VSMACEntry);
constexpr size_t kMac = 6;

}  // namespace

// No count bounds the run: in memory the module knows, only entries inside
// it, counted forward, are read; in a library's, any (the caller keeps to
// the table's count).
PyObject *impl_VSMACEntry___getitem__(VSMACEntry *e, size_t room, int i) {
  const char *fn = "VSMACEntry___getitem__";
  if (!e)
    return (sw::null_argument(fn, 1, "VSMACEntry *"), nullptr);
  if (!sw::entry_fits(fn, i, 0, kEntry, room))
    return nullptr;
  return dp::new_owned_copy((char *)e + (ptrdiff_t)i * (ptrdiff_t)kEntry, kEntry,
                            dp::T(DPT_p_VSMACEntry));
}

void impl_VSMACEntry_set_mac_address(VSMACEntry *e, size_t room, PyObject *mac) {
  const char *fn = "VSMACEntry_set_mac_address";
  Py_buffer view;
  if (PyObject_GetBuffer(mac, &view, PyBUF_SIMPLE) < 0) {
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, "in method 'VSMACEntry_set_mac_address', argument 2 of "
                                     "type '(unsigned char *mac_str, SIZE)'");
    return;
  }
  // A shorter buffer would be read past its end: refused.
  if (!e)
    sw::null_argument(fn, 1, "VSMACEntry *");
  else if (view.len < (Py_ssize_t)kMac)
    PyErr_Format(PyExc_ValueError, "%s: the address has %zd bytes, a MAC address needs 6", fn,
                 view.len);
  else if (sw::head_fits(fn, room, kMac))
    memmove(e, view.buf, kMac);
  PyBuffer_Release(&view);
}
