// Memory handed to the distributed switch store's callers, and data
// containers.
#include "dvs_memory.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "stores.h"

namespace dpsim {

DvsMemory &dvs_memory() { return store_instance<DvsMemory>(); }

namespace {

// The reset hook gives back every handout and releases every container, each with the release
// function it was registered with.
ResetHook reset_memory([] { dvs_memory().clear(); });

constexpr HYP_ReturnStatus kNoMemory = (HYP_ReturnStatus)HYP_NO_MEMORY;

// The start of a container, in the caller's memory: its handle points here.
struct Head {
  char magic[4];
  // Rewritten by count_items after each update, so it equals the size of the container's item
  // list.
  uint32_t items;
};

// One item, in the caller's memory: the name (no terminator), then the data.
struct ItemBlock {
  // Read and written only through memcpy, so no alignment of the caller's blocks is assumed.
  uint32_t name_len, type, data_len;
};

const char *name_of(const void *blk) {
  return static_cast<const char *>(blk) + sizeof(ItemBlock);
}

ItemBlock header_of(const void *blk) {
  ItemBlock h;
  memcpy(&h, blk, sizeof h);
  return h;
}

void count_items(void *c, size_t n) {
  Head h;
  memcpy(&h, c, sizeof h);
  h.items = static_cast<uint32_t>(n);
  memcpy(c, &h, sizeof h);
}

}  // namespace

// ------------------------------------------------------ handed-out memory

bool DvsMemory::keep(void *p, MemFree release) {
  try {
    // An address the caller's allocator hands out again is no container
    // any more (its memory was released behind the store's back).
    containers_.erase(p);
    // A new registration replaces any earlier release function kept for the same address; false
    // comes only from a failed insertion.
    handed_[p] = release;
    return true;
  } catch (...) {
    return false;
  }
}

void *DvsMemory::hand_out(const std::string &bytes) {
  // At least one byte, so an empty copy still gets a real block to register rather than a null
  // that looks like failure.
  void *p = malloc(std::max<size_t>(bytes.size(), 1));
  if (!p) return nullptr;
  memcpy(p, bytes.data(), bytes.size());
  if (keep(p, free)) return p;
  free(p);
  return nullptr;
}

void *DvsMemory::hand_out_zeroed(size_t n) {
  void *p = calloc(1, std::max<size_t>(n, 1));
  if (!p) return nullptr;
  if (keep(p, free)) return p;
  free(p);
  return nullptr;
}

bool DvsMemory::give_back(void *p) {
  auto it = handed_.find(p);
  if (it == handed_.end()) return false;
  MemFree release = it->second;
  // The entry goes before release runs, so a second give_back of p finds nothing and frees
  // nothing.
  handed_.erase(it);
  release(p);
  return true;
}

// --------------------------------------------------------- data containers

DvsMemory::Container *DvsMemory::container(void *c) { return find_in(containers_, c); }

// The caller's allocator runs while nothing of the store's is held in this
// frame: an allocator that leaves by a long jump loses nothing.
HYP_ReturnStatus DvsMemory::alloc(MemAlloc alloc, MemFree release, void **out) {
  // The two functions must both be given or both be null, so a block is never freed with a
  // function that did not allocate it.
  if (!out || (alloc == nullptr) != (release == nullptr)) return kBadParam;
  if (!alloc) {
    alloc = malloc;
    release = free;
  }
  void *c = alloc(sizeof(Head));
  if (!c) return kNoMemory;
  Head h = {{'D', 'V', 'S', 'C'}, 0};
  memcpy(c, &h, sizeof h);
  try {
    // An address the caller's allocator hands out again is no handout any more; insert_or_assign
    // drops a stale container record for it.
    handed_.erase(c);
    containers_.insert_or_assign(c, Container{alloc, release, {}, {}});
  } catch (...) {
    release(c);
    return kNoMemory;
  }
  *out = c;
  return kOk;
}

HYP_ReturnStatus DvsMemory::update(void *c, const char *name, const void *data, uint32_t len,
                                   uint32_t type) {
  // Empty names are refused; data may be null only when len is 0.
  if (!c || !name || !*name || (len > 0 && !data)) return kBadParam;
  Container *k = container(c);
  if (!k) return kNotFound;
  size_t name_len = strlen(name);
  if (name_len > UINT32_MAX) return kBadParam;
  // Copied out because the allocator is caller code that may reach the store and leave k dangling.
  MemAlloc alloc = k->alloc;
  MemFree release = k->release;
  // For the name "mtu" with 4 bytes of data this block is 12 + 3 + 4 = 19 bytes, with no padding.
  void *blk = alloc(sizeof(ItemBlock) + name_len + len);
  if (!blk) return kNoMemory;
  ItemBlock h = {static_cast<uint32_t>(name_len), type, len};
  memcpy(blk, &h, sizeof h);
  memcpy(static_cast<char *>(blk) + sizeof h, name, name_len);
  if (len) memcpy(static_cast<char *>(blk) + sizeof h + name_len, data, len);
  k = container(c);  // the allocator is the caller's: look again
  if (!k) {
    release(blk);
    return kNotFound;
  }
  void *old = nullptr;
  try {
    std::string key(name, name_len);
    // A replaced item keeps its slot, so serialize writes items in the order their names were
    // first set.
    auto it = k->index.find(key);
    if (it != k->index.end()) {
      old = k->items[it->second];
      k->items[it->second] = blk;
    } else {
      k->items.push_back(blk);
      // If the index insertion throws, the pushed block is popped, so items and index stay
      // matched.
      try {
        k->index.emplace(std::move(key), k->items.size() - 1);
      } catch (...) {
        k->items.pop_back();
        throw;
      }
    }
    count_items(c, k->items.size());
  } catch (...) {
    release(blk);
    return kNoMemory;
  }
  // The old block is released only after the new one is in place, outside the try.
  if (old) release(old);
  return kOk;
}

HYP_ReturnStatus DvsMemory::serialize(void *c, uint32_t version, void **out, uint32_t *len) {
  if (!c || !out || !len) return kBadParam;
  Container *k = container(c);
  if (!k) return kNotFound;
  // One item with a 3-byte name and 4 bytes of data takes item_room(3, 4) = 20, so the blob is 16
  // + 20 = 36 bytes.
  auto total_of = [](const Container &k) {
    size_t total = kBlobHeader;
    for (void *blk : k.items) {
      ItemBlock h = header_of(blk);
      total += item_room(h.name_len, h.data_len);
    }
    return total;
  };
  size_t total = total_of(*k);
  if (total > UINT32_MAX) return kNoMemory;
  MemAlloc alloc = k->alloc;
  MemFree release = k->release;
  char *b = static_cast<char *>(alloc(total));
  if (!b) return kNoMemory;
  k = container(c);
  // The size is computed again after the caller's allocator ran; a container that changed
  // meanwhile gets kNoMemory, and one that is gone gets kNotFound.
  if (!k || total_of(*k) != total) {
    release(b);
    return k ? kNoMemory : kNotFound;
  }
  uint32_t head[3] = {version, static_cast<uint32_t>(total), static_cast<uint32_t>(k->items.size())};
  memcpy(b, kBlobMagic, sizeof kBlobMagic);
  memcpy(b + sizeof kBlobMagic, head, sizeof head);
  size_t at = kBlobHeader;
  for (void *blk : k->items) {
    ItemBlock h = header_of(blk);
    size_t size = item_room(h.name_len, h.data_len);
    // Zeroing the whole room of the item leaves its padding as zeros.
    memset(b + at, 0, size);
    memcpy(b + at, &h.name_len, 4);
    memcpy(b + at + 4, &h.type, 4);
    memcpy(b + at + 8, &h.data_len, 4);
    memcpy(b + at + kItemHeader, name_of(blk), h.name_len + h.data_len);
    at += size;
  }
  // Registered with the container's release, so DVSHYP_DataFree frees it with the function that
  // matches its allocation.
  if (!keep(b, release)) {
    release(b);
    return kNoMemory;
  }
  *out = b;
  *len = static_cast<uint32_t>(total);
  return kOk;
}

// Item by item, each taken off the container before it is released.
void DvsMemory::release(void *c) {
  for (;;) {
    // Looked up again on each round, since release is caller code that may change containers_.
    Container *k = container(c);
    if (!k) return;
    MemFree release = k->release;
    // Cleared first, since the positions it holds go stale as items are popped.
    k->index.clear();
    if (k->items.empty()) {
      // The record goes before the container's memory is released.
      containers_.erase(c);
      release(c);
      return;
    }
    void *blk = k->items.back();
    k->items.pop_back();
    release(blk);
  }
}

HYP_ReturnStatus DvsMemory::container_of(const std::vector<BlobItem> &items, void **out) {
  void *c = nullptr;
  HYP_ReturnStatus r = alloc(nullptr, nullptr, &c);
  for (size_t i = 0; r == kOk && i < items.size(); ++i) {
    const BlobItem &it = items[i];
    // Data that does not fit the 32-bit length is refused as out of memory; a repeated name
    // replaces the earlier item.
    if (it.data.size() > UINT32_MAX) r = kNoMemory;
    else r = update(c, it.name.c_str(), it.data.data(), static_cast<uint32_t>(it.data.size()), it.type);
  }
  if (r != kOk) {
    // On any failure the partly filled container is released entirely and out is left untouched.
    if (c) release(c);
    return r;
  }
  *out = c;
  return kOk;
}

// Each loop takes begin() afresh, because give_back and release erase the entry they work on.
void DvsMemory::clear() {
  while (!handed_.empty()) give_back(handed_.begin()->first);
  while (!containers_.empty()) release(containers_.begin()->first);
}

}  // namespace dpsim
