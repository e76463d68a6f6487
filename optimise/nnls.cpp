#include "optimise/nnls.hpp"

#include <cmath>

namespace beam {

namespace {

// The share of the largest column norm under which a column adds nothing
// new to the passive set (it lies in the span of those already there).
constexpr double kDependentColumn = 1.0e-10;

struct PassiveSet {
    std::array<int, kMaxNnlsRows> column{}; // the columns of A in the set, in the order they came
    int count = 0;
};

// The unconstrained least-squares solution on the passive columns, by
// Householder QR of a copy: z[column] for each passive column. False when
// the columns are dependent (a diagonal of R below kDependentColumn times
// `scale`).
bool passiveSolution(const NnlsMatrix& a, const std::array<double, kMaxNnlsRows>& b, const PassiveSet& set,
                     double scale, std::array<double, kMaxNnlsColumns>& z)
{
    const int m = a.rows;
    const int k = set.count;
    std::array<double, kMaxNnlsRows * kMaxNnlsRows> q{}; // the passive columns, reduced to R in place
    std::array<double, kMaxNnlsRows> y = b;
    const auto at = [&q](int row, int col) -> double& { return q[static_cast<std::size_t>(col * kMaxNnlsRows + row)]; };
    for (int j = 0; j < k; ++j) {
        for (int i = 0; i < m; ++i) at(i, j) = a.at(i, set.column[static_cast<std::size_t>(j)]);
    }
    // Reduce column j below its diagonal with one reflection, applied to the
    // later columns and to the right-hand side.
    for (int j = 0; j < k; ++j) {
        double norm = 0.0;
        for (int i = j; i < m; ++i) norm += at(i, j) * at(i, j);
        norm = std::sqrt(norm);
        if (!(norm > kDependentColumn * scale)) return false;
        const double alpha = at(j, j) > 0.0 ? -norm : norm;
        std::array<double, kMaxNnlsRows> v{};
        for (int i = j; i < m; ++i) v[static_cast<std::size_t>(i)] = at(i, j);
        v[static_cast<std::size_t>(j)] -= alpha;
        double vv = 0.0;
        for (int i = j; i < m; ++i) vv += v[static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(i)];
        const auto reflect = [&](auto&& element) {
            double dot = 0.0;
            for (int i = j; i < m; ++i) dot += v[static_cast<std::size_t>(i)] * element(i);
            const double factor = 2.0 * dot / vv;
            for (int i = j; i < m; ++i) element(i) -= factor * v[static_cast<std::size_t>(i)];
        };
        if (vv > 0.0) {
            for (int c = j + 1; c < k; ++c) reflect([&at, c](int i) -> double& { return at(i, c); });
            reflect([&y](int i) -> double& { return y[static_cast<std::size_t>(i)]; });
        }
        at(j, j) = alpha;
        for (int i = j + 1; i < m; ++i) at(i, j) = 0.0;
    }
    // Back substitution in R.
    for (int j = k - 1; j >= 0; --j) {
        double sum = y[static_cast<std::size_t>(j)];
        for (int c = j + 1; c < k; ++c) sum -= at(j, c) * z[static_cast<std::size_t>(set.column[static_cast<std::size_t>(c)])];
        z[static_cast<std::size_t>(set.column[static_cast<std::size_t>(j)])] = sum / at(j, j);
    }
    return true;
}

// w = A^T (b - A x), and || b - A x ||.
double dualVector(const NnlsMatrix& a, const std::array<double, kMaxNnlsRows>& b,
                  const std::array<double, kMaxNnlsColumns>& x, std::array<double, kMaxNnlsColumns>& w)
{
    std::array<double, kMaxNnlsRows> r = b;
    for (int j = 0; j < a.columns; ++j) {
        if (x[static_cast<std::size_t>(j)] == 0.0) continue;
        for (int i = 0; i < a.rows; ++i) r[static_cast<std::size_t>(i)] -= a.at(i, j) * x[static_cast<std::size_t>(j)];
    }
    double norm = 0.0;
    for (int i = 0; i < a.rows; ++i) norm += r[static_cast<std::size_t>(i)] * r[static_cast<std::size_t>(i)];
    for (int j = 0; j < a.columns; ++j) {
        double dot = 0.0;
        for (int i = 0; i < a.rows; ++i) dot += a.at(i, j) * r[static_cast<std::size_t>(i)];
        w[static_cast<std::size_t>(j)] = dot;
    }
    return std::sqrt(norm);
}

} // namespace

bool nnls(const NnlsMatrix& a, const std::array<double, kMaxNnlsRows>& b, std::array<double, kMaxNnlsColumns>& x,
          double& residual)
{
    x.fill(0.0);
    residual = 0.0;
    if (a.rows < 0 || a.rows > kMaxNnlsRows || a.columns < 0 || a.columns > kMaxNnlsColumns) return false;

    double scale = 0.0; // the largest column norm
    double bNorm = 0.0;
    for (int j = 0; j < a.columns; ++j) {
        double norm = 0.0;
        for (int i = 0; i < a.rows; ++i) norm += a.at(i, j) * a.at(i, j);
        scale = std::max(scale, std::sqrt(norm));
    }
    for (int i = 0; i < a.rows; ++i) bNorm += b[static_cast<std::size_t>(i)] * b[static_cast<std::size_t>(i)];
    bNorm = std::sqrt(bNorm);
    // A dual value below this is zero: rounding of A^T r.
    const double dualTolerance = 1.0e-13 * scale * bNorm;

    PassiveSet set;
    std::array<bool, kMaxNnlsColumns> passive{};
    std::array<bool, kMaxNnlsColumns> refused{}; // dependent on the passive set when it was tried
    std::array<double, kMaxNnlsColumns> w{};
    std::array<double, kMaxNnlsColumns> z{};
    residual = dualVector(a, b, x, w);

    const int maxIterations = 3 * a.columns + 3;
    int iterations = 0;
    while (set.count < a.rows) {
        // The column of the zero set whose dual value is largest.
        int t = -1;
        for (int j = 0; j < a.columns; ++j) {
            const auto s = static_cast<std::size_t>(j);
            if (passive[s] || refused[s] || !(w[s] > dualTolerance)) continue;
            if (t < 0 || w[s] > w[static_cast<std::size_t>(t)]) t = j;
        }
        if (t < 0) break;
        set.column[static_cast<std::size_t>(set.count++)] = t;
        if (!passiveSolution(a, b, set, scale, z) || !(z[static_cast<std::size_t>(t)] > 0.0)) {
            // Adds no direction of its own, or would enter at a negative value.
            --set.count;
            refused[static_cast<std::size_t>(t)] = true;
            continue;
        }
        passive[static_cast<std::size_t>(t)] = true;
        refused.fill(false);

        // Step from x towards z until every passive value is positive,
        // dropping those that reach zero on the way.
        for (;;) {
            if (++iterations > maxIterations) return false;
            bool allPositive = true;
            for (int p = 0; p < set.count; ++p) {
                allPositive = allPositive && z[static_cast<std::size_t>(set.column[static_cast<std::size_t>(p)])] > 0.0;
            }
            if (allPositive) {
                for (int p = 0; p < set.count; ++p) {
                    const auto s = static_cast<std::size_t>(set.column[static_cast<std::size_t>(p)]);
                    x[s] = z[s];
                }
                break;
            }
            // The longest step that keeps every passive value non-negative;
            // the column that stops it leaves the set.
            double alpha = 1.0;
            int blocking = -1;
            for (int p = 0; p < set.count; ++p) {
                const auto s = static_cast<std::size_t>(set.column[static_cast<std::size_t>(p)]);
                if (z[s] > 0.0) continue;
                const double step = x[s] / (x[s] - z[s]);
                if (blocking < 0 || step < alpha) {
                    alpha = step;
                    blocking = set.column[static_cast<std::size_t>(p)];
                }
            }
            int kept = 0;
            for (int p = 0; p < set.count; ++p) {
                const int column = set.column[static_cast<std::size_t>(p)];
                const auto s = static_cast<std::size_t>(column);
                x[s] += alpha * (z[s] - x[s]);
                if (column == blocking || !(x[s] > 0.0)) {
                    x[s] = 0.0;
                    passive[s] = false;
                } else {
                    set.column[static_cast<std::size_t>(kept++)] = column;
                }
            }
            set.count = kept;
            if (set.count == 0 || !passiveSolution(a, b, set, scale, z)) break;
        }
        residual = dualVector(a, b, x, w);
    }
    residual = dualVector(a, b, x, w);
    return true;
}

} // namespace beam
