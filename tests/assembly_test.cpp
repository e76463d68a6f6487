/*
 * Checks how eight beam elements are summed into 18 x 18 stiffness and mass matrices and then cut
 * to 16 x 16 by removing the clamped node. Each test builds a Model, whose constructor runs the
 * whole chain, and reads the results through at() with row and column counted from 1. Expected
 * values come from the element tables and factors, and are compared exactly, without tolerance.
 */
#include <bit>
#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

#include "model/assembly.hpp"
#include "model/dense_matrix.hpp"

namespace beam {
namespace {

// Comparing bit patterns is stricter than comparing doubles: 0.0 == -0.0 holds, but their bits
// differ, so a check against 0u accepts positive zero only.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct Model {
    explicit Model(const Thicknesses& h, double width = 0.05, double length = 1.0)
    {
        fillElementTables(stiffnessTable, massTable);
        // The section takes the length of one element, an eighth of the beam: 1.0 gives 0.125.
        section = sectionConstants(width, length / 8.0, kSteel);
        assembleGlobal(stiffnessTable, massTable, h, section, k, m);
        reduceClampedEnd(k, m, kr, mr);
    }
    ElementTable stiffnessTable{}, massTable{};
    SectionConstants section{};
    GlobalMatrix k{}, m{};
    ReducedMatrix kr{}, mr{};
};

const Thicknesses kUniform = {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01};
const Thicknesses kStepped = {0.012, 0.012, 0.0105, 0.01, 0.00825, 0.008, 0.006, 0.005};

TEST(AssemblyTest, GlobalAndReducedMatricesAreSymmetricAndBanded)
{
    for (const Thicknesses& h : {kUniform, kStepped}) {
        Model model(h);
        struct Matrix { const double* a; int order; };
        for (Matrix x : {Matrix{model.k.data(), 18}, Matrix{model.m.data(), 18},
                         Matrix{model.kr.data(), 16}, Matrix{model.mr.data(), 16}}) {
            for (int r = 1; r <= x.order; ++r) {
                for (int c = 1; c <= x.order; ++c) {
                    EXPECT_EQ(bits(at(x.a, x.order, r, c)), bits(at(x.a, x.order, c, r)));
                    // An element joins two neighbouring nodes of two unknowns each, so its indices
                    // lie at most 3 apart: element 1 fills 1 to 4, element 2 fills 3 to 6.
                    if (std::abs(r - c) > 3) {
                        EXPECT_EQ(bits(at(x.a, x.order, r, c)), 0u);
                    }
                }
            }
        }
    }
}

TEST(AssemblyTest, UniformBeamInnerNodesCarryTwiceTheFreeEnd)
{
    Model model(kUniform);
    const double* k = model.k.data();
    const double* m = model.m.data();
    const double kj = elementFactors(0.01, model.section).stiffness;
    // Free end, node 9: global 17 (deflection) and 18 (scaled rotation).
    EXPECT_EQ(at(k, 18, 17, 17), 12.0 * kj);
    EXPECT_EQ(at(k, 18, 18, 18), 4.0 * kj);
    // Inner node n sums elements n - 1 and n, equal here. Doubling a double is exact, so no
    // tolerance is needed.
    for (int node = 2; node <= 8; ++node) {
        const int w = 2 * node - 1;
        const int theta = 2 * node;
        EXPECT_EQ(at(k, 18, w, w), 2.0 * at(k, 18, 17, 17)) << node;
        EXPECT_EQ(at(k, 18, theta, theta), 2.0 * at(k, 18, 18, 18)) << node;
        EXPECT_EQ(at(m, 18, w, w), 2.0 * at(m, 18, 17, 17)) << node;
        // The couplings of an inner node's deflection and rotation cancel (6 - 6).
        EXPECT_EQ(bits(at(k, 18, w, theta)), 0u) << node;
        EXPECT_EQ(bits(at(m, 18, w, theta)), 0u) << node;
    }
}

TEST(AssemblyTest, ClampedNodeIsDroppedAndFreeEndKept)
{
    Model model(kStepped);
    const ElementFactors first = elementFactors(kStepped[0], model.section);
    const ElementFactors last = elementFactors(kStepped[7], model.section);
    // Node 1 receives element 1 only.
    EXPECT_EQ(at(model.k.data(), 18, 1, 1), first.stiffness * 12.0);
    EXPECT_EQ(at(model.m.data(), 18, 2, 2), first.mass * at(model.massTable.data(), 4, 2, 2));
    // Node 9 receives element 8 only and becomes reduced rows 15, 16.
    EXPECT_EQ(at(model.kr.data(), 16, 15, 15), last.stiffness * 12.0);
    EXPECT_EQ(at(model.mr.data(), 16, 16, 16), last.mass * at(model.massTable.data(), 4, 4, 4));
    for (int i = 1; i <= 16; ++i) {
        for (int c = 1; c <= 16; ++c) {
            // Dropping node 1 removes global 1 and 2, so reduced 1 is global 3 and reduced 16 is
            // global 18.
            EXPECT_EQ(bits(at(model.kr.data(), 16, i, c)), bits(at(model.k.data(), 18, i + 2, c + 2)));
            EXPECT_EQ(bits(at(model.mr.data(), 16, i, c)), bits(at(model.m.data(), 18, i + 2, c + 2)));
        }
    }
}

TEST(AssemblyTest, ZeroLastThicknessLeavesTheFreeEndEmpty)
{
    Thicknesses h = kUniform;
    h[7] = 0.0;
    Model model(h);
    for (int i = 1; i <= 16; ++i) {
        // Rows 15 and 16 are node 9, fed by element 8 alone, so its zero thickness must empty
        // them, couplings to node 8 included.
        for (int row : {15, 16}) {
            EXPECT_EQ(at(model.kr.data(), 16, row, i), 0.0);
            EXPECT_EQ(at(model.mr.data(), 16, i, row), 0.0);
        }
    }
}

} // namespace
} // namespace beam
