// The controls behind scenario files: each store's state, out and in.
#include <string>

#include "control.h"
#include "switches.h"

namespace {
std::string g_exported, g_error;
}

extern "C" {

int dpsim_switches_export(const char **text, size_t *len) {
  if (text == nullptr || len == nullptr) return DPSIM_BAD_VALUE;
  g_exported = dpsim::switch_store().save_lines();
  *text = g_exported.c_str();
  *len = g_exported.size();
  return DPSIM_OK;
}

int dpsim_switches_import(const char *text, const char **error, size_t *len) {
  if (text == nullptr || error == nullptr || len == nullptr) return DPSIM_BAD_VALUE;
  g_error.clear();
  *error = g_error.c_str();
  *len = 0;
  if (dpsim::switch_store().load_lines(text, &g_error)) return DPSIM_OK;
  *error = g_error.c_str();
  *len = g_error.size();
  return DPSIM_BAD_VALUE;
}

}  // extern "C"
