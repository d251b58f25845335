// HYP_ReturnStatusToString: a readable text for every status of the status
// table, made from the status's name (HYP_NOT_FOUND reads "Not found").
#include <ctype.h>
#include <string.h>

#include <new>

#include "dp_constants.h"
#include "dpsim_impl.h"
#include "platform_api.h"
#include "sim.h"

namespace {

const char kSuccess[] = "Success";
const char kUnknown[] = "Unknown status";

// HYP_NAME_TOO_LONG -> "Name too long", written to out (room for the name).
void text_from_name(const char *name, char *out) {
  static const char kPrefix[] = "HYP_";
  if (strncmp(name, kPrefix, sizeof kPrefix - 1) == 0) name += sizeof kPrefix - 1;
  for (size_t i = 0; name[i] != '\0'; ++i) {
    unsigned char ch = static_cast<unsigned char>(name[i]);
    out[i] = ch == '_' ? ' ' : static_cast<char>(i == 0 ? toupper(ch) : tolower(ch));
  }
  out[strlen(name)] = '\0';
}

// One text per row of dpsim::status_names, made once and never freed: the
// callers keep the pointer and must not free it.
const char *const *build_texts() noexcept {
  size_t room = 0;
  size_t count = static_cast<size_t>(dpsim::status_name_count);
  for (size_t i = 0; i < count; ++i) room += strlen(dpsim::status_names[i].name) + 1;
  char *chars = new (std::nothrow) char[room];
  const char **texts = new (std::nothrow) const char *[count];
  if (chars == nullptr || texts == nullptr) {
    delete[] chars;
    delete[] texts;
    return nullptr;
  }
  for (size_t i = 0; i < count; ++i) {
    const dpsim::StatusName &s = dpsim::status_names[i];
    if (s.value == HYP_OK) {
      texts[i] = kSuccess;
      continue;
    }
    text_from_name(s.name, chars);
    texts[i] = chars;
    chars += strlen(chars) + 1;
  }
  return texts;
}

}  // namespace

extern "C" char const *sim_HYP_ReturnStatusToString(HYP_ReturnStatus status) {
  static const char *const *texts = build_texts();
  if (texts == nullptr) return kUnknown;
  for (int i = 0; i < dpsim::status_name_count; ++i)
    if (dpsim::status_names[i].value == status) return texts[i];
  return kUnknown;
}
