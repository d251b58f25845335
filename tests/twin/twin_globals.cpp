// The test-only module publishes no global variables.
#include "dpcli/runtime.h"

extern const dp::VariableSpec dp_variables[] = {{nullptr, nullptr, nullptr}};
