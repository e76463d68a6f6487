#pragma once

// The words in which the programs say where the bending model stops
// holding: a reported frequency more than 1 % from the shear-deformable
// theory's (solve/slenderness.hpp).

#include <cstdint>
#include <string>

#include "solve/slenderness.hpp"

namespace beam::report {

// "modes 2 and 3 of the bending-beam model lie more than 1 % above their
// frequencies with shear deformation and rotary inertia (mode 3 by 11.7 %)",
// "mode 3 of the bending-beam model lies 1.39 % above its frequency with
// shear deformation and rotary inertia"; empty when no mode is beyond. The percentage has one decimal (two below
// 10 %, so that 1.04 % does not read as 1.0 %).
std::string bendingModelWords(const TheoryDifference& difference);

// "; --theory=timoshenko includes them": what a program's user does about
// it, after the words.
std::string otherTheoryAdvice();

// "37 more beams are like that (42 in all); --theory=timoshenko includes
// shear deformation and rotary inertia", "1 more beam is like that ...":
// the count after the first notices, with `one` ("beam is") or `many`
// ("beams are") as the count asks.
std::string moreBeamsWords(std::uint64_t more, std::uint64_t all, const char* one, const char* many);

// "37 more beams have an input out of range (42 in all)", "1 more beam
// has ...": the count after
// the first notices of inputs that leave their beams without a result.
std::string moreOutOfRangeWords(std::uint64_t more, std::uint64_t all);

} // namespace beam::report
