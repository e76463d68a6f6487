// The first-order check of the design: non-negative least squares against
// an enumeration of every passive set, the check at points that are and are
// not optimal, and the multipliers against the change of the optimum.

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "optimise/design_search.hpp"
#include "optimise/nnls.hpp"
#include "optimise/optimality_check.hpp"

namespace beam {
namespace {

using Rows = std::array<double, kMaxNnlsRows>;

// The least residual over every subset of columns whose unconstrained
// least-squares solution is non-negative (normal equations by Gaussian
// elimination): the NNLS optimum, told apart from the active-set method.
double enumeratedResidual(const NnlsMatrix& a, const Rows& b)
{
    double best = std::numeric_limits<double>::infinity();
    for (unsigned subset = 0; subset < (1u << a.columns); ++subset) {
        std::array<int, kMaxNnlsColumns> cols{};
        int k = 0;
        for (int j = 0; j < a.columns; ++j) {
            if ((subset >> j) & 1u) cols[static_cast<std::size_t>(k++)] = j;
        }
        if (k > a.rows) continue;
        // G x = A_S' b with G = A_S' A_S.
        std::array<std::array<double, kMaxNnlsRows + 1>, kMaxNnlsRows> g{};
        for (int r = 0; r < k; ++r) {
            for (int c = 0; c < k; ++c) {
                double dot = 0.0;
                for (int i = 0; i < a.rows; ++i) dot += a.at(i, cols[static_cast<std::size_t>(r)]) * a.at(i, cols[static_cast<std::size_t>(c)]);
                g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = dot;
            }
            double dot = 0.0;
            for (int i = 0; i < a.rows; ++i) dot += a.at(i, cols[static_cast<std::size_t>(r)]) * b[static_cast<std::size_t>(i)];
            g[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = dot;
        }
        bool singular = false;
        for (int p = 0; p < k && !singular; ++p) {
            singular = std::fabs(g[static_cast<std::size_t>(p)][static_cast<std::size_t>(p)]) < 1e-12;
            for (int r = 0; r < k && !singular; ++r) {
                if (r == p) continue;
                const double f = g[static_cast<std::size_t>(r)][static_cast<std::size_t>(p)] / g[static_cast<std::size_t>(p)][static_cast<std::size_t>(p)];
                for (int c = p; c <= k; ++c) g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] -= f * g[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)];
            }
        }
        if (singular) continue;
        Rows residual = b;
        bool nonNegative = true;
        for (int r = 0; r < k; ++r) {
            const double x = g[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] / g[static_cast<std::size_t>(r)][static_cast<std::size_t>(r)];
            nonNegative = nonNegative && x >= -1e-12;
            for (int i = 0; i < a.rows; ++i) residual[static_cast<std::size_t>(i)] -= a.at(i, cols[static_cast<std::size_t>(r)]) * x;
        }
        if (!nonNegative) continue;
        double norm = 0.0;
        for (int i = 0; i < a.rows; ++i) norm += residual[static_cast<std::size_t>(i)] * residual[static_cast<std::size_t>(i)];
        best = std::min(best, std::sqrt(norm));
    }
    return best;
}

TEST(Nnls, TheLeastResidualOfEveryPassiveSet)
{
    // Random problems of the design's sizes, among them dependent columns
    // (a column repeated, scaled, or negated) as the equalities and the
    // bounds of a design give them.
    std::mt19937_64 random(20270104);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int trial = 0; trial < 400; ++trial) {
        NnlsMatrix a;
        a.rows = 1 + static_cast<int>(random() % kMaxNnlsRows);
        a.columns = 1 + static_cast<int>(random() % 9);
        for (int j = 0; j < a.columns; ++j) {
            for (int i = 0; i < a.rows; ++i) a.at(i, j) = unit(random);
            if (j > 0 && random() % 4 == 0) {
                const double scale = random() % 2 == 0 ? -1.0 : 2.5;
                for (int i = 0; i < a.rows; ++i) a.at(i, j) = scale * a.at(i, j - 1);
            }
        }
        Rows b{};
        for (int i = 0; i < a.rows; ++i) b[static_cast<std::size_t>(i)] = unit(random);
        std::array<double, kMaxNnlsColumns> x{};
        double residual = 0.0;
        ASSERT_TRUE(nnls(a, b, x, residual));
        SCOPED_TRACE(trial);
        for (int j = 0; j < a.columns; ++j) EXPECT_GE(x[static_cast<std::size_t>(j)], 0.0);
        // The residual is that of x, and the least of all passive sets.
        Rows r = b;
        for (int j = 0; j < a.columns; ++j) {
            for (int i = 0; i < a.rows; ++i) r[static_cast<std::size_t>(i)] -= a.at(i, j) * x[static_cast<std::size_t>(j)];
        }
        double norm = 0.0;
        for (int i = 0; i < a.rows; ++i) norm += r[static_cast<std::size_t>(i)] * r[static_cast<std::size_t>(i)];
        EXPECT_NEAR(residual, std::sqrt(norm), 1e-12);
        EXPECT_NEAR(residual, enumeratedResidual(a, b), 1e-9);
    }
}

