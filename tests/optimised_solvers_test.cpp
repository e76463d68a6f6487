// The tuned leqlud and eigrg against their plain loop forms: for every matrix
// below both must leave the same bytes in every argument they write, since the
// last bit of each frequency and shape is part of the result file.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/assembly.hpp"
#include "model/dense_matrix.hpp"
#include "solve/eigrg.hpp"
#include "solve/leqlud.hpp"
#include "tests/beam_matrices.hpp"
#include "tests/reference_solvers.hpp"

namespace beam {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Spare rows of a leading dimension and cells a routine must not write hold
// this NaN with a payload of its own, so any write shows in the bytes.
const double kSentinel = std::bit_cast<double>(std::uint64_t{0x7ff4'0000'dead'beefu});

// Byte equality of two arrays of doubles, naming the first cell that differs.
// One exception: which NaN comes out of an operation with two NaN operands
// depends on the order in which the compiler hands them to the adder (the
// plain loops themselves give other NaN bits at -O0 than at -O2), so any two
// NaNs match, unless either is the sentinel of an untouched cell. Every other
// value, signed zeros and infinities included, must match bit for bit.
::testing::AssertionResult sameBytes(const std::vector<double>& tuned, const std::vector<double>& reference,
                                     const char* what)
{
    const auto sentinel = std::bit_cast<std::uint64_t>(kSentinel);
    if (tuned.size() != reference.size()) return ::testing::AssertionFailure() << what << ": sizes differ";
    for (std::size_t i = 0; i < tuned.size(); ++i) {
        const auto t = std::bit_cast<std::uint64_t>(tuned[i]);
        const auto r = std::bit_cast<std::uint64_t>(reference[i]);
        const bool bothComputedNaN =
            std::isnan(tuned[i]) && std::isnan(reference[i]) && t != sentinel && r != sentinel;
        if (t != r && !bothComputedNaN) {
            return ::testing::AssertionFailure() << what << "[" << i << "]: tuned " << tuned[i] << " (0x"
                                                 << std::hex << t << "), reference " << reference[i]
                                                 << " (0x" << r << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Entries in [-1, 1) from the 53 high bits of a fixed-seed generator, the
// same on every platform and build.
class Uniform {
public:
    explicit Uniform(std::uint64_t seed) : engine_(seed) {}
    double operator()() { return 2.0 * (static_cast<double>(engine_() >> 11) * 0x1p-53) - 1.0; }
    int below(int bound) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(bound)); }

private:
    std::mt19937_64 engine_;
};

// An n x n matrix in ld x n storage, spare rows set to the sentinel.
std::vector<double> stored(int n, int ld, const std::vector<double>& columns)
{
    std::vector<double> a(static_cast<std::size_t>(ld) * n, kSentinel);
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) at(a.data(), ld, i, j) = columns[static_cast<std::size_t>(j - 1) * n + (i - 1)];
    }
    return a;
}

std::vector<double> randomColumns(int rows, int cols, Uniform& next)
{
    std::vector<double> v(static_cast<std::size_t>(rows) * cols);
    for (double& x : v) x = next();
    return v;
}

// Small integers: exact ties in the pivot search, exact zeros and singular
// steps, zero Householder columns.
std::vector<double> integerColumns(int rows, int cols, int spread, Uniform& next)
{
    std::vector<double> v(static_cast<std::size_t>(rows) * cols);
    for (double& x : v) x = static_cast<double>(next.below(2 * spread + 1) - spread);
    return v;
}

// The reduced matrices of a beam, lengths in millimetres as typed, built as
// the run builds them.
struct Beam {
    const char* name;
    double length;
    double width;
    Thicknesses thickness; // mm
};

const Beam kBeams[] = {
    {"uniform 1000 x 50 x 10", 1000.0, 50.0, {10, 10, 10, 10, 10, 10, 10, 10}},
    {"stepped 500 x 20, lowest mode not last", 500.0, 20.0, {9, 8, 7, 6, 5, 4, 3, 3}},
    {"stepped 1000 x 50", 1000.0, 50.0, {12, 11, 10, 9, 8, 7, 6, 5}},
    {"zero thickness of element 8", 1000.0, 50.0, {10, 10, 10, 10, 10, 10, 10, 0}},
    {"zero thickness of element 1", 800.0, 30.0, {0, 10, 10, 10, 10, 10, 10, 10}},
    {"negative length", -300.0, 25.0, {5, 5, 5, 5, 5, 5, 5, 5}},
    {"thin and short", 1.0e-3, 1.0e-3, {1e-3, 2e-3, 1e-3, 2e-3, 1e-3, 2e-3, 1e-3, 2e-3}},
};

testing::ReducedBeam beamMatrices(const Beam& beam)
{
    Thicknesses metres{};
    for (int j = 0; j < kElementCount; ++j) metres[j] = beam.thickness[j] / 1000.0;
    const double length = beam.length / 1000.0;
    const double width = beam.width / 1000.0;
    return testing::reducedBeam(length, width, metres);
}

std::vector<double> asVector(const ReducedMatrix& m) { return {m.begin(), m.end()}; }

// A beam of random dimensions within what the batch sees: length, width and
// eight thicknesses in millimetres, uniform, stepped or irregular.
Beam randomBeam(Uniform& next)
{
    const auto in = [&next](double low, double high) { return low + (high - low) * (next() + 1.0) / 2.0; };
    Beam beam{"random", in(200.0, 2000.0), in(10.0, 100.0), {}};
    const double h = in(2.0, 30.0);
    const int kind = next.below(3);
    for (int j = 0; j < kElementCount; ++j) {
        beam.thickness[j] = kind == 0 ? h : kind == 1 ? h * (1.0 - 0.08 * j) : in(1.0, 30.0);
    }
    return beam;
}

// ---------------------------------------------------------------- leqlud

struct LuCall {
    int n = 2;
    int lda = 2;
    int ldb = 2;
    int m = 0;
    std::vector<double> a;
    std::vector<double> b;
    std::vector<int> piv;
    double det = 1.0;
    double tol = 1.0e-12;
    int status = 0;
};

// Runs both routines on copies of `call` and compares every result; returns
// what the tuned routine left, for a following solve-only call.
LuCall expectSameLu(const LuCall& call)
{
    LuCall tuned = call;
    LuCall reference = call;
    leqlud(tuned.a.data(), tuned.lda, tuned.n, tuned.b.data(), tuned.ldb, tuned.m, tuned.det, tuned.piv.data(),
           tuned.tol, tuned.status);
    leqludReference(reference.a.data(), reference.lda, reference.n, reference.b.data(), reference.ldb,
                    reference.m, reference.det, reference.piv.data(), reference.tol, reference.status);
    EXPECT_EQ(tuned.status, reference.status);
    EXPECT_EQ(tuned.piv, reference.piv);
    EXPECT_TRUE(sameBytes({tuned.det}, {reference.det}, "determinant"));
    EXPECT_TRUE(sameBytes(tuned.a, reference.a, "factors"));
    EXPECT_TRUE(sameBytes(tuned.b, reference.b, "solutions"));
    return tuned;
}

LuCall luCall(int n, int lda, int ldb, int m, const std::vector<double>& a, const std::vector<double>& b)
{
    LuCall call;
    call.n = n;
    call.lda = lda;
    call.ldb = ldb;
    call.m = m;
    call.a = stored(n, lda, a);
    // B has one spare column beyond m, which neither routine may touch.
    call.b.assign(static_cast<std::size_t>(ldb) * (m + 1), kSentinel);
    for (int c = 1; c <= m; ++c) {
        for (int i = 1; i <= n; ++i) at(call.b.data(), ldb, i, c) = b[static_cast<std::size_t>(c - 1) * n + (i - 1)];
    }
    call.piv.assign(static_cast<std::size_t>(n), -777);
    return call;
}

TEST(OptimisedLeqlud, BeamMassMatrixAgainstItsStiffnessColumns)
{
    for (const Beam& beam : kBeams) {
        SCOPED_TRACE(beam.name);
        const testing::ReducedBeam matrices = beamMatrices(beam);
        const LuCall call = luCall(kReducedOrder, kReducedOrder, kReducedOrder, kReducedOrder,
                                   asVector(matrices.mass), asVector(matrices.stiffness));
        const LuCall factored = expectSameLu(call);
        if (factored.status != 0) continue; // stopped: no factors to reuse

        // The factors solve the stiffness columns again in a solve-only call.
        LuCall again = factored;
        again.b = call.b;
        again.status = 1;
        expectSameLu(again);
    }
}

TEST(OptimisedLeqlud, RandomSystemsOfEveryOrderAndShape)
{
    // Orders beyond 64 cross the row blocks the tuned routine works in.
    std::vector<int> orders;
    for (int n = 2; n <= 64; ++n) orders.push_back(n);
    for (int n : {65, 100, 127, 128, 129, 200, 257}) orders.push_back(n);

    Uniform next(20240611u);
    for (const int n : orders) {
        for (const int m : {0, 1, 3, n}) {
            const int lda = n + (n % 3);
            const int ldb = n + (m % 2);
            SCOPED_TRACE("n = " + std::to_string(n) + ", m = " + std::to_string(m));
            LuCall call = luCall(n, lda, ldb, m, randomColumns(n, n, next), randomColumns(n, m, next));
            call.det = (n % 2 == 0) ? 1.0 : 0.0;
            const LuCall factored = expectSameLu(call);

            if (m > 0 && factored.status == 0) {
                LuCall again = factored;
                again.b = luCall(n, lda, ldb, m, randomColumns(n, n, next), randomColumns(n, m, next)).b;
                again.status = 7;
                expectSameLu(again);
            }
        }
    }
}

TEST(OptimisedLeqlud, TiesZerosAndNonFiniteEntries)
{
    Uniform next(7u);
    for (int n = 2; n <= 70; n += (n < 12 ? 1 : 7)) {
        SCOPED_TRACE("n = " + std::to_string(n));
        // Small integers: ties in every pivot search, exact zero pivots that
        // stop the call, signed zeros in the sums.
        for (const int spread : {1, 2}) {
            LuCall call = luCall(n, n + 1, n, 3, integerColumns(n, n, spread, next), integerColumns(n, 3, 2, next));
            call.tol = 0.5;
            expectSameLu(call);
        }

        // A NaN, an infinity and a negative zero at random places.
        for (const double special : {kNaN, kInf, -kInf, -0.0}) {
            std::vector<double> a = randomColumns(n, n, next);
            std::vector<double> b = randomColumns(n, 2, next);
            a[static_cast<std::size_t>(next.below(n * n))] = special;
            b[static_cast<std::size_t>(next.below(2 * n))] = special;
            expectSameLu(luCall(n, n, n + 2, 2, a, b));
        }

        // A pivot exactly at the tolerance is taken; the next one below stops.
        std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
        for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i) * n + i] = (i == n - 1) ? 0.25 : 1.0;
        LuCall call = luCall(n, n, n, 1, a, randomColumns(n, 1, next));
        call.tol = 0.25;
        expectSameLu(call);
        call.tol = std::nextafter(0.25, 1.0);
        expectSameLu(call);
    }
}

