#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/dense_matrix.hpp"
#include "solve/eigrg.hpp"

namespace beam {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A NaN with a payload of its own: an untouched cell keeps exactly these bits.
const double kSentinel = std::bit_cast<double>(std::uint64_t{0x7ff4'0000'dead'beefu});
// Cells kept before and after every array the routine is given.
constexpr int kGuard = 8;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

bool untouched(double v) { return bits(v) == bits(kSentinel); }

// A caller's array with guard cells on both sides, all set to the sentinel.
struct Guarded {
    std::vector<double> cells;
    explicit Guarded(int size) : cells(size + 2 * kGuard, kSentinel) {}
    double* data() { return cells.data() + kGuard; }
    double& operator[](int i) { return data()[i]; }
    bool guardsUntouched() const
    {
        for (int i = 0; i < kGuard; ++i) {
            if (!untouched(cells[i]) || !untouched(cells[cells.size() - 1 - i])) {
                return false;
            }
        }
        return true;
    }
};

// One call: the matrix given column by column (n x n, no spare rows), copied
// into storage with leading dimension lda; the outputs start as sentinels.
struct Call {
    int n;
    int lda;
    Guarded a;
    Guarded re;
    Guarded im;
    Guarded v;
    Guarded work;
    int code = -1;

    // capacity: the order the arrays are sized for, when above the order
    Call(const std::vector<double>& matrix, int order, int leading, int capacity = 1)
        : n(order), lda(leading), a(leading * std::max(capacity, order)), re(std::max(capacity, order)),
          im(std::max(capacity, order)), v(leading * std::max(capacity, order)),
          work(std::max(capacity, order))
    {
        for (int j = 1; j <= order; ++j) {
            for (int i = 1; i <= order; ++i) {
                at(a.data(), lda, i, j) = matrix[(j - 1) * order + (i - 1)];
            }
        }
    }

    void run(int balance)
    {
        eigrg(a.data(), lda, n, balance, re.data(), im.data(), v.data(), work.data(), code);
    }

    std::complex<double> lambda(int j) { return {re[j - 1], im[j - 1]}; }

    // The eigenvector of the eigenvalue at position j as complex entries:
    // real vector, or re + i im of a pair (both from the pair's first column).
    std::vector<std::complex<double>> vector(int j)
    {
        std::vector<std::complex<double>> x(n);
        for (int i = 1; i <= n; ++i) {
            const double vr = at(v.data(), lda, i, j);
            if (im[j - 1] > 0.0) {
                x[i - 1] = {vr, at(v.data(), lda, i, j + 1)};
            } else if (im[j - 1] < 0.0) {
                // the conjugate of the pair's vector belongs to the conjugate eigenvalue
                x[i - 1] = {at(v.data(), lda, i, j - 1), -vr};
            } else {
                x[i - 1] = vr;
            }
        }
        return x;
    }
};

std::vector<double> columns(std::initializer_list<std::initializer_list<double>> rows)
{
    const int n = static_cast<int>(rows.size());
    std::vector<double> a(n * n);
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (double x : row) {
            a[j * n + i] = x;
            ++j;
        }
        ++i;
    }
    return a;
}

double frobenius(const std::vector<double>& a)
{
    double s = 0.0;
    for (double x : a) {
        s += x * x;
    }
    return std::sqrt(s);
}

// |A x - lambda x|_2 for the eigenpair at position j of a finished call.
double residual(const std::vector<double>& a, int n, Call& call, int j)
{
    const std::vector<std::complex<double>> x = call.vector(j);
    const std::complex<double> lambda = call.lambda(j);
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        std::complex<double> ax = 0.0;
        for (int k = 0; k < n; ++k) {
            ax += a[k * n + i] * x[k];
        }
        s += std::norm(ax - lambda * x[i]);
    }
    return std::sqrt(s);
}

// Every eigenpair of a normal end has the structure of the contract (pairs
// conjugate, positive imaginary part first), unit norm and a small residual.
// The reduction and the QR sweeps are backward stable, so A v - lambda v is a
// rounding-size perturbation of A applied to a unit vector: bounded by
// c n eps |A|_F. c = 10 is about ten times the worst ratio seen over these
// tests; a wrong sign, column or pairing gives a residual of order |A|.
void expectEigenpairs(const std::vector<double>& a, int n, Call& call)
{
    ASSERT_EQ(call.code, 0);
    const double bound = 10.0 * n * kEps * std::max(frobenius(a), 1.0);
    for (int j = 1; j <= n; ++j) {
        SCOPED_TRACE("position " + std::to_string(j));
        if (call.im[j - 1] > 0.0) {
            ASSERT_LT(j, n);
            EXPECT_EQ(bits(call.re[j - 1]), bits(call.re[j]));
            EXPECT_EQ(bits(call.im[j - 1]), bits(-call.im[j]));
        }
        if (call.im[j - 1] < 0.0) {
            ASSERT_GT(j, 1);
            EXPECT_GT(call.im[j - 2], 0.0);
        }
        // squared norm of the column, or of the pair's two columns together,
        // summed once per pair: rounding of the sum and of the scaling, n + 4 eps
        if (call.im[j - 1] >= 0.0) {
            double s = 0.0;
            for (int i = 1; i <= n; ++i) {
                s += std::norm(call.vector(j)[i - 1]);
            }
            EXPECT_NEAR(s, 1.0, (n + 4) * kEps);
        }
        EXPECT_LE(residual(a, n, call, j), bound);
    }
}

// Eigenvalues as a multiset, ordered by real then imaginary part.
std::vector<std::complex<double>> sortedSpectrum(Call& call)
{
    std::vector<std::complex<double>> s;
    for (int j = 1; j <= call.n; ++j) {
        s.push_back(call.lambda(j));
    }
    std::sort(s.begin(), s.end(), [](auto x, auto y) {
        return x.real() != y.real() ? x.real() < y.real() : x.imag() < y.imag();
    });
    return s;
}

// Entries in [-1, 1) from the 53 high bits of a fixed-seed generator, the same
// on every platform and build.
std::vector<double> randomMatrix(int n, std::uint64_t seed)
{
    std::mt19937_64 engine{seed};
    std::vector<double> a(n * n);
    for (double& x : a) {
        x = 2.0 * (static_cast<double>(engine() >> 11) * 0x1p-53) - 1.0;
    }
    return a;
}

TEST(EigrgSpectrum, KnownEigenvaluesStandAtTheirPositions)
{
    const double h = std::sqrt(3.0) / 2.0;
    struct Case {
        std::string name;
        std::vector<double> a;
        std::vector<std::complex<double>> expected;  // per position; or sorted when !byPosition
        bool byPosition;                              // exact, bit for bit, at each position
        double condition = 1.0;                       // bound on the eigenvalue condition numbers
    };
    const std::vector<Case> cases = {
        // Nothing to reduce and every subdiagonal zero: each diagonal element
        // splits off where it stands, unchanged.
        {"upper triangular",
         columns({{4.0, 1.0, -2.0, 3.0},
                  {0.0, -1.5, 7.0, 1.0},
                  {0.0, 0.0, 2.5, -4.0},
                  {0.0, 0.0, 0.0, 0.25}}),
         {4.0, -1.5, 2.5, 0.25}, true},
        {"diagonal", columns({{3.0, 0.0, 0.0}, {0.0, -7.0, 0.0}, {0.0, 0.0, 0.5}}), {3.0, -7.0, 0.5}, true},
        // zero subdiagonals between zero diagonal elements still split (0 <= 0)
        {"nilpotent", columns({{0.0, 1.0}, {0.0, 0.0}}), {0.0, 0.0}, true},
        {"strictly upper triangular", columns({{0.0, 1.0, 2.0}, {0.0, 0.0, 3.0}, {0.0, 0.0, 0.0}}),
         {0.0, 0.0, 0.0}, true},
        // nothing to substitute back: the vectors are the unit columns
        {"zero", columns({{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}), {0.0, 0.0, 0.0}, true},
        // rotation by 90 degrees: the pair +i, -i in that order
        {"rotation block", columns({{0.0, -1.0}, {1.0, 0.0}}), {{0.0, 1.0}, {0.0, -1.0}}, true},
        {"rotation block scaled", columns({{1.0, -2.0}, {2.0, 1.0}}), {{1.0, 2.0}, {1.0, -2.0}}, true},
        // defective: one eigenvector for the double eigenvalue
        {"Jordan block", columns({{2.0, 1.0}, {0.0, 2.0}}), {2.0, 2.0}, true},
        // defective and not triangular: p = -1, p^2 + w = 0 exactly
        {"Jordan block, similar", columns({{1.0, 1.0}, {-1.0, 3.0}}), {2.0, 2.0}, true},
        // companion of x^3 - 1: the cyclic shift, on which the plain double
        // shift stalls until the exceptional shifts break the symmetry
        {"companion x^3 - 1", columns({{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}),
         {{-0.5, -h}, {-0.5, h}, {1.0, 0.0}}, false},
        // the same plus 5 I stalls the same way; the exceptional shift takes
        // 5 out of the diagonal, which the pair must get back when it splits
        {"cyclic shift + 5 I", columns({{5.0, 0.0, 1.0}, {1.0, 5.0, 0.0}, {0.0, 1.0, 5.0}}),
         {{4.5, -h}, {4.5, h}, {6.0, 0.0}}, false},
        // companion of (x - 2)(x^2 + 1) = x^3 - 2x^2 + x - 2
        {"companion (x - 2)(x^2 + 1)", columns({{2.0, -1.0, 2.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}),
         {{0.0, -1.0}, {0.0, 1.0}, {2.0, 0.0}}, false, 1.5},
        // companion of (x - 1)(x - 2)(x - 3)(x - 4) = x^4 - 10x^3 + 35x^2 - 50x + 24
        {"companion (x - 1) ... (x - 4)",
         columns({{10.0, -35.0, 50.0, -24.0},
                  {1.0, 0.0, 0.0, 0.0},
                  {0.0, 1.0, 0.0, 0.0},
                  {0.0, 0.0, 1.0, 0.0}}),
         {1.0, 2.0, 3.0, 4.0}, false, 260.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.expected.size());
        Call call(c.a, n, n);
        call.run(1);
        ASSERT_EQ(call.code, 0);
        if (c.byPosition) {
            for (int j = 1; j <= n; ++j) {
                EXPECT_EQ(bits(call.re[j - 1]), bits(c.expected[j - 1].real())) << j;
                EXPECT_EQ(bits(call.im[j - 1]), bits(c.expected[j - 1].imag())) << j;
            }
        } else {
            // A simple eigenvalue moves by at most its condition number
            // |x| |y| / |y' x| (x, y its right and left vectors) times the
            // backward error, 10 n eps |A|_F as for the residuals. The bounds in
            // the table are the largest condition number of each matrix, rounded up.
            const std::vector<std::complex<double>> got = sortedSpectrum(call);
            const double bound = 10.0 * c.condition * n * kEps * frobenius(c.a);
            for (int j = 0; j < n; ++j) {
                EXPECT_LE(std::abs(got[j] - c.expected[j]), bound) << j;
            }
        }
        // A defective eigenvalue's vectors still satisfy A v = lambda v to
        // rounding: both columns are (nearly) the one eigenvector.
        expectEigenpairs(c.a, n, call);
    }
}

TEST(EigrgSpectrum, TwoByTwoPutsTheLargerFirstWhenTheUpperDiagonalIsNotSmaller)
{
    struct Case {
        double a11, a12, a21, a22;
        bool largerFirst;
    };
    const Case cases[] = {
        {3.0, 1.0, 1.0, 2.0, true},     // y > x
        {2.0, 1.0, 1.0, 3.0, false},    // y < x
        {2.0, 1.0, 1.0, 2.0, true},     // y = x: plus when p = 0
        {-0.0, 1.0, 1.0, 0.0, true},    // a(1, 1) = -0: p is a zero, still plus
        {5.0, -2.0, -3.0, 1.0, true},   // off-diagonal product positive, y > x
        {1.0, -2.0, -3.0, 5.0, false},  // the same, mirrored
        {-1.0, 4.0, 0.5, -6.0, true},   // both negative, y > x
        {-6.0, 4.0, 0.5, -1.0, false},  // both negative, y < x
        {1.0, 1e-3, 2e-3, 1.0 + 0x1p-40, false},  // nearly equal diagonal, y < x
        {1.0 + 0x1p-40, 1e-3, 2e-3, 1.0, true},   // nearly equal diagonal, y > x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a11 << " " << c.a12 << " " << c.a21 << " " << c.a22);
        const std::vector<double> a = {c.a11, c.a21, c.a12, c.a22};
        Call call(a, 2, 2);
        call.run(1);
        ASSERT_EQ(call.code, 0);
        ASSERT_EQ(call.im[0], 0.0);
        ASSERT_EQ(call.im[1], 0.0);
        if (c.largerFirst) {
            EXPECT_GT(call.re[0], call.re[1]);
        } else {
            EXPECT_LT(call.re[0], call.re[1]);
        }
        // The roots trace/2 +- sqrt(((a11 - a22)/2)^2 + a12 a21), free of
        // cancellation under the root; both sides round within a few eps of
        // eigenvalues below 8 in magnitude.
        const double trace = c.a11 + c.a22;
        const double half = (c.a11 - c.a22) / 2.0;
        const double root = std::sqrt(half * half + c.a12 * c.a21);
        const double larger = trace / 2.0 + root;
        const double smaller = trace / 2.0 - root;
        EXPECT_NEAR(std::max(call.re[0], call.re[1]), larger, 16.0 * kEps * 8.0);
        EXPECT_NEAR(std::min(call.re[0], call.re[1]), smaller, 16.0 * kEps * 8.0);
        expectEigenpairs(a, 2, call);
    }
}

TEST(EigrgSpectrum, SubdiagonalCountsAsZeroAtThePublishedConstantNotAtMachineEpsilon)
{
    // [[1, 1000], [d, 2]]: a subdiagonal d at most 2.22e-16 (|1| + |2|) splits
    // the two diagonal elements off as they stand; above it the 2 x 2 rule
    // gives 1 - w and 2 + w, w = 1000 d of order 1e-12. The middle case lies
    // between 2.22e-16 and DBL_EPSILON (2.220446e-16) times 3: a routine that
    // took DBL_EPSILON for the constant would split it off.
    struct Case {
        const char* name;
        double d;
        bool splits;
    };
    const Case cases[] = {
        {"below 2.22e-16 x 3", 6.659e-16, true},
        {"between 2.22e-16 x 3 and DBL_EPSILON x 3", 6.6605e-16, false},
        {"above DBL_EPSILON x 3", 6.662e-16, false},
    };
    static_assert(6.6605e-16 > 2.22e-16 * 3.0 && 6.6605e-16 < kEps * 3.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> a = columns({{1.0, 1000.0}, {c.d, 2.0}});
        Call call(a, 2, 2);
        call.run(1);
        ASSERT_EQ(call.code, 0);
        EXPECT_EQ(bits(call.im[0]), bits(0.0));
        EXPECT_EQ(bits(call.im[1]), bits(0.0));
        if (c.splits) {
            EXPECT_EQ(bits(call.re[0]), bits(1.0));
            EXPECT_EQ(bits(call.re[1]), bits(2.0));
        } else {
            // 1 - w and 2 + w to the rounding of the 2 x 2 rule, a few eps
            const double w = 1000.0 * c.d;
            EXPECT_NEAR(call.re[0], 1.0 - w, 4.0 * kEps);
            EXPECT_NEAR(call.re[1], 2.0 + w, 8.0 * kEps);
        }
        expectEigenpairs(a, 2, call);
    }
}

TEST(EigrgSpectrum, RandomNonsymmetricMatricesGiveEigenpairs)
{
    for (const int n : {5, 16, 50}) {
        SCOPED_TRACE("order " + std::to_string(n));
        const std::vector<double> a = randomMatrix(n, 1000u + static_cast<std::uint64_t>(n));
        Call call(a, n, n);
        call.run(1);
        expectEigenpairs(a, n, call);

        // Residuals cannot see an eigenvalue lost or repeated; the power sums
        // can: sum lambda = trace A and sum lambda^2 = trace A^2, each to
        // n times the rounding of the eigenvalues (c n eps |A|_F, |lambda| <= |A|_F).
        double trace = 0.0;
        double traceOfSquare = 0.0;
        for (int i = 0; i < n; ++i) {
            trace += a[i * n + i];
            for (int k = 0; k < n; ++k) {
                traceOfSquare += a[k * n + i] * a[i * n + k];
            }
        }
        std::complex<double> sum = 0.0;
        std::complex<double> sumOfSquares = 0.0;
        int complexCount = 0;
        for (int j = 1; j <= n; ++j) {
            sum += call.lambda(j);
            sumOfSquares += call.lambda(j) * call.lambda(j);
            complexCount += call.im[j - 1] != 0.0 ? 1 : 0;
        }
        const double norm = frobenius(a);
        EXPECT_NEAR(sum.real(), trace, 10.0 * n * n * kEps * norm);
        EXPECT_NEAR(sumOfSquares.real(), traceOfSquare, 10.0 * n * n * kEps * norm * norm);
        EXPECT_EQ(sum.imag(), 0.0);  // the pairs cancel exactly
        if (n >= 16) {
            EXPECT_GT(complexCount, 0);  // the pair paths were taken
        }
    }
}

TEST(EigrgBalancing, BadlyScaledMatrixGivesTheSpectrumOfItsBalancedForm)
{
    // A = D B D^-1 with B symmetric (perfectly conditioned eigenvalues) and D
    // powers of 2 spread over 2^50: every a(i, j) = d_i b(i, j) / d_j is exact.
    const int n = 6;
    const double d[n] = {1.0, 0x1p20, 0x1p-20, 0x1p10, 0x1p-15, 0x1p30};
    std::vector<double> b = randomMatrix(n, 77u);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            b[j * n + i] = b[i * n + j];
        }
    }
    std::vector<double> a(b.size());
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            a[j * n + i] = d[i] * b[j * n + i] / d[j];
        }
    }

