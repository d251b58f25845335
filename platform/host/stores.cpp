// The registry of store resets.
#include "stores.h"

#include <new>

namespace dpsim {
namespace {

constexpr int kMaxStores = 64;
void (*g_resets[kMaxStores])();
int g_count = 0;

}  // namespace

ResetHook::ResetHook(void (*reset)()) {
  // A fixed table: registration runs at load time and must not throw.
  if (g_count < kMaxStores) g_resets[g_count++] = reset;
}

void reset_stores() {
  for (int i = 0; i < g_count; ++i) g_resets[i]();
}

}  // namespace dpsim
