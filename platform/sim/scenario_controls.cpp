// The controls behind scenario files: the host's stores as flat lines, out
// and in. The switch store writes and reads its own lines
// (platform/host/switches_io.cpp), so do the diagnostic stores
// (platform/host/diag_io.cpp) and the counters' stores
// (platform/host/stats_io.cpp); the runtime options add theirs here:
//   ON type number     OT type text(hex)
#include <errno.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "lines.h"
#include "control.h"
#include "diag_io.h"
#include "options.h"
#include "stats_io.h"
#include "switches.h"

namespace {

std::string g_exported, g_error;

std::string option_lines() {
  std::map<uint16_t, std::string> lines;  // in type order
  const dpsim::OptionStore &o = dpsim::option_store();
  for (const auto &kv : o.numbers)
    lines[kv.first] = "ON\t" + std::to_string(kv.first) + "\t" + std::to_string(kv.second) + "\n";
  for (const auto &kv : o.texts)
    lines[kv.first] = "OT\t" + std::to_string(kv.first) + "\t" + dpsim::hex(kv.second) + "\n";
  std::string out;
  for (const auto &kv : lines) out += kv.second;
  return out;
}

bool number(const std::string &s, unsigned long long hi, unsigned long long *out) {
  if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  char *end;
  errno = 0;
  *out = strtoull(s.c_str(), &end, 10);
  return !*end && !errno && *out <= hi;
}

// One option line into *o; false when it is not a good one.
bool read_option(const std::string &line, dpsim::OptionStore *o) {
  size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
  if (t1 == std::string::npos || t2 == std::string::npos) return false;
  unsigned long long type;
  if (!number(line.substr(t1 + 1, t2 - t1 - 1), dpsim::kOptionTypes - 1, &type)) return false;
  std::string value = line.substr(t2 + 1);
  bool text = line.compare(0, t1, "OT") == 0;
  if (text != dpsim::is_text_option(static_cast<uint16_t>(type))) return false;
  if (o->numbers.count(type) || o->texts.count(type)) return false;
  if (!text) {
    unsigned long long v;
    if (!number(value, UINT32_MAX, &v)) return false;
    o->numbers[static_cast<uint16_t>(type)] = static_cast<uint32_t>(v);
    return true;
  }
  if (value.size() % 2 || value.size() / 2 > dpsim::kMaxOptionText) return false;
  std::string raw;
  if (!dpsim::unhex(value, &raw)) return false;
  if (raw.find('\0') != std::string::npos) return false;
  o->texts[static_cast<uint16_t>(type)] = raw;
  return true;
}

}  // namespace

extern "C" {

int dpsim_host_export(const char **text, size_t *len) {
  if (text == nullptr || len == nullptr) return DPSIM_BAD_VALUE;
  g_exported = dpsim::switch_store().save_lines() + option_lines() + dpsim::diag_lines() +
               dpsim::stats_save_lines();
  *text = g_exported.c_str();
  *len = g_exported.size();
  return DPSIM_OK;
}

int dpsim_host_import(const char *text, const char **error, size_t *len) {
  if (text == nullptr || error == nullptr || len == nullptr) return DPSIM_BAD_VALUE;
  g_error.clear();
  // Options are read aside first and kept only once the switches are in,
  // so that a refused document changes nothing.
  std::string switches, diag;
  std::set<std::string> switch_names;  // as the switch lines spell them, in hex
  dpsim::OptionStore options;
  dpsim::DiagState diag_state;
  dpsim::StatsImage stats;
  const std::string all(text);
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) nl = all.size();
    std::string line = all.substr(start, nl - start);
    start = nl + 1;
    if (line.compare(0, 3, "ON\t") == 0 || line.compare(0, 3, "OT\t") == 0) {
      if (!read_option(line, &options)) {
        g_error = "bad runtime option: " + line;
        break;
      }
    } else if (dpsim::is_diag_line(line)) {
      diag += line + "\n";
    } else if (dpsim::is_stats_line(line)) {
      if (!dpsim::read_stats_line(line, &stats, &g_error)) break;
    } else {
      if (line.compare(0, 2, "S\t") == 0)
        switch_names.insert(line.substr(2, line.find('\t', 2) - 2));
      switches += line + "\n";
    }
  }
  if (g_error.empty() && !dpsim::read_diag_lines(diag, switch_names, &diag_state, &g_error))
    g_error = "bad diagnostic record: " + g_error;
  if (g_error.empty() && dpsim::switch_store().load_lines(switches, &g_error)) {
    dpsim::option_store() = std::move(options);
    dpsim::install_diag(std::move(diag_state));
    dpsim::apply_stats(std::move(stats));
    *error = g_error.c_str();
    *len = 0;
    return DPSIM_OK;
  }
  *error = g_error.c_str();
  *len = g_error.size();
  return DPSIM_BAD_VALUE;
}

}  // extern "C"
