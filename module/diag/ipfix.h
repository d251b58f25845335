// The IPFIX per-port property record's exported native functions, for other
// native code of the module and for anyone loading it. The record is 184
// bytes with the observation id text (virtualObsLen bytes, no terminator)
// right behind it.
#ifndef DPCLI_DIAG_IPFIX_H
#define DPCLI_DIAG_IPFIX_H

#include "module_gen.h"

extern "C" {

// A zeroed record for the observation id `text` (a str; null: none), which
// only Delete_IpfixOvlPortProp gives back. Null with a Python error set.
DP_EXPORT IpfixOvlPortProp *New_IpfixOvlPortProp(PyObject *text);

// Gives back a record New_IpfixOvlPortProp made; null does nothing. Any other
// memory is left alone, with ValueError set.
DP_EXPORT void Delete_IpfixOvlPortProp(IpfixOvlPortProp *prop);

// The list of (address text, port) tuples of the first `count` collectors
// of `table`. Null with ValueError set.
DP_EXPORT PyObject *ipfixOvlCollectorsList(hyp_uint8 count, DVSIpfixOvlCollector *table);

}  // extern "C"

#endif
