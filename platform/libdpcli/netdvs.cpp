// The properties dump: a text made from the switches' views, one block per
// switch (the one named, or every switch for a null name):
//
//   switch <name>
//     alias <alias>
//     property <name> = <value>      (one line per property, in name order;
//                                     the value up to a zero byte)
//
// handed out for NetDVS_FreeMemory to release.
#include <string.h>

#include <string>

#include "answers.h"
#include "dp_constants.h"
#include "dpsim_impl.h"
#include "netdvs.h"
#include "switch_view.h"

namespace {

// The host could not allocate what it hands out.
constexpr HYP_ReturnStatus kNoMemory = (HYP_ReturnStatus)HYP_NO_MEMORY;

void dump(const dpsim::SwitchView &s, std::string *out) {
  *out += "switch " + s.name + "\n";
  *out += "  alias " + s.alias + "\n";
  // A value is any bytes: the text shows it up to its first zero byte, so
  // that the text itself stays whole.
  for (const auto &prop : s.properties)
    *out += "  property " + prop.first + " = " + prop.second.c_str() + "\n";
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
    return kNoMemory;
  }
  char *copy = static_cast<char *>(dpsim::netdvs_store().texts.give(text.size() + 1));
  if (copy == nullptr) return kNoMemory;
  memcpy(copy, text.c_str(), text.size() + 1);
  *out = copy;
  return dpsim::kOk;
}

extern "C" void sim_NetDVS_FreeMemory(void *text) { dpsim::netdvs_store().texts.take_back(text); }
