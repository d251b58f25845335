// The properties dump: a text made from the switches' views, one block per
// switch (the one named, or every switch for a null name):
//
//   switch <name>
//     alias <alias>
//     property <name> = <value>      (one line per property, in name order)
//
// handed out for NetDVS_FreeMemory to release.
#include <string.h>

#include <string>

#include "answers.h"
#include "dpsim_impl.h"
#include "netdvs.h"
#include "switch_view.h"

namespace {

void dump(const dpsim::SwitchView &s, std::string *out) {
  *out += "switch " + s.name + "\n";
  *out += "  alias " + s.alias + "\n";
  for (const auto &prop : s.properties)
    *out += "  property " + prop.first + " = " + prop.second + "\n";
}

}  // namespace

extern "C" HYP_ReturnStatus sim_NetDVS_Dump(char const *sw, char **out) {
  if (out == nullptr) return dpsim::kBadParam;
  std::string text;
  try {
    if (sw == nullptr) {
      for (const dpsim::SwitchView &s : dpsim::switch_views()) dump(s, &text);
    } else {
      dpsim::SwitchView s;
      if (!dpsim::find_switch(sw, &s)) return dpsim::kNotFound;
      dump(s, &text);
    }
  } catch (...) {
    return dpsim::kNoMemory;
  }
  char *copy = static_cast<char *>(dpsim::netdvs_store().texts.give(text.size() + 1));
  if (copy == nullptr) return dpsim::kNoMemory;
  memcpy(copy, text.c_str(), text.size() + 1);
  *out = copy;
  return dpsim::kOk;
}

extern "C" void sim_NetDVS_FreeMemory(void *text) { dpsim::netdvs_store().texts.take_back(text); }
