// Setting and dropping injected faults, for the control API. Stubs only ask
// for them through sim.h.
#ifndef DPSIM_FAULTS_H
#define DPSIM_FAULTS_H

#include <stdint.h>

namespace dpsim {

// Each replaces whatever fault fn had. False when fn is unknown or memory ran
// out.
bool set_result_fault(int fn, int64_t value);
bool set_raise_fault(int fn, void *exc_type, const char *message);
void clear_all_faults();

}  // namespace dpsim

#endif
