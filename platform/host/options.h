// The datapath's runtime options: one value per option type, an integer for
// the integer options and a text for the text options. Nothing is set on an
// empty host.
#ifndef DPSIM_OPTIONS_H
#define DPSIM_OPTIONS_H

#include <stdint.h>

#include <map>
#include <string>
#include <unordered_map>

#include "answers.h"

namespace dpsim {

// Option types below this are integers; from it up to kOptionTypes texts.
constexpr uint16_t kFirstTextOption = (uint16_t)NUM_RUNTIME_INT_OPTIONS;
constexpr uint16_t kOptionTypes = (uint16_t)VS_NUM_RT_OPT;
// A text option holds at most this many bytes before its zero byte.
constexpr size_t kMaxOptionText = (size_t)VS_CHARDEV_MAX_RUNTIME_STRING_OPTION_LENGTH - 1;

struct OptionStore {
  std::unordered_map<uint16_t, uint32_t> numbers;    // by option type
  std::unordered_map<uint16_t, std::string> texts;   // by option type
};

OptionStore &option_store();

// One option's value, as set or to be set.
struct OptionValue {
  uint32_t number = 0;
  std::string text;
};

// Sets every option of `values` (by type, each type known), or nothing
// (std::bad_alloc).
void set_options(const std::map<uint16_t, OptionValue> &values);

// Whether an option of this type is set; its value in *out.
bool get_option(uint16_t type, OptionValue *out);

inline bool is_text_option(uint16_t type) { return type >= kFirstTextOption; }

}  // namespace dpsim

#endif