    Call reference(b, n, n);
    reference.run(1);
    ASSERT_EQ(reference.code, 0);
    const std::vector<std::complex<double>> expected = sortedSpectrum(reference);

    // B symmetric: the eigenvalues move by no more than the backward error,
    // 10 n eps |B|_F, once the scaling has been found.
    const double bound = 10.0 * n * kEps * frobenius(b);
    for (const int balance : {0, 2, -1}) {
        SCOPED_TRACE("balance " + std::to_string(balance));
        Call call(a, n, n);
        call.run(balance);
        ASSERT_EQ(call.code, 0);
        const std::vector<std::complex<double>> got = sortedSpectrum(call);
        for (int j = 0; j < n; ++j) {
            EXPECT_LE(std::abs(got[j] - expected[j]), bound) << j;
        }

        // A v = lambda v  <=>  B u = lambda u with u = D^-1 v: check u, scaled
        // to unit norm, against B; and v itself has unit norm.
        for (int j = 1; j <= n; ++j) {
            SCOPED_TRACE("position " + std::to_string(j));
            ASSERT_EQ(call.im[j - 1], 0.0);
            std::vector<double> u(n);
            double vv = 0.0;
            double uu = 0.0;
            for (int i = 1; i <= n; ++i) {
                const double vi = at(call.v.data(), n, i, j);
                vv += vi * vi;
                u[i - 1] = vi / d[i - 1];
                uu += u[i - 1] * u[i - 1];
            }
            EXPECT_NEAR(vv, 1.0, (n + 4) * kEps);
            double r = 0.0;
            for (int i = 0; i < n; ++i) {
                double bu = 0.0;
                for (int k = 0; k < n; ++k) {
                    bu += b[k * n + i] * u[k];
                }
                const double ri = bu - call.re[j - 1] * u[i];
                r += ri * ri;
            }
            EXPECT_LE(std::sqrt(r / uu), bound);
        }
    }

