#include "model/assembly.hpp"

#include "model/dense_matrix.hpp"

namespace beam {

void assembleGlobal(const ElementTable& stiffnessTable, const ElementTable& massTable,
                    const Thicknesses& thickness, const SectionConstants& section,
                    GlobalMatrix& stiffness, GlobalMatrix& mass)
{
    stiffness.fill(0.0);
    mass.fill(0.0);

    for (int j = 1; j <= kElementCount; ++j) {
        const ElementFactors f = elementFactors(thickness[j - 1], section);
        // Element j joins nodes j and j + 1: local 1..4 are global 2j-1 .. 2j+2.
        const int offset = 2 * j - 2;
        for (int r = 1; r <= 4; ++r) {
            for (int c = 1; c <= 4; ++c) {
                // Neighbouring elements share a node, so entries accumulate: global (3, 3) takes
                // local (3, 3) of element 1 plus local (1, 1) of element 2.
                at(mass.data(), kGlobalOrder, offset + r, offset + c) +=
                    f.mass * at(massTable.data(), 4, r, c);
                at(stiffness.data(), kGlobalOrder, offset + r, offset + c) +=
                    f.stiffness * at(stiffnessTable.data(), 4, r, c);
            }
        }
    }
}

void assembleTimoshenko(const Thicknesses& thickness, const SectionConstants& section, const ShearConstants& shear,
                        GlobalMatrix& stiffness, GlobalMatrix& mass)
{
    stiffness.fill(0.0);
    mass.fill(0.0);

    ElementMatrices element;
    for (int j = 1; j <= kElementCount; ++j) {
        timoshenkoElement(thickness[j - 1], section, shear, element);
        const int offset = 2 * j - 2;
        for (int r = 1; r <= 4; ++r) {
            for (int c = 1; c <= 4; ++c) {
                at(mass.data(), kGlobalOrder, offset + r, offset + c) += at(element.mass.data(), 4, r, c);
                at(stiffness.data(), kGlobalOrder, offset + r, offset + c) += at(element.stiffness.data(), 4, r, c);
            }
        }
    }
}

void reduceClampedEnd(const GlobalMatrix& stiffness, const GlobalMatrix& mass,
                      ReducedMatrix& reducedStiffness, ReducedMatrix& reducedMass)
{
    for (int k = 1; k <= kReducedOrder; ++k) {
        for (int i = 1; i <= kReducedOrder; ++i) {
            // Skipping two rows and columns maps global (3, 3) to reduced (1, 1) and (18, 18) to
            // (16, 16).
            at(reducedStiffness.data(), kReducedOrder, i, k) =
                at(stiffness.data(), kGlobalOrder, i + 2, k + 2);
            at(reducedMass.data(), kReducedOrder, i, k) = at(mass.data(), kGlobalOrder, i + 2, k + 2);
        }
    }
}

} // namespace beam
