// The records bound with pybind11, as a user would write it.
#include <pybind11/pybind11.h>

#include "layout.h"

namespace py = pybind11;

// Defines the pbpeer module with the same three classes and fields, so timings compare binding
// cost over identical records.
PYBIND11_MODULE(pbpeer, m) {
  py::class_<String>(m, "String")
      .def(py::init<>())
      .def_readwrite("bufferSize", &String::bufferSize)
      .def_readwrite("stringLength", &String::stringLength);
  // The getter and setter are name_text and set_name_text: at most 31 bytes stored, the remainder
  // zeroed.
  py::class_<Name>(m, "Name")
      .def(py::init<>())
      .def_property("string", &name_text, &set_name_text);
  // numCallbacks and callbacks stay unbound; name and vendor are whole Name records.
  py::class_<Signature>(m, "Signature")
      .def(py::init<>())
      .def_readwrite("version", &Signature::version)
      .def_readwrite("name", &Signature::name)
      .def_readwrite("vendor", &Signature::vendor);
}
