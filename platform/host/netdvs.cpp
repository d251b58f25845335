/*
 * Provides the properties-dump store and resets it to an empty one.
 */
#include "netdvs.h"

#include "stores.h"

namespace dpsim {

NetDvsStore &netdvs_store() { return store_instance<NetDvsStore>(); }

namespace {
ResetHook reset_netdvs([] { netdvs_store() = NetDvsStore(); });
}  // namespace

}  // namespace dpsim
