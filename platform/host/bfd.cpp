/*
 * Gives the BFD store and registers a hook that replaces it with a default one.
 */
#include "bfd.h"

#include "stores.h"

namespace dpsim {

BfdStore &bfd_store() { return store_instance<BfdStore>(); }

namespace {
ResetHook reset_bfd([] { bfd_store() = BfdStore(); });
}  // namespace

}  // namespace dpsim
