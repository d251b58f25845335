// hyp_Name's text form, which its shadow class uses as its repr.
#include <string.h>

#include "module_gen.h"

// The 32 bytes may hold no NUL, and a name at the end of a short block may
// have fewer: never read past either.
PyObject *impl_hyp_Name___repr__(hyp_Name *name, size_t room) {
  if (!name)
    Py_RETURN_NONE;
  size_t n = room < sizeof(hyp_Name) ? room : sizeof(hyp_Name);
  return dp::FromCharPtrAndSize((const char *)name, strnlen((const char *)name, n));
}