    // Without balancing the entries of order 2^50 swamp the eigenvalues of
    // order 1: the same bound fails, so the balanced results above are not
    // an accident of the matrix.
    Call unbalanced(a, n, n);
    unbalanced.run(1);
    ASSERT_EQ(unbalanced.code, 0);
    const std::vector<std::complex<double>> got = sortedSpectrum(unbalanced);
    double worst = 0.0;
    for (int j = 0; j < n; ++j) {
        worst = std::max(worst, std::abs(got[j] - expected[j]));
    }
    EXPECT_GT(worst, bound);
}

TEST(EigrgArguments, OrderOneReturnsTheElementItself)
{
    Call call({-3.25}, 1, 3);
    call.run(1);
    EXPECT_EQ(call.code, kEigrgOrderOne);
    EXPECT_EQ(bits(call.re[0]), bits(-3.25));
    EXPECT_EQ(bits(call.im[0]), bits(0.0));
    EXPECT_EQ(bits(call.v[0]), bits(1.0));
    // rows 2 and 3 of the vector column and the work vector stay as they were
    EXPECT_TRUE(untouched(call.v[1]));
    EXPECT_TRUE(untouched(call.v[2]));
    EXPECT_TRUE(untouched(call.work[0]));
    EXPECT_TRUE(call.v.guardsUntouched());
}

