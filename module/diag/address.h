// The address utilities' exported native functions, for other native code
// of the module and for anyone loading it. An IPv4 address value is a
// hyp_uint32 whose four bytes are the octets in network order, exactly as
// inet_pton writes them: nothing here swaps bytes.
#ifndef DPCLI_DIAG_ADDRESS_H
#define DPCLI_DIAG_ADDRESS_H

#include "module_gen.h"

extern "C" {

// Parses the dotted IPv4 text of the str `text` into *dest. 0 on success;
// -1 with ValueError set ("Missing <what>" for anything but a str, "Invalid
// <what>: <text>" for other text), *dest untouched.
DP_EXPORT int ip4FromStr(PyObject *text, hyp_uint32 *dest, const char *what);

// The dotted text of an address value, a new str; null with ValueError set.
DP_EXPORT PyObject *ip4Str(hyp_uint32 addr);

}  // extern "C"

#endif
