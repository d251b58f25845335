// A property query's value as bytes: exactly propLen bytes from the buffer
// propValue points to (the query is packed: the pointer is at offset 4).
#include "tables.h"

PyObject *impl_FABQuery_get_val_in_bytes(FABQuery *q, size_t room) {
  const char *fn = "FABQuery_get_val_in_bytes";
  if (!q)
    return (sw::null_argument(fn, 1, "FABQuery *"), nullptr);
  if (!sw::head_fits(fn, room, sizeof(FABQuery)))
    return nullptr;
  int32_t len;
  const char *value;
  memcpy(&len, q, sizeof len);
  memcpy(&value, (char *)q + 4, sizeof value);
  // Nothing to read from: a negative length, or a length without a buffer.
  if (len < 0) {
    PyErr_Format(PyExc_ValueError, "%s: the query's propLen is negative (%d)", fn, (int)len);
    return nullptr;
  }
  if (len > 0 && !value) {
    PyErr_Format(PyExc_ValueError, "%s: the query's propLen is %d but its propValue is null", fn,
                 (int)len);
    return nullptr;
  }
  return PyBytes_FromStringAndSize(len ? value : "", len);
}