TEST(EigrgArguments, InvalidOrderOrLeadingDimensionTouchesNothing)
{
    struct Case {
        int n;
        int lda;
    };
    for (const Case c : {Case{0, 1}, Case{-1, 1}, Case{-5, 3}, Case{3, 2}, Case{2, 1}, Case{1, 0}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " lda " << c.lda);
        Call call({}, 0, 4, 4);  // storage for a 4 x 4 call, all sentinels
        call.n = c.n;
        call.lda = c.lda;
        call.run(0);
        EXPECT_EQ(call.code, kEigrgInvalidArguments);
        for (Guarded* g : {&call.a, &call.re, &call.im, &call.v, &call.work}) {
            for (double x : g->cells) {
                EXPECT_TRUE(untouched(x));
            }
        }
    }
}

TEST(EigrgArguments, SpareRowsOfTheLeadingDimensionAreNeitherReadNorWritten)
{
    const int n = 7;
    const std::vector<double> a = randomMatrix(n, 5u);
    for (const int balance : {1, 0}) {
        SCOPED_TRACE("balance " + std::to_string(balance));
        Call packed(a, n, n);
        packed.run(balance);
        ASSERT_EQ(packed.code, 0);

        // Spare rows full of NaN sentinels: reading one would spoil the results.
        const int lda = n + 3;
        Call spare(a, n, lda);
        spare.run(balance);
        ASSERT_EQ(spare.code, 0);
        for (int j = 1; j <= n; ++j) {
            EXPECT_EQ(bits(spare.re[j - 1]), bits(packed.re[j - 1]));
            EXPECT_EQ(bits(spare.im[j - 1]), bits(packed.im[j - 1]));
            for (int i = 1; i <= lda; ++i) {
                if (i <= n) {
                    EXPECT_EQ(bits(at(spare.v.data(), lda, i, j)), bits(at(packed.v.data(), n, i, j)));
                } else {
                    EXPECT_TRUE(untouched(at(spare.v.data(), lda, i, j)));
                    EXPECT_TRUE(untouched(at(spare.a.data(), lda, i, j)));
                }
            }
        }
        for (Guarded* g : {&spare.a, &spare.re, &spare.im, &spare.v, &spare.work}) {
            EXPECT_TRUE(g->guardsUntouched());
        }
        if (balance == 1) {
            for (int i = 0; i < n; ++i) {
                EXPECT_TRUE(untouched(spare.work[i]));  // no balancing, no factors
            }
        }
    }
}

