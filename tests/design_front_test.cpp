// The mass-frequency front of optimise/design_front: the lightest profile for
// each f1 of the range, monotone in mass and f1, each point the optimum of
// its target (its KKT residual small, and as light as ten starts find it),
// from the lower end of the range to the highest f1 of the bounds; and a
// range that cannot be spanned.

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "optimise/design_front.hpp"
#include "optimise/design_words.hpp"
#include "optimise/optimality_check.hpp"
#include "tests/design_problems.hpp"

namespace beam {
namespace {

using testing::exampleBeam;
using testing::withLimit;

struct Front {
    FrontRange range;
    std::vector<DesignAnswer> points;
};

std::unique_ptr<Front> frontOf(const DesignProblem& problem, int count)
{
    auto front = std::make_unique<Front>();
    SearchWork work;
    frontRange(problem, work, front->range);
    front->points.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const DesignAnswer* previous = k > 0 ? &front->points[static_cast<std::size_t>(k - 1)] : nullptr;
        designFrontPoint(problem, front->range, k, count, previous, work, front->points[static_cast<std::size_t>(k)]);
    }
    return front;
}

using testing::design;

double firstFrequency(const DesignAnswer& a) { return a.analysis.modes[0].frequency; }

TEST(DesignFront, MonotoneAndEachPointTheOptimumOfItsTarget)
{
    struct Case {
        const char* name;
        DesignProblem problem;
    };
    DesignProblem monotone = withLimit(exampleBeam(), 1, true, 10);
    monotone.monotone = true;
    DesignProblem band = withLimit(exampleBeam(), 1, true, 12.274);
    band.bands[static_cast<std::size_t>(band.bandCount++)] = FrequencyBand{45, 60};
    const Case cases[] = {
        {"f1 from 12.274 Hz", withLimit(exampleBeam(), 1, true, 12.274)},
        {"monotone", monotone},
        {"with f2 at most 90 Hz", withLimit(withLimit(exampleBeam(), 1, true, 12.274), 2, false, 90)},
        {"a band", band},
    };
    constexpr int kPoints = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto front = frontOf(c.problem, kPoints);
        EXPECT_EQ(front->range.low, c.problem.limits[0].hertz);
        for (int k = 0; k < kPoints; ++k) {
            SCOPED_TRACE(k);
            const DesignAnswer& a = front->points[static_cast<std::size_t>(k)];
            ASSERT_EQ(a.status, DesignStatus::optimal) << answerText(c.problem, a);
            // Its first-order conditions hold: the gradients balance.
            EXPECT_LE(a.kktResidual, kOptimalityTolerance);
            const double target = frontTarget(front->range, k, kPoints);
            EXPECT_GE(firstFrequency(a), target);
            if (k > 0) {
                const DesignAnswer& before = front->points[static_cast<std::size_t>(k - 1)];
                EXPECT_GT(a.mass, before.mass);
                EXPECT_GT(firstFrequency(a), firstFrequency(before));
            }
            // The optimum of its target: the lightest of ten starts (the
            // last point, the highest f1 of ten).
            DesignProblem alone = c.problem;
            alone.limits[0].hertz = target;
            alone.starts = 10;
            if (k + 1 == kPoints) {
                alone.objective = DesignObjective::maximumFirstFrequency;
                alone.massLimit = 1000;
                alone.limits[0].hertz = c.problem.limits[0].hertz;
                const DesignAnswer highest = design(alone);
                ASSERT_EQ(highest.status, DesignStatus::optimal);
                EXPECT_GE(firstFrequency(a), firstFrequency(highest) * (1 - 1e-6));
                EXPECT_EQ(front->range.high, firstFrequency(a));
            } else {
                const DesignAnswer ten = design(alone);
                ASSERT_EQ(ten.status, DesignStatus::optimal);
                EXPECT_LE(a.mass, ten.mass * (1 + 1e-4));
            }
        }
        // The first point is the problem's own design.
        EXPECT_NEAR(front->points[0].mass, design(c.problem).mass, 1e-9);
    }
}

// Without an f1 limit the front starts at the lightest profile of the
// bounds; an f1 upper limit below the reach ends it there.
TEST(DesignFront, TheRangeFromTheLightestProfileToAnUpperLimit)
{
    const auto front = frontOf(withLimit(exampleBeam(), 1, false, 30), 3);
    ASSERT_EQ(front->points[0].status, DesignStatus::optimal);
    // The lightest profile, but for the search's margin on f1 (2e-9).
    for (const double h : front->points[0].beam.thickness) EXPECT_NEAR(h, 2.0, 1e-6);
    EXPECT_NEAR(front->range.high, 30.0, 1e-6);
    EXPECT_FALSE(front->range.highestIsEnd);
    ASSERT_EQ(front->points[2].status, DesignStatus::optimal);
    EXPECT_LE(firstFrequency(front->points[2]), 30.0);
    EXPECT_GE(firstFrequency(front->points[2]), 30.0 * (1 - 1e-6));
}

// A lower end beyond the highest f1 of the bounds: every point says so.
TEST(DesignFront, ALowerEndBeyondReachIsNoFront)
{
    const DesignProblem p = withLimit(exampleBeam(), 1, true, 50);
    const auto front = frontOf(p, 3);
    for (const DesignAnswer& a : front->points) {
        EXPECT_EQ(a.status, DesignStatus::infeasible);
        EXPECT_EQ(answerText(p, a), "f1 >= 50 Hz cannot be met: at most 45.600 Hz within 2-30 mm");
    }
}

} // namespace
} // namespace beam
