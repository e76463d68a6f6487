#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/dense_matrix.hpp"
#include "solve/leqlud.hpp"

namespace beam {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

std::vector<std::uint64_t> bits(const std::vector<double>& v)
{
    std::vector<std::uint64_t> out;
    for (double x : v) {
        out.push_back(bits(x));
    }
    return out;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A NaN with a payload of its own: an untouched cell keeps exactly these bits.
const double kSentinel = std::bit_cast<double>(std::uint64_t{0x7ff4'0000'dead'beefu});
constexpr int kPivSentinel = -777;

// One call's arguments, with storage the routine writes into.
struct Call {
    int n = 2;
    int lda = 2;
    int ldb = 2;
    int m = 1;
    std::vector<double> a;  // lda x n
    std::vector<double> b;  // ldb x (columns held)
    std::vector<int> piv;   // at least n
    double det = 1.0;
    double tol = 1.0e-12;
    int status = 0;

    void run() { leqlud(a.data(), lda, n, b.data(), ldb, m, det, piv.data(), tol, status); }
};

// Entries in [-1, 1) from the 53 high bits of a fixed-seed generator, so that
// the systems are the same on every platform and build.
struct Uniform {
    std::mt19937_64 engine{20240611u};
    double operator()()
    {
        const double unit = static_cast<double>(engine() >> 11) * 0x1p-53;
        return 2.0 * unit - 1.0;
    }
};

// A dense n x n system with m right-hand sides, packed without spare rows.
Call randomSystem(int n, int m, Uniform& uniform)
{
    Call call;
    call.n = n;
    call.lda = n;
    call.ldb = n;
    call.m = m;
    call.a.resize(static_cast<std::size_t>(n) * n);
    call.b.resize(static_cast<std::size_t>(n) * m);
    call.piv.assign(static_cast<std::size_t>(n), kPivSentinel);
    for (double& x : call.a) {
        x = uniform();
    }
    for (double& x : call.b) {
        x = uniform();
    }
    return call;
}

// The rows (2, 1) and (4, 3) with right-hand side (1, 1).
Call workedExample()
{
    Call call;
    call.a = {2.0, 4.0, 1.0, 3.0};
    call.b = {1.0, 1.0};
    call.piv = {kPivSentinel, kPivSentinel};
    call.det = 1.0;
    call.tol = 0.5;
    return call;
}

TEST(LeqludTest, WorkedExampleToTheBit)
{
    Call call = workedExample();
    call.run();
    EXPECT_EQ(call.status, 0);
    EXPECT_EQ(bits(call.a), bits({4.0, -0.5, 3.0, -0.5}));
    EXPECT_EQ(call.piv, (std::vector<int>{2, 2}));
    EXPECT_EQ(bits(call.det), bits(2.0));
    EXPECT_EQ(bits(call.b), bits({1.0, -1.0}));
}

// Small systems whose last bits show how the sums are grouped and whether the
// divisions are true ones. e is half an ulp of 1, so 1 + e rounds back to 1
// while e + e does not vanish against 1.
TEST(LeqludTest, SumsAndDivisionsKeepTheirOrder)
{
    const double e = 0x1p-53;

    // Rows (1, 0, 0, 1), (-0, 1, 0, e), (-1, -1, 1, -0.5 + 2e),
    // (-1, -1, -1, -1): no exchanges, reversed multipliers of 1 in rows 3 and
    // 4. U(3, 4) = (-0.5 + 2e) + (1 + e) = 0.5 + 2e and U(4, 4) =
    // -1 + ((1 + e) + U(3, 4)) = 0.5 + 2e; adding term by term into the entry
    // gives 0.5 + 3e for both, summing in descending k 0.5 + 4e for U(4, 4).
    // Column 1 takes no update, so its -0 comes back as -0 / -1 = +0. B is
    // column 4 of A, so the solution is exactly the fourth unit vector.
    {
        const double u34 = 0.5 + 2.0 * e;
        Call call;
        call.n = call.lda = call.ldb = 4;
        call.m = 1;
        call.a = {1.0, -0.0, -1.0, -1.0, 0.0, 1.0, -1.0, -1.0,
                  0.0, 0.0, 1.0, -1.0, 1.0, e, -0.5 + 2.0 * e, -1.0};
        call.b = {1.0, e, -0.5 + 2.0 * e, -1.0};
        call.piv.assign(4, kPivSentinel);
        call.tol = 0.25;
        call.run();
        EXPECT_EQ(call.status, 0);
        EXPECT_EQ(bits(call.a), bits({1.0, 0.0, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0,
                                      0.0, 0.0, 1.0, 1.0, 1.0, e, u34, u34}));
        EXPECT_EQ(call.piv, (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(bits(call.det), bits(u34));
        EXPECT_EQ(bits(call.b), bits({0.0, 0.0, 0.0, 1.0}));
    }

    // Upper triangular with row 1 all ones and B = (2, 1, e, e): the back
    // substitution sum for row 1 taken in ascending k is (1 + e) + e = 1, so
    // x1 = 1; in descending k, or subtracted term by term, x1 = 1 - 2e.
    {
        Call call;
        call.n = call.lda = call.ldb = 4;
        call.m = 1;
        call.a = {1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0,
                  1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 1.0};
        call.b = {2.0, 1.0, e, e};
        call.piv.assign(4, kPivSentinel);
        call.run();
        EXPECT_EQ(call.status, 0);
        EXPECT_EQ(bits(call.b), bits({1.0, 1.0, e, e}));
    }

    // Rows (10, 1), (3, 1) with B = (1, 0): the multiplier and the solution
    // are quotients by 10 and by U(2, 2), which a reciprocal would change.
    {
        Call call;
        call.a = {10.0, 3.0, 1.0, 1.0};
        call.b = {1.0, 0.0};
        call.piv.assign(2, kPivSentinel);
        call.run();
        const double multiplier = 3.0 / -10.0;
        const double u22 = 1.0 + multiplier;
        const double x2 = multiplier / u22;
        const double x1 = (1.0 - x2) / 10.0;
        ASSERT_NE(bits(multiplier), bits(3.0 * (1.0 / -10.0)));
        ASSERT_NE(bits(x1), bits((1.0 - x2) * (1.0 / 10.0)));
        EXPECT_EQ(call.status, 0);
        EXPECT_EQ(bits(call.a), bits({10.0, multiplier, 1.0, u22}));
        EXPECT_EQ(bits(call.b), bits({x1, x2}));
    }
}

TEST(LeqludTest, InvalidArgumentsAreRefusedUntouched)
{
    struct Case {
        const char* what;
        int n, lda, ldb, m;
        double tol;
    };
    const Case cases[] = {
        {"order 1", 1, 3, 3, 1, 0.5},
        {"order 0", 0, 3, 3, 1, 0.5},
        {"lda below n", 3, 2, 3, 1, 0.5},
        {"ldb below n", 3, 3, 2, 1, 0.5},
        {"ldb below n, decomposition only", 3, 3, 2, 0, 0.5},
        {"negative m", 3, 3, 3, -1, 0.5},
        {"zero tolerance", 3, 3, 3, 1, 0.0},
        {"negative zero tolerance", 3, 3, 3, 1, -0.0},
        {"negative tolerance", 3, 3, 3, 1, -1.0e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call;
        call.n = c.n;
        call.lda = c.lda;
        call.ldb = c.ldb;
        call.m = c.m;
        call.tol = c.tol;
        call.a = {4.0, 1.0, 2.0, 1.0, 5.0, 1.0, 2.0, 1.0, 6.0};
        call.b = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0};
        call.piv = {kPivSentinel, kPivSentinel, kPivSentinel};
        call.det = 7.5; // would become 1.0 if the determinant were started
        const Call before = call;
        call.run();
        EXPECT_EQ(call.status, kLeqludInvalidArguments);
        EXPECT_EQ(bits(call.a), bits(before.a));
        EXPECT_EQ(bits(call.b), bits(before.b));
        EXPECT_EQ(call.piv, before.piv);
        EXPECT_EQ(bits(call.det), bits(7.5));
    }
}

// The pivot choice and the stops. Every case asks for the determinant with a
// value other than 1.0 on entry, so det must come back as det(A) or, on a
// stop, the signed product of the pivots accepted so far. On a stop at step j
// B, piv(j .. n) and columns j + 1 .. n of A must be as on entry.
TEST(LeqludTest, PivotChoiceAndStops)
{
    struct Case {
        const char* what;
        int n;
        std::vector<double> a;       // column-major n x n
        double tol;
        int status;
        std::vector<int> pivSet;     // piv(1 .. status - 1), or all n on success
        double det;
        std::vector<double> factors; // A on return, bit for bit; empty: not checked
    };
    const double nan = kNaN;
    const std::vector<Case> cases = {
        {"equal magnitudes keep the lower row: rows (1, 2), (-1, 3)", 2,
         {1.0, -1.0, 2.0, 3.0}, 0.5, 0, {1, 2}, 5.0, {1.0, 1.0, 2.0, 5.0}},
        {"a pivot equal to tol is accepted", 2,
         {2.0, 4.0, 1.0, 3.0}, 0.5, 0, {2, 2}, 2.0, {4.0, -0.5, 3.0, -0.5}},
        {"a pivot just below tol stops step 2", 2,
         {2.0, 4.0, 1.0, 3.0}, std::nextafter(0.5, 1.0), 2, {2}, -4.0, {4.0, -0.5, 3.0, -0.5}},
        {"a pivot just below tol stops step 1", 2,
         {2.0, 4.0, 1.0, 3.0}, std::nextafter(4.0, kInf), 1, {}, 1.0, {2.0, 4.0, 1.0, 3.0}},
        {"a trailing NaN candidate stops the step", 3,
         {4.0, 0.0, 0.0, 0.0, 1.0, nan, 0.0, 0.0, 1.0}, 0.5, 2, {1}, 4.0, {}},
        // Column 1 is (0.5, NaN, 0.25): the NaN displaces 0.5 and 0.25 displaces
        // the NaN, so row 3 is the pivot row; column 2 then fails on (NaN, 0).
        {"a candidate after a NaN displaces it", 3,
         {0.5, nan, 0.25, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}, 0.125, 2, {3}, -0.25, {}},
        // The leading 2 x 2 is the worked example; the rest is zero.
        {"last two rows and columns zero stop at step n - 1", 4,
         {2.0, 4.0, 0.0, 0.0, 1.0, 3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         1.0e-12, 3, {2, 2}, 2.0,
         {4.0, -0.5, -0.0, -0.0, 3.0, -0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call;
        call.n = c.n;
        call.lda = c.n;
        call.ldb = c.n;
        call.m = 2;
        call.a = c.a;
        call.b.resize(static_cast<std::size_t>(2 * c.n));
        for (std::size_t k = 0; k < call.b.size(); ++k) {
            call.b[k] = 1.0 + static_cast<double>(k);
        }
        call.piv.assign(static_cast<std::size_t>(c.n), kPivSentinel);
        call.det = 3.0;
        call.tol = c.tol;
        const Call before = call;
        call.run();

        EXPECT_EQ(call.status, c.status);
        EXPECT_EQ(bits(call.det), bits(c.det));
        std::vector<int> expectedPiv = c.pivSet;
        expectedPiv.resize(static_cast<std::size_t>(c.n), kPivSentinel);
        EXPECT_EQ(call.piv, expectedPiv);
        if (!c.factors.empty()) {
            EXPECT_EQ(bits(call.a), bits(c.factors));
        }
        if (c.status != 0) {
            EXPECT_EQ(bits(call.b), bits(before.b));
            for (int col = c.status + 1; col <= c.n; ++col) {
                for (int row = 1; row <= c.n; ++row) {
                    EXPECT_EQ(bits(at(call.a.data(), c.n, row, col)),
                              bits(at(before.a.data(), c.n, row, col)))
                        << "A(" << row << ", " << col << ")";
                }
            }
        }
    }
}

// Whether the determinant is wanted changes nothing else, and a wanted one is
// det(A) whatever non-zero value came in.
TEST(LeqludTest, DeterminantArgumentOnlySelects)
{
    Uniform uniform;
    const Call system = randomSystem(7, 3, uniform);
    Call reference = system;
    reference.det = 1.0;
    reference.run();
    ASSERT_EQ(reference.status, 0);
    ASSERT_NE(reference.det, 0.0);

    for (double entry : {0.0, -0.0, 1.0, -2.5, 1.0e300, kInf, kNaN}) {
        SCOPED_TRACE(entry);
        Call call = system;
        call.det = entry;
        call.run();
        EXPECT_EQ(call.status, 0);
        EXPECT_EQ(bits(call.a), bits(reference.a));
        EXPECT_EQ(bits(call.b), bits(reference.b));
        EXPECT_EQ(call.piv, reference.piv);
        if (entry == 0.0) {
            // Only multiplied and negated, so a zero of either sign.
            EXPECT_EQ(call.det, 0.0);
        } else {
            EXPECT_EQ(bits(call.det), bits(reference.det));
        }
    }
}

// Factors kept from a decomposition-only call solve the same right-hand sides
// as one full call, to the bit.
TEST(LeqludTest, DecomposeThenSolveOnlyMatchesOneCall)
{
    Uniform uniform;
    const Call system = randomSystem(9, 4, uniform);
    Call single = system;
    single.run();
    ASSERT_EQ(single.status, 0);

    Call split = system;
    split.m = 0;
    split.run();
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(bits(split.b), bits(system.b));
    EXPECT_EQ(bits(split.a), bits(single.a));
    EXPECT_EQ(split.piv, single.piv);
    EXPECT_EQ(bits(split.det), bits(single.det));

    const std::vector<double> factors = split.a;
    const std::vector<int> piv = split.piv;
    split.m = system.m;
    split.status = -5;
    split.det = 6.0;
    split.run();
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(bits(split.det), bits(1.0));
    EXPECT_EQ(bits(split.b), bits(single.b));
    EXPECT_EQ(bits(split.a), bits(factors));
    EXPECT_EQ(split.piv, piv);

    // A solve-only call without right-hand sides does nothing but succeed.
    const std::vector<double> solutions = split.b;
    for (double entry : {6.0, 0.0}) {
        split.m = 0;
        split.status = 7;
        split.det = entry;
        split.run();
        EXPECT_EQ(split.status, 0);
        EXPECT_EQ(bits(split.det), bits(entry == 0.0 ? 0.0 : 1.0));
        EXPECT_EQ(bits(split.a), bits(factors));
        EXPECT_EQ(bits(split.b), bits(solutions));
        EXPECT_EQ(split.piv, piv);
    }
}

// Spare rows of A and B and spare columns of B keep their bytes, and the
// results inside are those of the packed layout.
TEST(LeqludTest, SpareRowsAndColumnsAreNotTouched)
{
    const int n = 5, lda = 8, ldb = 7, m = 2, columnsHeld = 4;
    Uniform uniform;
    const Call fresh = randomSystem(n, m, uniform);
    Call packed = fresh;
    packed.run();
    ASSERT_EQ(packed.status, 0);

    Call call;
    call.n = n;
    call.lda = lda;
    call.ldb = ldb;
    call.m = m;
    call.a.assign(static_cast<std::size_t>(lda) * n, kSentinel);
    call.b.assign(static_cast<std::size_t>(ldb) * columnsHeld, kSentinel);
    call.piv.assign(static_cast<std::size_t>(n + 2), kPivSentinel);
    for (int col = 1; col <= n; ++col) {
        for (int row = 1; row <= n; ++row) {
            at(call.a.data(), lda, row, col) = at(fresh.a.data(), n, row, col);
        }
    }
    for (int col = 1; col <= m; ++col) {
        for (int row = 1; row <= n; ++row) {
            at(call.b.data(), ldb, row, col) = at(fresh.b.data(), n, row, col);
        }
    }
    call.run();
    ASSERT_EQ(call.status, 0);

    for (int col = 1; col <= n; ++col) {
        for (int row = 1; row <= lda; ++row) {
            const double expected =
                row <= n ? at(packed.a.data(), n, row, col) : kSentinel;
            EXPECT_EQ(bits(at(call.a.data(), lda, row, col)), bits(expected))
                << "A(" << row << ", " << col << ")";
        }
    }
    for (int col = 1; col <= columnsHeld; ++col) {
        for (int row = 1; row <= ldb; ++row) {
            const double expected =
                row <= n && col <= m ? at(packed.b.data(), n, row, col) : kSentinel;
            EXPECT_EQ(bits(at(call.b.data(), ldb, row, col)), bits(expected))
                << "B(" << row << ", " << col << ")";
        }
    }
    std::vector<int> expectedPiv = packed.piv;
    expectedPiv.resize(static_cast<std::size_t>(n + 2), kPivSentinel);
    EXPECT_EQ(call.piv, expectedPiv);
}

// gamma(k) = k u / (1 - k u), u the unit roundoff of double.
double gamma(int k)
{
    const double u = std::numeric_limits<double>::epsilon() / 2.0;
    const double ku = static_cast<double>(k) * u;
    return ku / (1.0 - ku);
}

// Random dense systems of every order from 2 to 50 (no dominance, so rows are
// exchanged) against the rounding-error bounds of Gaussian elimination with
// partial pivoting (Higham, Accuracy and Stability of Numerical Algorithms,
// Theorems 9.3 and 9.4). With P the recorded exchanges and L, U as stored:
//   factors:   |PA - LU|  <= gamma(n)  |L||U|
//   solutions: |PB - PAX| <= gamma(3n) |L||U||X|
// This check forms LU and PAX in double itself, which adds gamma(n) |L||U| to
// the first and gamma(n + 1) (|PB| + |PA||X|) to the second; the indices one
// above those cover the rounding of the bounds' own sums.
TEST(LeqludTest, RandomSystemsMeetTheRoundingBounds)
{
    Uniform uniform;
    const int m = 3;
    for (int n = 2; n <= 50; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Call system = randomSystem(n, m, uniform);
        Call call = system;
        call.run();
        ASSERT_EQ(call.status, 0);

        const auto cell = [n](int row, int col) {
            return static_cast<std::size_t>(col - 1) * n + (row - 1);
        };
        // The exchanges applied to A and B as they came in.
        std::vector<double> pa = system.a;
        std::vector<double> pb = system.b;
        for (int j = 1; j <= n; ++j) {
            const int p = call.piv[j - 1];
            ASSERT_GE(p, j);
            ASSERT_LE(p, n);
            for (int col = 1; col <= n; ++col) {
                std::swap(pa[cell(j, col)], pa[cell(p, col)]);
            }
            for (int col = 1; col <= m; ++col) {
                std::swap(pb[cell(j, col)], pb[cell(p, col)]);
            }
        }
        // L is unit lower triangular, stored below the diagonal with its sign
        // reversed; partial pivoting keeps every multiplier within 1.
        const auto lower = [&](int row, int k) {
            if (k == row) {
                return 1.0;
            }
            return k < row ? -call.a[cell(row, k)] : 0.0;
        };
        const auto upper = [&](int k, int col) { return k <= col ? call.a[cell(k, col)] : 0.0; };
        std::vector<double> luAbs(static_cast<std::size_t>(n) * n);
        for (int row = 1; row <= n; ++row) {
            for (int col = 1; col <= n; ++col) {
                if (row > col) {
                    EXPECT_LE(std::fabs(lower(row, col)), 1.0);
                }
                double lu = 0.0, bound = 0.0;
                for (int k = 1; k <= n; ++k) {
                    lu += lower(row, k) * upper(k, col);
                    bound += std::fabs(lower(row, k)) * std::fabs(upper(k, col));
                }
                luAbs[cell(row, col)] = bound;
                EXPECT_LE(std::fabs(pa[cell(row, col)] - lu), gamma(2 * n + 1) * bound)
                    << "LU(" << row << ", " << col << ")";
            }
        }
        for (int c = 1; c <= m; ++c) {
            for (int row = 1; row <= n; ++row) {
                double residual = pb[cell(row, c)];
                double backward = 0.0;
                double forming = std::fabs(pb[cell(row, c)]);
                for (int k = 1; k <= n; ++k) {
                    const double x = call.b[cell(k, c)];
                    residual -= pa[cell(row, k)] * x;
                    backward += luAbs[cell(row, k)] * std::fabs(x);
                    forming += std::fabs(pa[cell(row, k)]) * std::fabs(x);
                }
                const double limit = gamma(3 * n + 1) * backward + gamma(n + 2) * forming;
                EXPECT_LE(std::fabs(residual), limit) << "row " << row << ", column " << c;
            }
        }
    }
}

} // namespace
} // namespace beam