// The beam's own shape, order 16 with leading dimensions 16, on many systems:
// beams from a range of dimensions, random and small-integer ones.
TEST(OptimisedLeqlud, ManySystemsOfTheBeamsOrder)
{
    constexpr int n = kReducedOrder;
    Uniform next(1616u);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Beam beam = randomBeam(next);
        const testing::ReducedBeam matrices = beamMatrices(beam);
        expectSameLu(luCall(n, n, n, n, asVector(matrices.mass), asVector(matrices.stiffness)));

        const LuCall factored = expectSameLu(luCall(n, n, n, n, randomColumns(n, n, next), randomColumns(n, n, next)));
        if (factored.status == 0) {
            LuCall again = factored;
            again.b = luCall(n, n, n, n, randomColumns(n, n, next), randomColumns(n, n, next)).b;
            again.status = 1;
            expectSameLu(again);
        }
        LuCall integers = luCall(n, n, n, 1 + trial % n, integerColumns(n, n, 1 + trial % 3, next),
                                 integerColumns(n, 1 + trial % n, 2, next));
        integers.tol = 0.5;
        integers.det = trial % 2 == 0 ? 1.0 : 0.0;
        expectSameLu(integers);
    }
}

// ---------------------------------------------------------------- eigrg

struct EigenCall {
    int n = 1;
    int lda = 1;
    int balance = 1;
    std::vector<double> a;
    std::vector<double> re;
    std::vector<double> im;
    std::vector<double> vectors;
    std::vector<double> work;
    int code = -1;
};

