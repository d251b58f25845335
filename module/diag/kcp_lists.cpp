// Entries of the control-plane lists: portset names as texts, the other
// entries as copies Python owns, and the addresses of a virtual interface's
// MAC table and discovered bindings as texts.
#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include "entries.h"

namespace {

constexpr size_t kFlex = diag::kUnknown;  // as many entries as the count says
// Names are read with strnlen bounded by this slot, so a name that fills all 128 bytes with no
// terminating zero still ends at the slot's edge instead of running into the next name.
constexpr size_t kSlot = 128;         // a portset name's slot
// The IPv4 and IPv6 readers both start at this offset: the IPv4 reader takes its first 4 bytes,
// the IPv6 reader its first 16.
constexpr size_t kIpAt = offsetof(DiscBindingEntry, ipAddr);
constexpr size_t kMacAt = offsetof(DiscBindingEntry, mac);

// A list of the libraries: a 4-byte count, then the entries.
constexpr diag::Table list(const char *fn, const char *type, uint32_t size,
                           size_t capacity = kFlex) {
  // Every list getter below builds its table through this one shape; only the entry size and, for
  // the two fixed tables, the capacity differ.
  return {fn, type, 0, 4, 4, size, capacity};
}

// The fixed tables' room, from their layouts (256 addresses, 286 bindings).
constexpr size_t kMacs = sizeof(KCP_EthAddress::macAddr) / sizeof(EthAddress);
constexpr size_t kBindingsMax = sizeof(KCP_DiscBindings::discBindings) / sizeof(DiscBindingEntry);

constexpr const char *kEthAddress = "KCP_EthAddress *";
constexpr const char *kBindings = "KCP_DiscBindings *";

PyObject *mac_text(const unsigned char *p) {
  // Eighteen bytes: six two-digit hex bytes and five colons make 17 characters, plus the
  // terminating zero, so snprintf never truncates.
  char text[18];
  snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", p[0], p[1], p[2], p[3], p[4],
           p[5]);
  return PyUnicode_FromString(text);
}

}  // namespace

PyObject *impl_KCP_PSList___getitem__(KCP_PSList *lst, size_t room, int index) {
  static const diag::Table t = list("KCP_PSList___getitem__", "KCP_PSList *", kSlot);
  // A null from diag::entry is passed straight back as the error result; no further error is set
  // here.
  const char *name = (const char *)diag::entry(t, lst, room, index);
  return name ? dp::FromCharPtrAndSize(name, strnlen(name, kSlot)) : nullptr;
}

PyObject *impl_KCP_VIFList___getitem__(KCP_VIFList *lst, size_t room, int index) {
  // Static, so the table is built once on the first call; the entry size comes from the record's
  // own sizeof.
  static const diag::Table t =
      list("KCP_VIFList___getitem__", "KCP_VIFList *", sizeof(KCP_VIFItem));
  return diag::copy_entry(t, lst, room, index, DPT_p_KCP_VIFItem);
}

PyObject *impl_KCP_HYPNICList___getitem__(KCP_HYPNICList *lst, size_t room, int index) {
  static const diag::Table t =
      list("KCP_HYPNICList___getitem__", "KCP_HYPNICList *", sizeof(KCP_HYPNIC));
  return diag::copy_entry(t, lst, room, index, DPT_p_KCP_HYPNIC);
}

PyObject *impl_KCP_UplinkList___getitem__(KCP_UplinkList *lst, size_t room, int index) {
  static const diag::Table t =
      list("KCP_UplinkList___getitem__", "KCP_UplinkList *", sizeof(KCP_Uplink));
  return diag::copy_entry(t, lst, room, index, DPT_p_KCP_Uplink);
}

PyObject *impl_KCP_PSPropList___getitem__(KCP_PSPropList *lst, size_t room, int index) {
  static const diag::Table t =
      list("KCP_PSPropList___getitem__", "KCP_PSPropList *", sizeof(KCP_PSProp));
  return diag::copy_entry(t, lst, room, index, DPT_p_KCP_PSProp);
}

// The MAC table and the bindings are records of fixed size: the count is
// also bounded by the table's room.

PyObject *impl_KCP_EthAddress___getitem__(KCP_EthAddress *tbl, size_t room, int index) {
  static const diag::Table t = list("KCP_EthAddress___getitem__", kEthAddress,
                                    sizeof(EthAddress), kMacs);
  return diag::copy_entry(t, tbl, room, index, DPT_p_EthAddress);
}

PyObject *impl_KCP_EthAddress_get_mac_entry(KCP_EthAddress *tbl, size_t room, int index) {
  static const diag::Table t = list("KCP_EthAddress_get_mac_entry", kEthAddress,
                                    sizeof(EthAddress), kMacs);
  // The six bytes formatted are the first six of the EthAddress entry.
  const unsigned char *mac = (const unsigned char *)diag::entry(t, tbl, room, index);
  return mac ? mac_text(mac) : nullptr;
}

PyObject *impl_KCP_DiscBindings___getitem__(KCP_DiscBindings *tbl, size_t room, int index) {
  static const diag::Table t = list("KCP_DiscBindings___getitem__", kBindings,
                                    sizeof(DiscBindingEntry), kBindingsMax);
  return diag::copy_entry(t, tbl, room, index, DPT_p_DiscBindingEntry);
}

PyObject *impl_KCP_DiscBindings_get_mac_entry(KCP_DiscBindings *tbl, size_t room, int index) {
  static const diag::Table t = list("KCP_DiscBindings_get_mac_entry", kBindings,
                                    sizeof(DiscBindingEntry), kBindingsMax);
  const unsigned char *e = (const unsigned char *)diag::entry(t, tbl, room, index);
  // The MAC sits at kMacAt inside the binding entry, not at its start as in the MAC table.
  return e ? mac_text(e + kMacAt) : nullptr;
}

PyObject *impl_KCP_DiscBindings_get_ipv4_addr(KCP_DiscBindings *tbl, size_t room, int index) {
  static const diag::Table t = list("KCP_DiscBindings_get_ipv4_addr", kBindings,
                                    sizeof(DiscBindingEntry), kBindingsMax);
  const unsigned char *e = (const unsigned char *)diag::entry(t, tbl, room, index);
  if (!e)
    return nullptr;
  struct in_addr addr;
  // The address is copied out with memcpy because the entry may lie unaligned in the packed table;
  // its bytes keep their stored order, which inet_ntoa reads as network order.
  memcpy(&addr, e + kIpAt, sizeof addr);
  // inet_ntoa writes into a shared static buffer; PyUnicode_FromString copies that text at once,
  // before another call can overwrite it.
  return PyUnicode_FromString(inet_ntoa(addr));
}

// Eight groups of four hex digits, none left out: no zero compression.
PyObject *impl_KCP_DiscBindings_get_ipv6_addr(KCP_DiscBindings *tbl, size_t room, int index) {
  static const diag::Table t = list("KCP_DiscBindings_get_ipv6_addr", kBindings,
                                    sizeof(DiscBindingEntry), kBindingsMax);
  const unsigned char *e = (const unsigned char *)diag::entry(t, tbl, room, index);
  if (!e)
    return nullptr;
  // This is the same field the IPv4 reader uses, read here as 16 bytes.
  const unsigned char *a = e + kIpAt;
  // Forty bytes: 32 hex digits and seven colons make 39 characters, plus the terminating zero, so
  // snprintf never truncates.
  char text[40];
  snprintf(text, sizeof text,
           "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", a[0], a[1],
           a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14],
           a[15]);
  return PyUnicode_FromString(text);
}
