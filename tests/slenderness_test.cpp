// Whether a beam is slender enough for the bending-beam model: the ratio of
// its length to its thickest segment against ten.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "solve/slenderness.hpp"

namespace beam {
namespace {

BeamMillimetres beamOf(double length, std::array<double, kElementCount> thickness)
{
    return BeamMillimetres{length, 50.0, thickness};
}

TEST(SlendernessTest, RatioOfTheLengthToTheThickestSegment)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        BeamMillimetres beam;
        double ratio; // NaN: none
        bool slender;
    };
    const std::vector<Case> cases = {
        // The example beam: 1000 / 12.
        {beamOf(1000.0, {12, 12, 10.5, 10, 8.25, 8, 6, 5}), 1000.0 / 12.0, true},
        // L = 10 mm under 12 mm: analysed at 122 kHz, far from slender.
        {beamOf(10.0, {12, 12, 10.5, 10, 8.25, 8, 6, 5}), 10.0 / 12.0, false},
        // The thickest segment counts wherever it stands, here at the free end.
        {beamOf(150.0, {5, 5, 5, 5, 5, 5, 5, 16}), 150.0 / 16.0, false},
        // Ten times exactly is slender; a hair under is not.
        {beamOf(120.0, {12, 1, 1, 1, 1, 1, 1, 1}), 10.0, true},
        {beamOf(std::nextafter(120.0, 0.0), {12, 1, 1, 1, 1, 1, 1, 1}), std::nextafter(120.0, 0.0) / 12.0, false},
        // No ratio for a beam that is broken: it says so itself.
        {beamOf(10.0, {12, 0, 10.5, 10, 8.25, 8, 6, 5}), std::nan(""), true},
        {beamOf(-10.0, {12, 12, 10.5, 10, 8.25, 8, 6, 5}), std::nan(""), true},
        {beamOf(kInf, {12, 12, 10.5, 10, 8.25, 8, 6, 5}), std::nan(""), true},
        {beamOf(10.0, {12, 12, std::nan(""), 10, 8.25, 8, 6, 5}), std::nan(""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "L = " << c.beam.length << ", H3 = " << c.beam.thickness[2]);
        const Slenderness s = slenderness(c.beam);
        if (std::isnan(c.ratio)) {
            EXPECT_TRUE(std::isnan(s.ratio)) << s.ratio;
        } else {
            EXPECT_EQ(s.ratio, c.ratio); // one division: exact
        }
        EXPECT_EQ(s.slender, c.slender);
    }
}

} // namespace
} // namespace beam
