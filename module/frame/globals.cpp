// The module's native global variables, read through cvar.
#include "dpcli/runtime.h"
#include "module_gen.h"

// Read-only, exported for native code as well.
extern "C" DP_EXPORT const int hyp_ModuleCurrentID;
const int hyp_ModuleCurrentID = 0;

// Position i names the runtime option with index i; the option block's
// methods read it too.
extern const char *const dp_runtime_option_names[];
const char *const dp_runtime_option_names[] = {
    "IGMPQueryInterval", "IGMPV3MaxSrcIPNum", "IGMPQueries", "IGMPVersion",
    "MLDVersion", "MLDV2MaxSrcIPNum", "MaxRARPsPerInterval",
    "RARPAdvertisementDuration", "ReversePathFwdCheck",
    "ReversePathFwdCheckPromisc", "AllowFastPath", "TeamPolicyUpDelay",
    "AllowMirrorStats", "TeamingNUMAAware", "SendIGMPReportToUplink",
    "IGMPRouterIP", "MLDRouterIP", nullptr,
};

namespace {

PyObject *get_module_current_id() { return dp::FromLong(hyp_ModuleCurrentID); }

int set_module_current_id(PyObject *) {
  PyErr_SetString(PyExc_AttributeError, "Variable hyp_ModuleCurrentID is read-only.");
  return 1;
}

PyObject *get_runtime_option_names() {
  return dp::NewPointerObject((void *)dp_runtime_option_names, dp::T(DPT_p_p_char), 0);
}

int set_runtime_option_names(PyObject *) {
  PyErr_SetString(PyExc_AttributeError,
                  "in variable 'read-only runtimeOptionNames' of type 'char const *[]'");
  return 1;
}

}  // namespace

extern const dp::VariableSpec dp_variables[] = {
    {"hyp_ModuleCurrentID", get_module_current_id, set_module_current_id},
    {"runtimeOptionNames", get_runtime_option_names, set_runtime_option_names},
    {nullptr, nullptr, nullptr},
};
