// The serialised form of the distributed switch store: one layout for a data
// container, a port, a switch and the whole state, nested (a switch's ports
// are an item whose data is a container of ports, and so on). The layout is
// in docs/simulated-dvs-store.md.
//
// Snapshots are made from the switch store and applied to it; applying
// checks the whole document first, so a refused one changes nothing.
#ifndef DPSIM_DVS_BLOB_H
#define DPSIM_DVS_BLOB_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "answers.h"
#include "sim.h"
#include "switches.h"

namespace dpsim {

// Header: the four bytes "DVSD", the version the writer was asked for, the
// whole length and the count of items, each a 32-bit number in host order.
constexpr char kBlobMagic[4] = {'D', 'V', 'S', 'D'};
constexpr size_t kBlobHeader = 16;
// Each item: name length, type, data length, then the name (no terminator)
// and the data, padded with zeros to a multiple of four bytes.
constexpr size_t kItemHeader = 12;

struct BlobItem {
  std::string name;
  uint32_t type = 0;  // a property's type; 0 for the items that hold structure
  std::string data;
};

// The bytes an item takes in a blob.
inline size_t item_room(size_t name_len, size_t data_len) {
  return (kItemHeader + name_len + data_len + 3) & ~static_cast<size_t>(3);
}

DPSIM_API std::string encode_items(uint32_t version, const std::vector<BlobItem> &items);
// The items of the blob at p, of which `room` bytes may be read (the blob's
// own length must fit in them); false when the bytes are no well-formed
// blob. Reads nothing past the header when its first bytes are no magic.
DPSIM_API bool decode_items(const void *p, size_t room, std::vector<BlobItem> *out);

// ---- snapshots of the store

// Every switch the distributed store knows (those with an alias), in the
// order they were made; `persistent` leaves out volatile and runtime data.
DPSIM_API std::string state_blob(bool persistent, uint32_t version);
DPSIM_API std::string switch_blob(const Switch &s, bool persistent, uint32_t version);
DPSIM_API std::string port_blob(const Port &p, bool persistent, uint32_t version);

// Applies a state blob: switches are found by alias or made, and what the
// blob holds is set on them. HYP_BAD_PARAM for a malformed blob, else the
// first refusal of the store; either way nothing changes.
DPSIM_API HYP_ReturnStatus apply_state(const void *p, size_t room);
// Adds a port to a switch and sets what a port blob holds on it (no blob:
// a bare port).
DPSIM_API HYP_ReturnStatus add_port_from(const std::string &sw, const std::string &dvport,
                                         const void *p, size_t room);

// A property's type as the store takes it: one or more of the known bits.
inline bool valid_prop_type(uint32_t type) {
  return type != 0 && (type & ~kAllPropTypes) == 0;
}

}  // namespace dpsim

#endif
