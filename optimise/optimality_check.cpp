#include "optimise/optimality_check.hpp"

#include <cmath>
#include <limits>

#include "optimise/nnls.hpp"

namespace beam {

namespace {

// d quantity / d H of free variable i, per mm.
double gradient(const DesignSpace& space, const BeamAnalysis& analysis, Quantity quantity, int i)
{
    return quantitySlope(space, analysis, quantity, static_cast<std::size_t>(space.freeSegment[static_cast<std::size_t>(i)]));
}

double quantityAt(const DesignSpace& space, const BeamAnalysis& analysis, Quantity quantity,
                  const std::array<double, kElementCount>& thickness)
{
    if (!quantity.isMass()) return quantityValue(analysis, quantity);
    double sum = 0.0;
    for (const double h : thickness) sum += h;
    return space.massPerMillimetre * sum;
}

// What a column of the fit stands for: limit k (with the sign of its
// gradient), or a bound or pair, which have no multiplier to report.
struct ColumnSource {
    int limit = -1;
    double sign = 1.0;
};

struct Fit {
    NnlsMatrix a;
    std::array<ColumnSource, kMaxNnlsColumns> source{};
    std::array<double, kMaxNnlsColumns> norm{};

    // Adds a column, scaled to unit length; a zero column adds nothing.
    void add(const std::array<double, kMaxNnlsRows>& column, ColumnSource from)
    {
        if (a.columns == kMaxNnlsColumns) return;
        double length = 0.0;
        for (int i = 0; i < a.rows; ++i) length += column[static_cast<std::size_t>(i)] * column[static_cast<std::size_t>(i)];
        length = std::sqrt(length);
        if (!(length > 0.0) || !std::isfinite(length)) return;
        const int j = a.columns++;
        for (int i = 0; i < a.rows; ++i) a.at(i, j) = column[static_cast<std::size_t>(i)] / length;
        source[static_cast<std::size_t>(j)] = from;
        norm[static_cast<std::size_t>(j)] = length;
    }
};

} // namespace

void checkOptimality(const DesignSpace& space, const SmoothProblem& problem, const std::array<double, kElementCount>& thickness,
                     const BeamAnalysis& analysis, OptimalityCheck& check)
{
    check = OptimalityCheck{};
    const int n = space.freeCount;
    Fit fit;
    fit.a.rows = n;

    // The gradient of what is minimised: the objective, or its negative.
    std::array<double, kMaxNnlsRows> objective{};
    const double sign = problem.maximise ? -1.0 : 1.0;
    double objectiveNorm = 0.0;
    for (int i = 0; i < n; ++i) {
        objective[static_cast<std::size_t>(i)] = sign * gradient(space, analysis, problem.objective, i);
        objectiveNorm += objective[static_cast<std::size_t>(i)] * objective[static_cast<std::size_t>(i)];
    }
    objectiveNorm = std::sqrt(objectiveNorm);

    // The active limits as g >= 0: q - value for at least, value - q for at
    // most, both for an equality.
    for (int k = 0; k < problem.limitCount; ++k) {
        const SmoothLimit& limit = problem.limits[static_cast<std::size_t>(k)];
        const double q = quantityAt(space, analysis, limit.quantity, thickness);
        const double reach = kActiveTolerance * limit.value;
        const bool active = limit.equal || std::fabs(q - limit.value) <= reach || std::fabs(q - aimedValue(limit)) <= reach;
        check.active[static_cast<std::size_t>(k)] = active;
        if (!active) continue;
        std::array<double, kMaxNnlsRows> column{};
        for (int i = 0; i < n; ++i) column[static_cast<std::size_t>(i)] = gradient(space, analysis, limit.quantity, i);
        const double direction = limit.equal || limit.atLeast ? 1.0 : -1.0;
        for (double& c : column) c *= direction;
        fit.add(column, ColumnSource{k, direction});
        if (limit.equal) {
            for (double& c : column) c = -c;
            fit.add(column, ColumnSource{k, -1.0});
        }
    }
    // The bounds: H >= lower is e_i, H <= upper is -e_i.
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<std::size_t>(space.freeSegment[static_cast<std::size_t>(i)]);
        std::array<double, kMaxNnlsRows> column{};
        if (onLowerBound(thickness[s], space.lower[s], space.upper[s])) {
            column[static_cast<std::size_t>(i)] = 1.0;
            fit.add(column, ColumnSource{});
        }
        if (onUpperBound(thickness[s], space.lower[s], space.upper[s])) {
            column[static_cast<std::size_t>(i)] = -1.0;
            fit.add(column, ColumnSource{});
        }
    }
    // The monotone pairs H_s - H_s+1 >= 0, over the free variables.
    std::array<int, kElementCount> variable{};
    variable.fill(-1);
    for (int i = 0; i < n; ++i) variable[static_cast<std::size_t>(space.freeSegment[static_cast<std::size_t>(i)])] = i;
    if (space.monotone) {
        for (std::size_t s = 0; s + 1 < thickness.size(); ++s) {
            if (variable[s] < 0 && variable[s + 1] < 0) continue;
            if (!(thickness[s] - thickness[s + 1] <= kActiveTolerance * thickness[s])) continue;
            std::array<double, kMaxNnlsRows> column{};
            if (variable[s] >= 0) column[static_cast<std::size_t>(variable[s])] = 1.0;
            if (variable[s + 1] >= 0) column[static_cast<std::size_t>(variable[s + 1])] = -1.0;
            fit.add(column, ColumnSource{});
        }
    }
    // The steps R H_s+1 - H_s >= 0 and R H_s - H_s+1 >= 0, each active when
    // the thicker is within kActiveTolerance of it of the ratio.
    const double ratio = space.stepRatio;
    for (std::size_t s = 0; ratio > 0.0 && s + 1 < thickness.size(); ++s) {
        if (variable[s] < 0 && variable[s + 1] < 0) continue;
        for (const bool down : {true, false}) {
            const std::size_t thick = down ? s : s + 1;
            const std::size_t thin = down ? s + 1 : s;
            if (!(ratio * thickness[thin] - thickness[thick] <= kActiveTolerance * thickness[thick])) continue;
            std::array<double, kMaxNnlsRows> column{};
            if (variable[thick] >= 0) column[static_cast<std::size_t>(variable[thick])] = -1.0;
            if (variable[thin] >= 0) column[static_cast<std::size_t>(variable[thin])] = ratio;
            fit.add(column, ColumnSource{});
        }
    }