EigenCall eigenCall(int n, int lda, int balance, const std::vector<double>& columns)
{
    EigenCall call;
    call.n = n;
    call.lda = lda;
    call.balance = balance;
    call.a = stored(n, lda, columns);
    call.re.assign(static_cast<std::size_t>(n), kSentinel);
    call.im.assign(static_cast<std::size_t>(n), kSentinel);
    call.vectors.assign(static_cast<std::size_t>(lda) * n, kSentinel);
    call.work.assign(static_cast<std::size_t>(n), kSentinel);
    return call;
}

void expectSameEigen(const EigenCall& call)
{
    EigenCall tuned = call;
    EigenCall reference = call;
    eigrg(tuned.a.data(), tuned.lda, tuned.n, tuned.balance, tuned.re.data(), tuned.im.data(),
          tuned.vectors.data(), tuned.work.data(), tuned.code);
    eigrgReference(reference.a.data(), reference.lda, reference.n, reference.balance, reference.re.data(),
                   reference.im.data(), reference.vectors.data(), reference.work.data(), reference.code);
    EXPECT_EQ(tuned.code, reference.code);
    EXPECT_TRUE(sameBytes(tuned.re, reference.re, "real parts"));
    EXPECT_TRUE(sameBytes(tuned.im, reference.im, "imaginary parts"));
    EXPECT_TRUE(sameBytes(tuned.vectors, reference.vectors, "vectors"));
    EXPECT_TRUE(sameBytes(tuned.work, reference.work, "work"));
    EXPECT_TRUE(sameBytes(tuned.a, reference.a, "matrix left behind"));
}

