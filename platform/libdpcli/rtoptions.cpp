// Runtime options: the option block is decoded into the option store and
// encoded from it. A block handed out is one malloc'd block, released by
// VSHYP_FreeMemory.
#include <stdlib.h>
#include <string.h>

#include <map>
#include <new>
#include <vector>

#include "handouts.h"
#include "dp_constants.h"
#include "dpsim_impl.h"
#include "options.h"

namespace {

constexpr uint32_t kHeader = 4;         // totalLength, and an option's type and length
constexpr uint16_t kIntLength = 8;      // an integer option, header included

uint32_t load32(const unsigned char *p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

uint16_t load16(const unsigned char *p) {
  uint16_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Decodes the options of a block, reading nothing past totalLength; false
// for a malformed block (an option past the end, a length that does not fit
// its type, an unknown type, a text without its zero byte or too long).
bool decode(const VSRuntimeOptions *block, std::map<uint16_t, dpsim::OptionValue> *out) {
  const unsigned char *base = reinterpret_cast<const unsigned char *>(block);
  uint32_t total = load32(base);
  if (total < kHeader || total > (uint32_t)VS_CHARDEV_MAX_RUNTIME_OPTIONS_LENGTH) return false;
  for (uint32_t pos = kHeader; pos < total;) {
    if (total - pos < kHeader) return false;
    uint16_t type = load16(base + pos), length = load16(base + pos + 2);
    if (length < kHeader || length > total - pos || type >= dpsim::kOptionTypes) return false;
    const char *data = reinterpret_cast<const char *>(base + pos + kHeader);
    size_t room = length - kHeader;
    dpsim::OptionValue v;
    if (dpsim::is_text_option(type)) {
      const void *nul = memchr(data, 0, room);
      if (!nul) return false;
      size_t n = static_cast<size_t>(static_cast<const char *>(nul) - data);
      if (n > dpsim::kMaxOptionText) return false;
      v.text.assign(data, n);
    } else {
      if (length != kIntLength) return false;
      v.number = load32(base + pos + kHeader);
    }
    (*out)[type] = std::move(v);  // a later option of a type wins
    pos += length;
  }
  return true;
}

size_t encoded_size(uint16_t type, const dpsim::OptionValue &v) {
  return dpsim::is_text_option(type) ? kHeader + v.text.size() + 1 : kIntLength;
}

void encode(unsigned char *p, uint16_t type, const dpsim::OptionValue &v) {
  uint16_t length = static_cast<uint16_t>(encoded_size(type, v));
  memcpy(p, &type, 2);
  memcpy(p + 2, &length, 2);
  if (dpsim::is_text_option(type))
    memcpy(p + kHeader, v.text.c_str(), v.text.size() + 1);
  else
    memcpy(p + kHeader, &v.number, 4);
}

// The options asked for, in the order asked: every set option, by type,
// for a null array or a count of 0; else each type of the array once,
// those that are not set left out. False for an unknown type.
bool asked(hyp_uint16 const *types, hyp_uint16 count,
           std::vector<std::pair<uint16_t, dpsim::OptionValue>> *out) {
  bool all = types == nullptr || count == 0;
  bool seen[dpsim::kOptionTypes] = {};
  for (uint16_t i = 0; i < (all ? dpsim::kOptionTypes : count); ++i) {
    uint16_t type = all ? i : types[i];
    if (type >= dpsim::kOptionTypes) return false;
    dpsim::OptionValue v;
    if (seen[type] || !dpsim::get_option(type, &v)) continue;
    seen[type] = true;
    out->emplace_back(type, std::move(v));
  }
  return true;
}

}  // namespace

extern "C" HYP_ReturnStatus sim_VSHYP_GetRuntimeOptions(hyp_uint16 const *types,
                                                        hyp_uint16 count,
                                                        VSRuntimeOptions **out) {
  if (out == nullptr) return dpsim::kBadParam;
  try {
    std::vector<std::pair<uint16_t, dpsim::OptionValue>> options;
    if (!asked(types, count, &options)) return dpsim::kBadParam;
    size_t total = kHeader;
    for (const auto &o : options) total += encoded_size(o.first, o.second);
    unsigned char *block = static_cast<unsigned char *>(dpsim::switch_tables().give(total));
    if (block == nullptr) return (HYP_ReturnStatus)HYP_NO_MEMORY;
    uint32_t total32 = static_cast<uint32_t>(total);
    memcpy(block, &total32, 4);
    size_t pos = kHeader;
    for (const auto &o : options) {
      encode(block + pos, o.first, o.second);
      pos += encoded_size(o.first, o.second);
    }
    *out = reinterpret_cast<VSRuntimeOptions *>(block);
    return dpsim::kOk;
  } catch (const std::bad_alloc &) {
    return (HYP_ReturnStatus)HYP_NO_MEMORY;
  }
}

extern "C" HYP_ReturnStatus sim_VSHYP_SetRuntimeOptions(VSRuntimeOptions *block) {
  if (block == nullptr) return dpsim::kBadParam;
  try {
    std::map<uint16_t, dpsim::OptionValue> values;
    if (!decode(block, &values)) return dpsim::kBadParam;
    dpsim::set_options(values);
    return dpsim::kOk;
  } catch (const std::bad_alloc &) {
    return (HYP_ReturnStatus)HYP_NO_MEMORY;
  }
}
