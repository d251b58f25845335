// The multicast filter tables' entry readers: entries after the table's
// head, read as MAC, IPv4 or IPv6 addresses by the method used. The count
// in the head bounds the index (read as an unsigned 32-bit value), also in
// a library's table.
#include <arpa/inet.h>
#include <stdio.h>

#include "tables.h"

namespace {

enum Form { MAC = 6, IPV4 = 4, IPV6 = 16 };  // the entry's size

struct Table {
  const char *type;
  size_t count, start;  // numEntries; the first entry
};

const Table kFilters = {"VSMcastFilters *", 4, 8};
const Table kStats = {"VSMcastFilterStats *", 24, 28};

PyObject *entry(const Table &t, const char *fn, void *rec, size_t room, int i, Form form) {
  if (!rec)
    return (sw::null_argument(fn, 1, t.type), nullptr);
  if (!sw::head_fits(fn, room, t.start))
    return nullptr;
  if (!sw::below_count(fn, i, sw::count_at((char *)rec + t.count)) ||
      !sw::entry_fits(fn, i, t.start, form, room))
    return nullptr;
  const unsigned char *p = (unsigned char *)rec + t.start + (size_t)(uint32_t)i * form;
  char text[INET6_ADDRSTRLEN + 1];
  if (form == MAC)
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", p[0], p[1], p[2], p[3], p[4],
             p[5]);
  else
    inet_ntop(form == IPV4 ? AF_INET : AF_INET6, p, text, sizeof text);
  return PyUnicode_FromString(text);
}

}  // namespace

PyObject *impl_VSMcastFilters_get_mac_entry(VSMcastFilters *f, size_t room, int i) {
  return entry(kFilters, "VSMcastFilters_get_mac_entry", f, room, i, MAC);
}

PyObject *impl_VSMcastFilters_get_ip_entry(VSMcastFilters *f, size_t room, int i) {
  return entry(kFilters, "VSMcastFilters_get_ip_entry", f, room, i, IPV4);
}

PyObject *impl_VSMcastFilters_get_ipv6_entry(VSMcastFilters *f, size_t room, int i) {
  return entry(kFilters, "VSMcastFilters_get_ipv6_entry", f, room, i, IPV6);
}

PyObject *impl_VSMcastFilterStats_get_ip_entry(VSMcastFilterStats *s, size_t room, int i) {
  return entry(kStats, "VSMcastFilterStats_get_ip_entry", s, room, i, IPV4);
}

PyObject *impl_VSMcastFilterStats_get_ipv6_entry(VSMcastFilterStats *s, size_t room, int i) {
  return entry(kStats, "VSMcastFilterStats_get_ipv6_entry", s, room, i, IPV6);
}
