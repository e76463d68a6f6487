#pragma once

#include <array>

#include "model/assembly.hpp"
#include "model/element_tables.hpp"
#include "model/material.hpp"
#include "model/timoshenko_element.hpp"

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
    double tipMass = 0.0;                            // df/dm_tip, Hz per kg added at the free end
};

// What the slopes scale with besides the element matrices: the length and
// width as given (mm), the material, the tip mass (kg).
struct SlopeScales {
    double lengthMm = 0.0;
    double widthMm = 0.0;
    Material material{};
    double tipMass = 0.0;
};

// The sensitivities of the mode with eigenvalue lambda = omega^2, frequency
// f and right eigenvector phi of D = Mr^-1 Kr:
//
//   stiffnessTable, massTable  in  the element tables of the analysis.
//   thickness                  in  h1 .. h8 in metres.
//   section                    in  b E, b rho, le and le^3 of the analysis.
//   scales                     in  L and b in millimetres, E in GPa and rho
//                                  in kg/m^3, as given, and the tip mass.
//   lambda, frequency          in  the mode's eigenvalue and frequency (Hz).
//   phi                        in  the 16 entries of its eigenvector, any scale.
//
// For the symmetric pencil (Kr, Mr), dlambda/dp = phi' (dKr/dp - lambda
// dMr/dp) phi / (phi' Mr phi); a tip mass m_tip adds m_tip phi_15^2 to the
// modal mass phi' Mr phi, and dlambda/dm_tip = -lambda phi_15^2 / (phi' Mr phi). Element j's stiffness goes as h_j^3 and its
// mass as h_j, so dKe/dh_j = 3 Ke / h_j and dMe/dh_j = Me / h_j for that
// element alone; with a_j = phi_e' Kt phi_e and c_j = phi_e' Mt phi_e over
// its four degrees of freedom (the tables Kt, Mt and the factors k_j, m_j),
//
//   dlambda/dh_j = (3 k_j a_j - lambda m_j c_j) / h_j / sum_i m_i c_i,
//
// and df/dp = dlambda/dp / (8 pi^2 f), since f = sqrt(lambda) / (2 pi).
// The rest follows from how the matrices scale: K goes as E b / le^3 and the
// beam's mass as rho b le, the tip mass not at all. With beta = sum m_i c_i
// / (phi' Mr phi), the beam's share of the modal mass (exactly 1 without a
// tip mass), df/dL = -(3 + beta) f / (2 L), df/db = (1 - beta) f / (2 b),
// df/dE = f / (2 E), df/drho = -beta f / (2 rho); without a tip mass f ~
// sqrt(E / rho) / L^2 and does not depend on b. The mass that
// thickening segment j by one millimetre adds is rho b le / 1000 kg, so
// df/dm_j = (df/dh_j) / (rho b le) with h_j in metres.
ModeSensitivity modeSensitivity(const ElementTable& stiffnessTable, const ElementTable& massTable,
                                const Thicknesses& thickness, const SectionConstants& section,
                                const SlopeScales& scales, double lambda, double frequency, const double* phi);

// The same for the shear-deformable element (model/timoshenko_element.hpp),
// whose matrices depend on h_j also through Phi_j = c h_j^2 and r_j = h_j^2
// / (12 le^2). With the forms of timoshenkoForms, element j contributes
//
//   u' K u = k S,  S = (k0 + Phi k1) / (1 + Phi)
//   u' M u = m G,  G = ((a0 + Phi a1 + Phi^2 a2) / 840 + r (b0 + Phi b1 + Phi^2 b2) / 30) / (1 + Phi)^2
//
// and, since dk/dh = 3 k / h, dm/dh = m / h, dPhi/dh = 2 Phi / h, dr/dh = 2 r / h,
//
//   h d(u' K u)/dh = 3 k S + 2 Phi k dS/dPhi,   dS/dPhi = (k1 - k0) / (1 + Phi)^2
//   h d(u' M u)/dh = m G + 2 Phi m dG/dPhi + 2 r m dG/dr
//   dG/dPhi = ((a1 + 2 Phi a2) / 840 + r (b1 + 2 Phi b2) / 30) / (1 + Phi)^2 - 2 G / (1 + Phi)
//   dG/dr   = (b0 + Phi b1 + Phi^2 b2) / 30 / (1 + Phi)^2
//
// so dlambda/dh_j = (h d(u'Ku)/dh - lambda h d(u'Mu)/dh) / h_j / sum m G.
// The element length enters k as le^-3, m as le, Phi and r as le^-2, so
// le d/dle of each form is minus h d/dh of it, plus 2 m G for the mass: the
// whole beam gives L dlambda/dL = -sum h_j dlambda/dh_j - 2 beta lambda
// (without a tip mass, f is homogeneous of degree -1 in L, b and the h_j).
// E, rho and b scale K and the beam's M as they do the bending element's
// (Phi and r depend on nu, h and le only), so df/dE, df/drho and df/db are
// those of the bending element.
ModeSensitivity timoshenkoModeSensitivity(const Thicknesses& thickness, const SectionConstants& section,
                                          const ShearConstants& shear, const SlopeScales& scales, double lambda,
                                          double frequency, const double* phi);

// How the static tip deflection delta moves with each thickness: for K u =
// P e_tip, d delta / dh_j = -u' (dK/dh_j) u / P, element j's share of u'
// dK u alone (h dK/dh is 3 K for the bending element, 3 k S + 2 Phi k
// dS/dPhi for the shear-deformable one, as above). Metres per metre, so mm
// per mm; 0 without a load.
//
//   shearDeformable  in  which element the analysis used.
//   stiffnessTable   in  the bending element's stiffness table.
//   thickness, section, shear  in  as for the frequency slopes.
//   u                in  the 16 reduced deflections under the load, m.
//   load             in  P, N.
//   slopes           out d delta / dH_j of segments 1 .. 8.
void deflectionSlopes(bool shearDeformable, const ElementTable& stiffnessTable, const Thicknesses& thickness,
                      const SectionConstants& section, const ShearConstants& shear, const double* u, double load,
                      std::array<double, kElementCount>& slopes);

// Every entry NaN: the sensitivities of a mode that is no result.
ModeSensitivity unavailableSensitivity();

} // namespace beam
