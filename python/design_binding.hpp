#pragma once

#include <pybind11/pybind11.h>

namespace beam {

// beamvib.design and its result type Design, in the module `m`.
void registerDesign(pybind11::module_& m);

} // namespace beam
