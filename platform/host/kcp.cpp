/*
 * Provides the control-plane store and resets it to a default one.
 */
#include "kcp.h"

#include "stores.h"

namespace dpsim {

KcpStore &kcp_store() { return store_instance<KcpStore>(); }

namespace {
ResetHook reset_kcp([] { kcp_store() = KcpStore(); });
}  // namespace

}  // namespace dpsim
