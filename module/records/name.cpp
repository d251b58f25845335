// hyp_Name's text form, which its shadow class uses as its repr.
#include <string.h>

#include "module_gen.h"
#include "platform_api.h"

PyObject *_wrap_hyp_Name___repr__(PyObject *, PyObject *args) {
  PyObject *obj;
  void *rec = nullptr;
  if (!PyArg_ParseTuple(args, "O:hyp_Name___repr__", &obj))
    return nullptr;
  int res = dp::ToPointer(obj, &rec, dp::T(DPT_p_hyp_Name), 0);
  if (res < 0) {
    dp::arg_error(res, "in method 'hyp_Name___repr__', argument 1 of type 'hyp_Name *'");
    return nullptr;
  }
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    dp::raise_bridged();
    return nullptr;
  }
  if (!rec)
    Py_RETURN_NONE;
  // The 32 bytes may hold no NUL: never read past the record.
  const char *text = (const char *)rec;
  return dp::FromCharPtrAndSize(text, strnlen(text, sizeof(hyp_Name)));
}
