// DVSAliasToPortsetName: one name for two native forms, told apart by the
// arguments. The one-argument form returns the portset name the library
// writes; the two-argument form passes a caller's 128-byte buffer.
#include "module_gen.h"

PyObject *_wrap_DVSAliasToPortsetName(PyObject *self, PyObject *args) {
  if (PyTuple_Check(args)) {
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    PyObject *a0 = n > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
    PyObject *a1 = n > 1 ? PyTuple_GET_ITEM(args, 1) : nullptr;
    if (n == 1 && dp::ToCharPtr(a0, nullptr, nullptr, nullptr) == dp::OK)
      return _wrap_DVSAliasToPortsetName__form1(self, args);
    if (n == 2 && dp::ToCharPtr(a0, nullptr, nullptr, nullptr) == dp::OK &&
        dp::ToCharArray(a1, nullptr, 128) == dp::OK)
      return _wrap_DVSAliasToPortsetName__form2(self, args);
  }
  PyErr_SetString(PyExc_NotImplementedError,
                  "Wrong number or type of arguments for overloaded function "
                  "'DVSAliasToPortsetName'.\n"
                  "  Possible C/C++ prototypes are:\n"
                  "    DVSAliasToPortsetName(char const *,char *)\n"
                  "    DVSAliasToPortsetName(char const *,char [128])\n");
  return nullptr;
}