TEST(OptimisedEigrg, BeamDynamicMatricesWithAndWithoutBalancing)
{
    for (const Beam& beam : kBeams) {
        SCOPED_TRACE(beam.name);
        testing::ReducedBeam matrices = beamMatrices(beam);
        // The dynamic matrix as the run forms it; a stopped solve leaves the
        // stiffness matrix, which is what the run then hands on.
        std::array<int, kReducedOrder> piv{};
        double det = 1.0;
        int status = 0;
        leqludReference(matrices.mass.data(), kReducedOrder, kReducedOrder, matrices.stiffness.data(),
                        kReducedOrder, kReducedOrder, det, piv.data(), 1.0e-12, status);
        for (const int balance : {1, 0}) {
            SCOPED_TRACE("balance " + std::to_string(balance));
            expectSameEigen(eigenCall(kReducedOrder, kReducedOrder, balance, asVector(matrices.stiffness)));
            expectSameEigen(eigenCall(kReducedOrder, kReducedOrder + 3, balance, asVector(matrices.stiffness)));
        }
    }
}

TEST(OptimisedEigrg, RandomMatricesWithComplexPairs)
{
    std::vector<int> orders;
    for (int n = 1; n <= 64; ++n) orders.push_back(n);
    for (int n : {65, 100, 129}) orders.push_back(n);

    Uniform next(424242u);
    for (const int n : orders) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::vector<double> a = randomColumns(n, n, next);
        expectSameEigen(eigenCall(n, n, 1, a));
        expectSameEigen(eigenCall(n, n + 2, 7, a));
    }
}