TEST(EigrgFailure, NonFiniteInputReturnsAndStaysInsideItsArrays)
{
    const int n = 6;
    struct Case {
        std::string name;
        std::vector<double> a;
    };
    std::vector<double> allNaN(n * n, kNaN);
    std::vector<double> oneNaN = randomMatrix(n, 9u);
    oneNaN[2 * n + 3] = kNaN;
    std::vector<double> oneInf = randomMatrix(n, 9u);
    oneInf[4 * n + 1] = kInf;
    std::vector<double> huge = randomMatrix(n, 9u);
    huge[1 * n + 0] = std::numeric_limits<double>::max();
    const std::vector<Case> cases = {{"all NaN", allNaN}, {"one NaN", oneNaN}, {"one infinity", oneInf},
                                     {"largest double", huge}};
    for (const Case& c : cases) {
        for (const int balance : {1, 0}) {
            SCOPED_TRACE(c.name + ", balance " + std::to_string(balance));
            Call call(c.a, n, n + 2);
            call.run(balance);
            EXPECT_TRUE(call.code == 0 || call.code == kEigrgNoConvergence) << call.code;
            for (Guarded* g : {&call.a, &call.re, &call.im, &call.v, &call.work}) {
                EXPECT_TRUE(g->guardsUntouched());
            }
            for (int j = 1; j <= n; ++j) {
                for (int i = n + 1; i <= n + 2; ++i) {
                    EXPECT_TRUE(untouched(at(call.a.data(), n + 2, i, j)));
                    EXPECT_TRUE(untouched(at(call.v.data(), n + 2, i, j)));
                }
            }
        }
    }
}

TEST(EigrgFailure, NoConvergenceKeepsTheEigenvaluesAlreadySplitOff)
{
    // The bottom element splits off at once (zero subdiagonal). The NaN in
    // a(1, 1) makes the test on the zero at h(2, 1) fail, so rows 1 .. 3 stay
    // one block, and every QR step on it turns to NaN: no split after 100 n
    // iterations.
    const std::vector<double> a = columns({{kNaN, 0.0, 0.0, 0.0},
                                           {0.0, 1.0, 2.0, 0.0},
                                           {0.0, 3.0, 4.0, 0.0},
                                           {0.0, 0.0, 0.0, 5.0}});
    Call call(a, 4, 4);
    call.run(1);
    EXPECT_EQ(call.code, kEigrgNoConvergence);
    EXPECT_EQ(bits(call.re[3]), bits(5.0));
    EXPECT_EQ(bits(call.im[3]), bits(0.0));
    // stopped at once: no position of the failing block was written
    EXPECT_TRUE(untouched(call.re[0]));
    EXPECT_TRUE(untouched(call.re[1]));
    EXPECT_TRUE(untouched(call.re[2]));
}

} // namespace
} // namespace beam