    if (n == 0 || !(objectiveNorm > 0.0)) {
        // Nothing to move, or nothing to gain by moving.
        check.holds = n == 0 || objectiveNorm == 0.0;
        check.residual = check.holds ? 0.0 : std::numeric_limits<double>::quiet_NaN();
        return;
    }
    std::array<double, kMaxNnlsRows> b{};
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = objective[static_cast<std::size_t>(i)] / objectiveNorm;
    std::array<double, kMaxNnlsColumns> lambda{};
    double residual = 0.0;
    if (!nnls(fit.a, b, lambda, residual)) {
        check.residual = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    check.residual = residual;
    check.holds = residual <= kOptimalityTolerance;

    // Back to the limits' own units: lambda_j of g_j in the objective's unit
    // per the limit's; the best objective moves by +lambda with the value of
    // an at-least limit (for the minimised objective; the maximised one the
    // other way).
    for (int j = 0; j < fit.a.columns; ++j) {
        const ColumnSource& from = fit.source[static_cast<std::size_t>(j)];
        if (from.limit < 0) continue;
        const double multiplier = lambda[static_cast<std::size_t>(j)] * objectiveNorm / fit.norm[static_cast<std::size_t>(j)];
        check.multipliers[static_cast<std::size_t>(from.limit)] += sign * from.sign * multiplier;
    }
}

} // namespace beam
