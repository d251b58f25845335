/*
 * Two registries of heap memory. Handouts keeps each calloc'd block in a set, and take_back frees
 * a block only while it is still in that set. KeptTables keeps malloc'd copies under string keys.
 * Both free everything in clear(), which runs from the destructor and from move assignment; move
 * assignment first frees what this object holds and then takes over the other's set.
 */
#include "handouts.h"

#include <stdlib.h>
#include <string.h>

namespace dpsim {

Handouts &Handouts::operator=(Handouts &&other) noexcept {
  if (this != &other) {
    // What this object held is freed before the swap, so the moved-from object ends up empty and
    // its destructor frees nothing twice.
    clear();
    out_.swap(other.out_);
  }
  return *this;
}

void *Handouts::give(size_t n) {
  void *p = calloc(1, n ? n : 1);
  if (p == nullptr) return nullptr;
  try {
    out_.insert(p);
  } catch (...) {
    free(p);
    return nullptr;
  }
  return p;
}

void Handouts::take_back(void *p) {
  if (p != nullptr && out_.erase(p) > 0) free(p);
}

void Handouts::clear() {
  for (void *p : out_) free(p);
  out_.clear();
}

KeptTables &KeptTables::operator=(KeptTables &&other) noexcept {
  if (this != &other) {
    clear();
    kept_.swap(other.kept_);
  }
  return *this;
}

void *KeptTables::keep(const std::string &key, const void *data, size_t n) {
  try {
    std::vector<Kept> &tables = kept_[key];
    // Only the latest copy under a key is compared: the contents A, B, A under one key give three
    // copies, and all of them stay until clear().
    if (!tables.empty() && tables.back().n == n && memcmp(tables.back().p, data, n) == 0)
      return tables.back().p;
    void *p = malloc(n ? n : 1);
    if (p == nullptr) return nullptr;
    memcpy(p, data, n);
    try {
      tables.push_back({p, n});
    } catch (...) {
      free(p);
      return nullptr;
    }
    return p;
  } catch (...) {
    return nullptr;
  }
}

void KeptTables::clear() {
  for (auto &entry : kept_)
    for (const Kept &k : entry.second) free(k.p);
  kept_.clear();
}

Handouts &switch_tables() {
  // Never destroyed: stubs may still run while the process shuts down.
  static Handouts *tables = new Handouts();
  return *tables;
}

}  // namespace dpsim
