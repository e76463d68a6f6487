#pragma once

#include "model/assembly.hpp"

namespace beam::testing {

// The reduced stiffness and mass matrices of a beam given in metres, formed
// as the run forms them.
struct ReducedBeam {
    ReducedMatrix stiffness{};
    ReducedMatrix mass{};
};

inline ReducedBeam reducedBeam(double length, double width, const Thicknesses& thickness)
{
    ElementTable stiffnessTable{}, massTable{};
    fillElementTables(stiffnessTable, massTable);
    GlobalMatrix k{}, m{};
    assembleGlobal(stiffnessTable, massTable, thickness, sectionConstants(width, length / 8.0, kSteel), k, m);
    ReducedBeam beam;
    reduceClampedEnd(k, m, beam.stiffness, beam.mass);
    return beam;
}

} // namespace beam::testing
