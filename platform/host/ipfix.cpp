/*
 * Provides the IPFIX store and resets it to an empty one.
 */
#include "ipfix.h"

#include "stores.h"

namespace dpsim {

IpfixStore &ipfix_store() { return store_instance<IpfixStore>(); }

namespace {
ResetHook reset_ipfix([] { ipfix_store() = IpfixStore(); });
}  // namespace

}  // namespace dpsim
