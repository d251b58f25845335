/*
 * Keeps runtime option values in two maps split by type: text types from kFirstTextOption up,
 * integers below. Both setting and reading follow that split.
 */
#include "options.h"

#include <utility>

#include "stores.h"

namespace dpsim {

OptionStore &option_store() { return store_instance<OptionStore>(); }

namespace {
ResetHook reset_options([] { option_store() = OptionStore(); });
}  // namespace

void set_options(const std::map<uint16_t, OptionValue> &values) {
  // Changed on copies, then swapped in: a failed allocation changes nothing.
  OptionStore s = option_store();
  for (const auto &kv : values) {
    // A text type stores only the text member and an integer type only the number; the other
    // member of each OptionValue is ignored.
    if (is_text_option(kv.first))
      s.texts[kv.first] = kv.second.text;
    else
      s.numbers[kv.first] = kv.second.number;
  }
  option_store() = std::move(s);
}

bool get_option(uint16_t type, OptionValue *out) {
  OptionStore &s = option_store();
  if (is_text_option(type)) {
    const std::string *t = find_in(s.texts, type);
    if (t) out->text = *t;
    return t != nullptr;
  }
  const uint32_t *n = find_in(s.numbers, type);
  if (n) out->number = *n;
  return n != nullptr;
}

}  // namespace dpsim
