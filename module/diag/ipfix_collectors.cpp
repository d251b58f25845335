// The collector table of the IPFIX per-port property record, to and from a
// Python list of (address text, port) tuples. A collector is 20 bytes: the
// address (16 bytes of IPv6, or IPv4 in the first 4), the port, the IPv6
// flag and a spare byte.
#include <arpa/inet.h>
#include <string.h>

#include "entries.h"
#include "ipfix.h"

namespace {

constexpr size_t kCollector = sizeof(DVSIpfixOvlCollector);
constexpr size_t kPortAt = 16, kIPv6At = 18;
constexpr size_t kTableAt = offsetof(IpfixOvlPortProp, collectors);
constexpr size_t kCountAt = offsetof(IpfixOvlPortProp, collectorCount);
constexpr unsigned kMaxCollectors = 8;  // IPFIX_OVL_MAX_COLLECTOR

// Writes entry i from the tuple (address text, port); false with ValueError
// raised when the item is no such tuple or the text no address.
bool set_collector(IpfixOvlPortProp *prop, Py_ssize_t i, PyObject *item) {
  const char *text;
  unsigned int port;
  if (!PyTuple_Check(item) || !PyArg_ParseTuple(item, "sI", &text, &port)) {
    PyErr_Clear();
    PyErr_SetString(PyExc_ValueError, "Missing collector IP or Port");
    return false;
  }
  unsigned char *c = (unsigned char *)prop + kTableAt + (size_t)i * kCollector;
  if (inet_pton(AF_INET6, text, c) == 1) {
    c[kIPv6At] = 1;
  } else if (inet_pton(AF_INET, text, c) == 1) {
    c[kIPv6At] = 0;
  } else {
    PyErr_Format(PyExc_ValueError, "Invalid collector IP: %s", text);
    return false;
  }
  uint16_t low = (uint16_t)port;  // the port's low 16 bits
  memcpy(c + kPortAt, &low, sizeof low);
  return true;
}

PyObject *invalid_collectors() {
  PyErr_SetString(PyExc_ValueError, "Invalid collectors IP");
  return nullptr;
}

}  // namespace

extern "C" DP_EXPORT PyObject *ipfixOvlCollectorsList(hyp_uint8 count,
                                                      DVSIpfixOvlCollector *table) {
  PyObject *list = PyList_New(count);
  if (!list) {
    PyErr_Clear();
    return invalid_collectors();
  }
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char *c = (const unsigned char *)table + i * kCollector;
    char text[46];
    uint16_t port;
    memcpy(&port, c + kPortAt, sizeof port);
    PyObject *item = nullptr;
    if (inet_ntop(c[kIPv6At] ? AF_INET6 : AF_INET, c, text, sizeof text))
      item = Py_BuildValue("(sI)", text, (unsigned)port);
    if (!item) {
      Py_DECREF(list);
      PyErr_Clear();
      return invalid_collectors();
    }
    PyList_SET_ITEM(list, i, item);
  }
  return list;
}

// The Python form: a table in a block of ours must hold `count` collectors.
PyObject *impl_ipfixOvlCollectorsList(hyp_uint8 count, DVSIpfixOvlCollector *table,
                                      size_t room) {
  if (count && !table)
    return diag::null_reference("ipfixOvlCollectorsList", 2, "DVSIpfixOvlCollector *");
  if (count && !diag::fits("ipfixOvlCollectorsList", room, count * kCollector))
    return nullptr;
  return ipfixOvlCollectorsList(count, table);
}

PyObject *impl_IpfixOvlPortProp_get_collectors(IpfixOvlPortProp *prop, size_t room) {
  static const char fn[] = "IpfixOvlPortProp_get_collectors";
  if (!prop)
    return diag::null_reference(fn, 1, "IpfixOvlPortProp *");
  if (!diag::fits(fn, room, kCountAt + 1))
    return nullptr;
  unsigned count = ((const unsigned char *)prop)[kCountAt];
  // The table has room for 8: a larger count would read the observation id
  // and past it.
  if (count > kMaxCollectors) {
    PyErr_Format(PyExc_ValueError, "%s: the record counts %u collectors, its table holds %u",
                 fn, count, kMaxCollectors);
    return nullptr;
  }
  if (!diag::fits(fn, room, kTableAt + count * kCollector))
    return nullptr;
  return ipfixOvlCollectorsList((hyp_uint8)count,
                                (DVSIpfixOvlCollector *)((char *)prop + kTableAt));
}

void impl_IpfixOvlPortProp_set_collectors(IpfixOvlPortProp *prop, size_t room,
                                          PyObject *collectors) {
  static const char fn[] = "IpfixOvlPortProp_set_collectors";
  if (!prop) {
    diag::null_reference(fn, 1, "IpfixOvlPortProp *");
    return;
  }
  // A snapshot: converting an item may run Python code that changes the list.
  PyObject *items = PySequence_Check(collectors) ? PySequence_Tuple(collectors) : nullptr;
  if (!items) {
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "%s: the collectors must be a list of (address, port) tuples",
                 fn);
    return;
  }
  Py_ssize_t n = PyTuple_GET_SIZE(items);
  if ((size_t)n > kMaxCollectors) {
    PyErr_Format(PyExc_ValueError, "Too many collectors(%d), the maximum is %d",
                 (int)(unsigned char)n, (int)kMaxCollectors);
  } else if (diag::fits(fn, room, kTableAt + (size_t)n * kCollector)) {
    // Counted first: a failing item leaves the entries before it written.
    ((unsigned char *)prop)[kCountAt] = (unsigned char)n;
    for (Py_ssize_t i = 0; i < n; ++i)
      if (!set_collector(prop, i, PyTuple_GET_ITEM(items, i)))
        break;
  }
  Py_DECREF(items);
}