TEST(OptimisedEigrg, StructuredScaledAndNonFiniteMatrices)
{
    Uniform next(99u);
    for (int n = 2; n <= 40; n += (n < 10 ? 1 : 6)) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::vector<std::vector<double>> cases;
        cases.push_back(std::vector<double>(static_cast<std::size_t>(n) * n, 0.0)); // zero matrix
        std::vector<double> identity(static_cast<std::size_t>(n) * n, 0.0);
        for (int i = 0; i < n; ++i) identity[static_cast<std::size_t>(i) * n + i] = 1.0;
        cases.push_back(identity);
        cases.push_back(integerColumns(n, n, 1, next)); // exact zeros, repeated values
        // Rotation blocks along the diagonal: complex pairs of equal modulus.
        std::vector<double> rotations(static_cast<std::size_t>(n) * n, 0.0);
        for (int i = 0; i + 1 < n; i += 2) {
            rotations[static_cast<std::size_t>(i) * n + i + 1] = -1.0;
            rotations[static_cast<std::size_t>(i + 1) * n + i] = 1.0;
        }
        for (double& x : rotations) x = x + 1.0e-3 * next();
        cases.push_back(rotations);
        // Badly scaled: rows and columns spread over 2^60, for the balancing.
        std::vector<double> scaled = randomColumns(n, n, next);
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                scaled[static_cast<std::size_t>(j) * n + i] *= std::ldexp(1.0, 3 * ((i * 7) % 21) - 3 * ((j * 5) % 21));
            }
        }
        cases.push_back(scaled);
        for (const double special : {kNaN, kInf}) {
            std::vector<double> a = randomColumns(n, n, next);
            a[static_cast<std::size_t>(next.below(n * n))] = special;
            cases.push_back(a);
        }
        for (const auto& a : cases) {
            expectSameEigen(eigenCall(n, n, 1, a));
            expectSameEigen(eigenCall(n, n + 1, 0, a));
        }
    }

    // No convergence: the NaN keeps rows 1 .. 3 one block for 100 n steps.
    const std::vector<double> stuck = {kNaN, 0, 0, 0, 0, 1, 3, 0, 0, 2, 4, 0, 0, 0, 0, 5};
    expectSameEigen(eigenCall(4, 4, 1, stuck));
    expectSameEigen(eigenCall(4, 6, 1, stuck));
}

// The beam's own shape, order 16 with leading dimension 16, on many matrices:
// dynamic matrices of beams from a range of dimensions, random matrices (most
// with complex pairs), small integers, and matrices on which the plain shifts
// stall until the exceptional ones move them: a cyclic permutation and a
// rotation with tiny perturbations.
TEST(OptimisedEigrg, ManyMatricesOfTheBeamsOrder)
{
    constexpr int n = kReducedOrder;
    Uniform next(161616u);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int balance = trial % 4 == 3 ? 0 : 1;
        testing::ReducedBeam matrices = beamMatrices(randomBeam(next));
        std::array<int, kReducedOrder> piv{};
        double det = 1.0;
        int status = 0;
        leqludReference(matrices.mass.data(), n, n, matrices.stiffness.data(), n, n, det, piv.data(), 1.0e-12,
                        status);
        expectSameEigen(eigenCall(n, n, balance, asVector(matrices.stiffness)));

        std::vector<double> random = randomColumns(n, n, next);
        const double scale = std::ldexp(1.0, next.below(41) - 20);
        for (double& x : random) x *= scale;
        expectSameEigen(eigenCall(n, n, balance, random));
        expectSameEigen(eigenCall(n, n, balance, integerColumns(n, n, 1 + trial % 3, next)));
    }

    std::vector<double> cyclic(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j) cyclic[static_cast<std::size_t>(j) * n + (j + 1) % n] = 1.0;
    std::vector<double> nearlyCyclic = cyclic;
    for (double& x : nearlyCyclic) x = x + 1.0e-9 * next();
    for (const auto& a : {cyclic, nearlyCyclic}) {
        expectSameEigen(eigenCall(n, n, 1, a));
        expectSameEigen(eigenCall(n, n, 0, a));
    }
}

TEST(OptimisedEigrg, ArgumentsRefusedAlike)
{
    expectSameEigen(eigenCall(0, 1, 1, {}));
    EigenCall narrow = eigenCall(3, 3, 1, std::vector<double>(9, 1.0));
    narrow.lda = 2;
    expectSameEigen(narrow);
}

} // namespace
} // namespace beam
