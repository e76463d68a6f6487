#pragma once

#include <array>

#include "model/element_tables.hpp"
#include "model/timoshenko_element.hpp"

namespace beam {

// Global system: two degrees of freedom per node (deflection 2n-1 and
// le-scaled rotation 2n), 18 in all; the clamp removes node 1's two.
inline constexpr int kGlobalOrder = 2 * kNodeCount;
inline constexpr int kReducedOrder = kGlobalOrder - 2;

using GlobalMatrix = std::array<double, kGlobalOrder * kGlobalOrder>;    // leading dimension 18
using ReducedMatrix = std::array<double, kReducedOrder * kReducedOrder>; // leading dimension 16
using Thicknesses = std::array<double, kElementCount>;                   // metres, element 1 at the clamp

// Zeroes both global matrices, then adds the scaled tables of elements 1 to 8.
void assembleGlobal(const ElementTable& stiffnessTable, const ElementTable& massTable,
                    const Thicknesses& thickness, const SectionConstants& section,
                    GlobalMatrix& stiffness, GlobalMatrix& mass);

// The same for the shear-deformable element: zeroes both global matrices,
// then adds the stiffness and consistent mass of elements 1 to 8 as
// timoshenkoElement forms them.
void assembleTimoshenko(const Thicknesses& thickness, const SectionConstants& section, const ShearConstants& shear,
                        GlobalMatrix& stiffness, GlobalMatrix& mass);

// Drops the deflection and slope of the clamped node: the reduced matrices
// are the lower-right 16 x 16 blocks of the global ones.
void reduceClampedEnd(const GlobalMatrix& stiffness, const GlobalMatrix& mass,
                      ReducedMatrix& reducedStiffness, ReducedMatrix& reducedMass);

} // namespace beam
