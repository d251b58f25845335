// DVSAliasToPortsetName: one name for two native forms, told apart by the
// arguments. The one-argument form returns the portset name the library
// writes; the two-argument form passes a caller's 128-byte buffer.
#include <string.h>

#include "module_gen.h"
#include "platform_api.h"

namespace {

PyObject *alias_to_portset_name_1(PyObject *args) {
  PyObject *resultobj = nullptr, *obj0 = nullptr;
  char *buf0 = nullptr;
  int alloc0 = 0, res;
  char name[129];
  HYP_ReturnStatus result;
  dp::BridgeFrame bridge;
  if (!PyArg_ParseTuple(args, "O:DVSAliasToPortsetName", &obj0))
    goto fail;
  res = dp::ToCharPtr(obj0, &buf0, nullptr, &alloc0);
  if (res < 0) {
    dp::arg_error(res, "in method 'DVSAliasToPortsetName', argument 1 of type 'char const *'");
    goto fail;
  }
  memset(name, 0, sizeof name);
  dp::bridge_enter(&bridge);
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    dp::bridge_leave(&bridge);
    dp::raise_bridged();
    goto fail;
  }
  result = DVSAliasToPortsetName(buf0, name);
  dp::bridge_leave(&bridge);
  name[128] = 0;  // a name that fills all 128 bytes still ends here
  resultobj = dp::FromLong((long)result);
  if (resultobj)
    resultobj = dp::AppendOutput(resultobj, dp::FromCharPtr(name));
  dp::release_chars(buf0, alloc0);
  return resultobj;
fail:
  dp::release_chars(buf0, alloc0);
  return nullptr;
}

PyObject *alias_to_portset_name_2(PyObject *args) {
  PyObject *obj0 = nullptr, *obj1 = nullptr;
  char *buf0 = nullptr;
  int alloc0 = 0, res;
  char name[128];
  HYP_ReturnStatus result;
  dp::BridgeFrame bridge;
  if (!PyArg_ParseTuple(args, "OO:DVSAliasToPortsetName", &obj0, &obj1))
    goto fail;
  res = dp::ToCharPtr(obj0, &buf0, nullptr, &alloc0);
  if (res < 0) {
    dp::arg_error(res, "in method 'DVSAliasToPortsetName', argument 1 of type 'char const *'");
    goto fail;
  }
  res = dp::ToCharArray(obj1, name, 128);
  if (res < 0) {
    dp::arg_error(res, "in method 'DVSAliasToPortsetName', argument 2 of type 'char [128]'");
    goto fail;
  }
  dp::bridge_enter(&bridge);
  exception_status = _setjmp(exception_buffer);
  if (exception_status != 0) {
    dp::bridge_leave(&bridge);
    dp::raise_bridged();
    goto fail;
  }
  result = DVSAliasToPortsetName(buf0, name);
  dp::bridge_leave(&bridge);
  dp::release_chars(buf0, alloc0);
  return dp::FromLong((long)result);
fail:
  dp::release_chars(buf0, alloc0);
  return nullptr;
}

}  // namespace

PyObject *_wrap_DVSAliasToPortsetName(PyObject *, PyObject *args) {
  if (PyTuple_Check(args)) {
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    PyObject *a0 = n > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
    PyObject *a1 = n > 1 ? PyTuple_GET_ITEM(args, 1) : nullptr;
    if (n == 1 && dp::ToCharPtr(a0, nullptr, nullptr, nullptr) == dp::OK)
      return alias_to_portset_name_1(args);
    if (n == 2 && dp::ToCharPtr(a0, nullptr, nullptr, nullptr) == dp::OK &&
        dp::ToCharArray(a1, nullptr, 128) == dp::OK)
      return alias_to_portset_name_2(args);
  }
  PyErr_SetString(PyExc_NotImplementedError,
                  "Wrong number or type of arguments for overloaded function "
                  "'DVSAliasToPortsetName'.\n"
                  "  Possible C/C++ prototypes are:\n"
                  "    DVSAliasToPortsetName(char const *,char *)\n"
                  "    DVSAliasToPortsetName(char const *,char [128])\n");
  return nullptr;
}
