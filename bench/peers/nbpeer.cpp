// The records bound with nanobind, as a user would write it.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include "layout.h"

namespace nb = nanobind;

// Defines the nbpeer module with three classes, each built by its default constructor, so a record
// starts zeroed.
NB_MODULE(nbpeer, m) {
  // Only the two sizes are bound; the buffer pointer is not reachable from Python.
  nb::class_<String>(m, "String")
      .def(nb::init<>())
      .def_rw("bufferSize", &String::bufferSize)
      .def_rw("stringLength", &String::stringLength);
  // Reading stops at the first NUL; writing keeps at most 31 bytes and zeroes the rest.
  nb::class_<Name>(m, "Name")
      .def(nb::init<>())
      .def_prop_rw("string", &name_text, &set_name_text);
  nb::class_<Signature>(m, "Signature")
      .def(nb::init<>())
      .def_rw("version", &Signature::version)
      .def_rw("name", &Signature::name)
      .def_rw("vendor", &Signature::vendor);
}
