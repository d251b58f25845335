/*
 * Provides the SPF store and resets it to an empty one.
 */
#include "spf.h"

#include "stores.h"

namespace dpsim {

SpfStore &spf_store() { return store_instance<SpfStore>(); }

namespace {
ResetHook reset_spf([] { spf_store() = SpfStore(); });
}  // namespace

}  // namespace dpsim
