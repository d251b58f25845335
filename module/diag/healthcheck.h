// The VLAN bitmap of the health checks and its range lists, shared by the
// health-check functions: a bitmap is 64 words of 64 bits, VLAN ID v being
// bit v mod 64 of word v div 64 (bit 0 the least significant); a range list
// is a Python list of (first, last) tuples, inclusive, ascending.
#ifndef DPCLI_DIAG_HEALTHCHECK_H
#define DPCLI_DIAG_HEALTHCHECK_H

#include "module_gen.h"

namespace dp {
namespace healthcheck {

// The output code of a range list build whose append failed.
constexpr int kAppendFailed = 0xBAD0001;

// Appends the maximal runs of set bits of the 512 bytes at bits, in
// ascending order, to list. 0, or kAppendFailed with the Python error of the
// failed append left set.
int append_ranges(const unsigned char *bits, PyObject *list);

// Sets the bits of every range of the list `ranges` in words (which the
// caller zeroed). False with ValueError set when an item is not a pair of
// integers or not a range of VLAN IDs; words may then hold some ranges.
bool set_ranges(PyObject *ranges, uint64_t words[64]);

}  // namespace healthcheck
}  // namespace dp

#endif
