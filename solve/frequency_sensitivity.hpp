#pragma once

#include <array>

#include "model/assembly.hpp"
#include "model/element_tables.hpp"
#include "model/material.hpp"

namespace beam {

// How the frequency of one mode moves with each parameter of the beam, at
// the beam as given: the exact derivatives of the eight-element model.
struct ModeSensitivity {
    std::array<double, kElementCount> thickness{}; // df/dH1 .. df/dH8, Hz per mm
    double length = 0.0;                           // df/dL, Hz per mm
    double width = 0.0;                            // df/db, Hz per mm (exactly 0)
    double modulus = 0.0;                          // df/dE, Hz per GPa
    double density = 0.0;                          // df/drho, Hz per kg/m^3
    std::array<double, kElementCount> segmentMass{}; // df/dm_j, Hz per kg added to segment j
};

// The sensitivities of the mode with eigenvalue lambda = omega^2, frequency
// f and right eigenvector phi of D = Mr^-1 Kr:
//
//   stiffnessTable, massTable  in  the element tables of the analysis.
//   thickness                  in  h1 .. h8 in metres.
//   section                    in  b E, b rho, le and le^3 of the analysis.
//   lengthMm                   in  L in millimetres, as given.
//   material                   in  E in GPa and rho in kg/m^3, as given.
//   lambda, frequency          in  the mode's eigenvalue and frequency (Hz).
//   phi                        in  the 16 entries of its eigenvector, any scale.
//
// For the symmetric pencil (Kr, Mr), dlambda/dp = phi' (dKr/dp - lambda
// dMr/dp) phi / (phi' Mr phi). Element j's stiffness goes as h_j^3 and its
// mass as h_j, so dKe/dh_j = 3 Ke / h_j and dMe/dh_j = Me / h_j for that
// element alone; with a_j = phi_e' Kt phi_e and c_j = phi_e' Mt phi_e over
// its four degrees of freedom (the tables Kt, Mt and the factors k_j, m_j),
//
//   dlambda/dh_j = (3 k_j a_j - lambda m_j c_j) / h_j / sum_i m_i c_i,
//
// and df/dp = dlambda/dp / (8 pi^2 f), since f = sqrt(lambda) / (2 pi).
// The rest follows from how f scales: K goes as E b / le^3 and M as rho b
// le, so f ~ sqrt(E / rho) / L^2 and does not depend on b: df/dL = -2 f / L,
// df/db = 0, df/dE = f / (2 E), df/drho = -f / (2 rho). The mass that
// thickening segment j by one millimetre adds is rho b le / 1000 kg, so
// df/dm_j = (df/dh_j) / (rho b le) with h_j in metres.
ModeSensitivity modeSensitivity(const ElementTable& stiffnessTable, const ElementTable& massTable,
                                const Thicknesses& thickness, const SectionConstants& section, double lengthMm,
                                const Material& material, double lambda, double frequency, const double* phi);

// Every entry NaN: the sensitivities of a mode that is no result.
ModeSensitivity unavailableSensitivity();

} // namespace beam
