// hyp_Name's text form, which its shadow class uses as its repr.
#include <string.h>

#include "module_gen.h"
#include "platform_api.h"

PyObject *_wrap_hyp_Name___repr__(PyObject *, PyObject *args) {
  PyObject *obj;
  void *rec = nullptr;
  uint32_t pin = 0;
  dp::BridgeFrame bridge;
  if (!PyArg_ParseTuple(args, "O:hyp_Name___repr__", &obj))
    return nullptr;
  int res = dp::ToPointerPinned(obj, &rec, dp::T(DPT_p_hyp_Name), 0, &pin);
  if (res < 0) {
    dp::arg_error(res, "in method 'hyp_Name___repr__', argument 1 of type 'hyp_Name *'");
    return nullptr;
  }
  dp::bridge_enter(&bridge);
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    dp::bridge_leave(&bridge);
    dp::unpin(pin);
    dp::raise_bridged();
    return nullptr;
  }
  dp::bridge_leave(&bridge);
  PyObject *text = Py_None;
  size_t room = sizeof(hyp_Name);
  if (rec) {
    // The 32 bytes may hold no NUL, and a name at the end of a short block
    // may have fewer: never read past either.
    dp::block_has(pin, rec, sizeof(hyp_Name), &room);
    room = room < sizeof(hyp_Name) ? room : sizeof(hyp_Name);
    text = dp::FromCharPtrAndSize((const char *)rec, strnlen((const char *)rec, room));
  } else {
    Py_INCREF(text);
  }
  dp::unpin(pin);
  return text;
}
