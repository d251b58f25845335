// The diagnostic stores (mirror sessions, health checks, livetrace,
// traceflow) as flat lines for scenario files, out and in. Lines are tab
// separated, texts hex; switches are named by the hex of their name.
#ifndef DPSIM_DIAG_IO_H
#define DPSIM_DIAG_IO_H

#include <map>
#include <set>
#include <string>

#include "healthchecks.h"
#include "livetrace.h"
#include "mirrors.h"
#include "traceflow.h"

namespace dpsim {

// What a document holds for these stores, read aside until it is kept.
struct DiagState {
  MirrorStore mirrors;
  HealthCheckStore health;
  std::map<uint8_t, LivetraceSession> livetrace;
  TraceflowStore traceflow;
};

// The stores' lines. Data kept for a switch that no longer exists is left
// out: no call reaches it, and mirror sessions forget it on the next look.
std::string diag_lines();

// Whether a line is one of these stores'.
bool is_diag_line(const std::string &line);

// Reads the lines into *out; false with *error naming the fault. Switch
// references must be among `switches` (the hex of the document's names).
bool read_diag_lines(const std::string &lines, const std::set<std::string> &switches,
                     DiagState *out, std::string *error);

// Makes the stores what was read.
void install_diag(DiagState &&state);

}  // namespace dpsim

#endif