DesignProblem exampleProblem(double f1)
{
    DesignProblem p;
    p.beam.length = 1000;
    p.beam.width = 50;
    p.lower.fill(2);
    p.upper.fill(30);
    p.limits[0] = FrequencyLimit{1, true, f1};
    p.limitCount = 1;
    return p;
}

// The check of the example's smooth problem at a profile.
OptimalityCheck checkAt(const DesignProblem& problem, const std::array<double, kElementCount>& thickness)
{
    const DesignSpace space = designSpace(problem);
    SmoothProblem smooth;
    smooth.add(SmoothLimit{Quantity{1}, problem.limits[0].atLeast, problem.limits[0].hertz});
    SearchWork work;
    const BeamAnalysis& analysis = analyseProfile(space, thickness, 1, true, work);
    OptimalityCheck check;
    checkOptimality(space, smooth, thickness, analysis, check);
    return check;
}

TEST(OptimalityCheck, HoldsAtTheDesignAndNotWhereTheLimitIsSlack)
{
    const DesignProblem p = exampleProblem(12.274);
    SearchWork work;
    DesignAnswer a;
    designBeam(p, work, a);
    ASSERT_EQ(a.status, DesignStatus::optimal);
    const OptimalityCheck atDesign = checkAt(p, a.beam.thickness);
    EXPECT_TRUE(atDesign.holds);
    EXPECT_LT(atDesign.residual, 1e-4);
    EXPECT_EQ(atDesign.residual, a.kktResidual);
    EXPECT_TRUE(atDesign.active[0]);

    // Every segment at its upper bound: f1 far above its limit, only the
    // bounds active, and they push the mass the wrong way: the mass's
    // gradient cannot be fitted at all.
    std::array<double, kElementCount> heaviest{};
    heaviest.fill(30);
    const OptimalityCheck slack = checkAt(p, heaviest);
    EXPECT_FALSE(slack.holds);
    EXPECT_NEAR(slack.residual, 1.0, 1e-12);
    EXPECT_FALSE(slack.active[0]);
    EXPECT_EQ(slack.multipliers[0], 0.0);

    // The same point under f1 <= 12.274 Hz: the limit holds with equality,
    // but there the mass falls as f1 falls, so its multiplier would have to
    // be negative; the fit refuses it, and only H8's bound is left to it
    // (residual sqrt(7/8) of a gradient equal in every segment).
    DesignProblem atMost = p;
    atMost.limits[0].atLeast = false;
    const OptimalityCheck wrongSide = checkAt(atMost, a.beam.thickness);
    EXPECT_TRUE(wrongSide.active[0]);
    EXPECT_FALSE(wrongSide.holds);
    EXPECT_NEAR(wrongSide.residual, std::sqrt(7.0 / 8.0), 1e-9);
    EXPECT_EQ(wrongSide.multipliers[0], 0.0);

    // The design with its tip moved off its bound: the limit still active,
    // the tip's part of the gradient left over.
    std::array<double, kElementCount> moved = a.beam.thickness;
    moved[7] = 2.5;
    EXPECT_FALSE(checkAt(p, moved).holds);
}

// The multiplier is how the least mass moves with the target: against the
// difference of two designs (central, 1e-4 of the target apart), whose error
// is of the second order and of the designs' own tolerances.
TEST(OptimalityCheck, TheMultiplierIsTheSlopeOfTheLeastMassByTheTarget)
{
    for (const double f1 : {6.0, 12.274, 30.0}) {
        SCOPED_TRACE(f1);
        const auto massAt = [](double target) {
            SearchWork work;
            DesignAnswer a;
            designBeam(exampleProblem(target), work, a);
            EXPECT_EQ(a.status, DesignStatus::optimal);
            return a;
        };
        const DesignAnswer a = massAt(f1);
        const double step = 1e-4 * f1;
        const double slope = (massAt(f1 + step).mass - massAt(f1 - step).mass) / (2 * step);
        EXPECT_GT(a.limitStanding[0].multiplier, 0.0);
        EXPECT_NEAR(a.limitStanding[0].multiplier, slope, 1e-4 * slope);
        // Active: the margin is the search's few parts in a billion.
        EXPECT_GE(a.limitStanding[0].margin, 0.0);
        EXPECT_LE(a.limitStanding[0].margin, 4e-9 * f1);
    }
}

} // namespace
} // namespace beam
