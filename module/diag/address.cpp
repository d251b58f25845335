// Address utilities: IPv4 address text to and from the libraries' 32-bit
// form, and byte access to an Ethernet address record.
#include "address.h"

#include <arpa/inet.h>
#include <string.h>

#include "entries.h"

extern "C" DP_EXPORT int ip4FromStr(PyObject *text, hyp_uint32 *dest, const char *what) {
  // The name goes into messages only; C's own text for a null one.
  if (!what)
    what = "(null)";
  const char *utf8 = text && PyUnicode_Check(text) ? PyUnicode_AsUTF8(text) : nullptr;
  if (!utf8) {
    PyErr_Clear();  // a str without a UTF-8 form is missing too
    PyErr_Format(PyExc_ValueError, "Missing %s", what);
    return -1;
  }
  struct in_addr parsed;
  if (inet_pton(AF_INET, utf8, &parsed) != 1) {
    PyErr_Format(PyExc_ValueError, "Invalid %s: %s", what, utf8);
    return -1;
  }
  if (!dest) {
    PyErr_Format(PyExc_ValueError, "ip4FromStr: no destination for the %s address", what);
    return -1;
  }
  memcpy(dest, &parsed, sizeof parsed);
  return 0;
}

extern "C" DP_EXPORT PyObject *ip4Str(hyp_uint32 addr) {
  char text[16];
  if (!inet_ntop(AF_INET, &addr, text, sizeof text)) {
    PyErr_SetString(PyExc_ValueError, "Invalid ip address");
    return nullptr;
  }
  return PyUnicode_FromString(text);
}

// The Python form: a destination inside a block of ours must hold the
// whole address.
int impl_ip4FromStr(PyObject *text, hyp_uint32 *dest, size_t room, char const *what) {
  if (!dest) {
    diag::null_reference("ip4FromStr", 2, "hyp_uint32 *");
    return -1;
  }
  if (room < sizeof *dest) {
    PyErr_Format(PyExc_ValueError,
                 "ip4FromStr: the destination's memory holds %zu bytes, an address needs %zu",
                 room, sizeof *dest);
    return -1;
  }
  return ip4FromStr(text, dest, what);
}

namespace {

// No count: the six bytes of the address.
const diag::Table kEthBytes = {"EthAddress___getitem__", "EthAddress *", 0, 0, 0, 1,
                               sizeof(EthAddress)};

}  // namespace

int impl_EthAddress___getitem__(EthAddress *addr, size_t room, int index) {
  const unsigned char *p = (const unsigned char *)diag::entry(kEthBytes, addr, room, index);
  return p ? *p : -1;
}
