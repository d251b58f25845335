// Memory that the distributed switch store hands to its callers, and the
// property data containers they fill.
//
// Everything handed out is registered: DVSHYP_DataFree and DVSData_Free give
// back only what is registered (anything else, or a second release, is
// ignored), each with the function that matches its allocation. A container
// and its items live in memory from the caller's own allocator; the caller
// gets the container's address as its handle and never a pointer into it.
//
// dpsim.reset() gives it all back, as the other families' handouts: the
// host is empty again.
#ifndef DPSIM_DVS_MEMORY_H
#define DPSIM_DVS_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "answers.h"
#include "dvs_blob.h"
#include "sim.h"

namespace dpsim {

using MemAlloc = void *(*)(size_t);
using MemFree = void (*)(void *);

class DPSIM_API DvsMemory {
 public:
  // A copy of bytes (at least one byte of room) for the caller, or null.
  void *hand_out(const std::string &bytes);
  // n zeroed bytes for the caller, or null.
  void *hand_out_zeroed(size_t n);
  // Gives back memory handed out; false (and nothing freed) when p is none.
  bool give_back(void *p);

  // ---- data containers
  // A container allocated with `alloc` and released with `release` (both
  // null: malloc and free). The allocator may fail: HYP_NO_MEMORY.
  HYP_ReturnStatus alloc(MemAlloc alloc, MemFree release, void **out);
  bool is_container(void *c) const { return containers_.count(c) != 0; }
  // Sets the item `name`; an item of that name is replaced in its place.
  HYP_ReturnStatus update(void *c, const char *name, const void *data, uint32_t len,
                          uint32_t type);
  // The container's items as a blob allocated with its allocator, handed
  // out (DVSHYP_DataFree gives it back with the container's release).
  HYP_ReturnStatus serialize(void *c, uint32_t version, void **out, uint32_t *len);
  void release(void *c);
  // A container with malloc and free holding these items, for the caller.
  HYP_ReturnStatus container_of(const std::vector<BlobItem> &items, void **out);

  // Gives back everything handed out and releases every container.
  void clear();

 private:
  struct Container {
    MemAlloc alloc;
    MemFree release;
    std::vector<void *> items;  // blocks of the caller's allocator
    std::unordered_map<std::string, size_t> index;
  };
  Container *container(void *c);
  bool keep(void *p, MemFree release);

  std::unordered_map<void *, MemFree> handed_;
  std::unordered_map<void *, Container> containers_;
};

DPSIM_API DvsMemory &dvs_memory();

}  // namespace dpsim

#endif
