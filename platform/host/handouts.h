// Memory the simulated libraries hand out. Two kinds, as the families
// promise them:
//  - Handouts: blocks the caller gives back with the family's release
//    function (IPFIXDVS_FreeMemory, NetDVS_FreeMemory). The release function
//    frees only what its family handed out and leaves anything else alone,
//    so a stray or repeated release is never a double free.
//  - KeptTables: tables that stay the library's (no release function),
//    valid until the host is reset. The same contents under the same key
//    are handed out as the same memory, so repeated queries do not grow
//    the host.
// A reset frees both: the host is empty again.
#ifndef DPSIM_HANDOUTS_H
#define DPSIM_HANDOUTS_H

#include <stddef.h>

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "sim.h"

namespace dpsim {

class Handouts {
 public:
  Handouts() = default;
  Handouts(const Handouts &) = delete;
  Handouts &operator=(const Handouts &) = delete;
  // A store is reset by assigning it a new one: what was out is freed.
  Handouts &operator=(Handouts &&other) noexcept;
  ~Handouts() { clear(); }

  // n zero bytes from malloc (at least one), or null.
  void *give(size_t n);
  // Frees p if this family handed it out and it is still out.
  void take_back(void *p);
  void clear();

 private:
  std::unordered_set<void *> out_;
};

class KeptTables {
 public:
  KeptTables() = default;
  KeptTables(const KeptTables &) = delete;
  KeptTables &operator=(const KeptTables &) = delete;
  KeptTables &operator=(KeptTables &&other) noexcept;
  ~KeptTables() { clear(); }

  // A copy of the n bytes at data kept under key (the one handed out last
  // when its bytes are the same), or null when out of memory.
  void *keep(const std::string &key, const void *data, size_t n);
  void clear();

 private:
  struct Kept {
    void *p;
    size_t n;
  };
  std::map<std::string, std::vector<Kept>> kept_;
};

// The tables the switch families hand out (VSHYP_*, VSDVS_*): their release
// functions free only these, so a stray or repeated release is never a
// double free. Not emptied by a reset, which leaves a script's tables as
// they were.
DPSIM_API Handouts &switch_tables();

}  // namespace dpsim

#endif
