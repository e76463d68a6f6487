#include "solve/eigrg.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/dense_matrix.hpp"
#include "solve/fixed_order.hpp"

namespace beam {

// The steps follow the published EISPACK routines: balanc without its
// permutations (balanceMatrix), orthes (reduceToHessenberg), ortran
// (accumulateTransformations), hqr2 (iterateToQuasiTriangular and
// formEigenvectors) and balbak (unbalanceVectors). Their names are kept where
// a reader checks the code against them:
//
//   en, na        the last row of the active block, whose eigenvalue is sought
//                 next, and the row above it (na = en - 1; hqr2's enm2 is en - 2)
//   l             the first row of the active block: h(l, l - 1) is negligible
//   m             the row at which a double QR step starts
//   its           the iterations spent so far on the eigenvalue at en
//   t             the shift the exceptional shifts have taken out of the diagonal
//   x, y, w       the trailing 2 x 2 block: h(en, en), h(na, na), h(en, na) h(na, en)
//   p, q, r       the first column of the double-shift polynomial, then each
//                 reflector's vector, scaled
//   zz            hqr2's scalar z, renamed beside the matrix z of the transformations
//   ort           orthes' Householder vector
//
// The published routines also take low and igh, the rows and columns that a
// balancing permutation leaves to be reduced; balancing here only scales, so
// they are always 1 and n, and the loops say 1 and n.

namespace {

// A subdiagonal element counts as zero when it is at most this much of its two
// diagonal neighbours together. The same constant, times the norm of the
// quasi-triangular matrix, stands in for a zero pivot in the back substitution.
// It is the machine precision of the published rule as written, not
// DBL_EPSILON (2.220446...e-16): an element that lies between the two counts as
// zero with DBL_EPSILON but not here, and the iteration goes on where the other
// would split, so the positions of the eigenvalues and their last bits would
// change (tests/eigrg_test.cpp holds such a matrix).
constexpr double kNegligible = 2.22e-16;

// Rows whose inner products are formed together, each in its own accumulator
// on the stack, so that the matrices are read down their columns.
constexpr int kRowBlock = 64;

// Balancing scales by powers of this radix, so every scaling is exact.
constexpr double kRadix = 2.0;

// A sum of magnitudes reduced by balancing must fall below this share of its
// old value, or the row and column are left as they are.
constexpr double kBalancingGain = 0.95;

// `magnitude` with the sign of x, where +0 and -0 both count as positive: a
// comparison, not the sign bit.
double withSignOf(double magnitude, double x)
{
    return x >= 0.0 ? magnitude : -magnitude;
}

struct Quotient {
    double re;
    double im;
};

// (ar + i ai) / (br + i bi), both operands scaled by |br| + |bi| first so that
// the squares in the denominator do not overflow or underflow early.
Quotient complexDivide(double ar, double ai, double br, double bi)
{
    double s = std::fabs(br) + std::fabs(bi);
    const double ars = ar / s;
    const double ais = ai / s;
    const double brs = br / s;
    const double bis = bi / s;
    s = brs * brs + bis * bis;
    return {(ars * brs + ais * bis) / s, (ais * brs - ars * bis) / s};
}

// Diagonal similarity D^-1 A D with D a power of 2 in each entry: row i is
// divided and column i multiplied by the same factor until no such scaling
// lowers the sum of the off-diagonal magnitudes of row and column i by 5 %.
// The factors of D go to scale(1 .. n).
template <int N>
void balanceMatrix(double* a, int lda, int n, double* scale)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);
    const double radixSquared = kRadix * kRadix;
    for (int j = 1; j <= n; ++j) {
        scale[j - 1] = 1.0;
    }

    // iterate until no row and column is scaled in a whole pass
    bool scaled = true;
    while (scaled) {
        scaled = false;
        for (int i = 1; i <= n; ++i) {
            double c = 0.0;
            double r = 0.0;
            for (int j = 1; j <= n; ++j) {
                if (j == i) {
                    continue;
                }
                c = c + std::fabs(at(a, lda, j, i));
                r = r + std::fabs(at(a, lda, i, j));
            }
            // A zero norm (also one lost to underflow) has nothing to balance
            // against; an infinite or NaN one has no power of 2 that balances
            // it, and would keep the search below from ending.
            if (c == 0.0 || r == 0.0 || !std::isfinite(c) || !std::isfinite(r)) {
                continue;
            }

            // find the power of 2 that brings c within a factor 2 of r
            double g = r / kRadix;
            double f = 1.0;
            const double s = c + r;
            while (c < g) {
                f = f * kRadix;
                c = c * radixSquared;
            }
            g = r * kRadix;
            // c can only be infinite here when r is within a factor 4 of
            // overflow; that row is then left alone by the test below.
            while (c >= g && c <= DBL_MAX) {
                f = f / kRadix;
                c = c / radixSquared;
            }

            // now balance
            if ((c + r) / f >= kBalancingGain * s) {
                continue;
            }
            g = 1.0 / f;
            scale[i - 1] = scale[i - 1] * f;
            scaled = true;
            for (int j = 1; j <= n; ++j) {
                at(a, lda, i, j) = at(a, lda, i, j) * g;
            }
            for (int j = 1; j <= n; ++j) {
                at(a, lda, j, i) = at(a, lda, j, i) * f;
            }
        }
    }
}

// Reduce to Hessenberg form by orthogonal similarity: for m = 2 .. n - 1 one
// Householder reflection annihilates column m - 1 below row m. The vector u of
// each reflection stays in ort(m) (times the column scale) and in the
// annihilated part of column m - 1 of a.
template <int N>
void reduceToHessenberg(double* a, int lda, int n, double* ort)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);
    for (int m = 2; m <= n - 1; ++m) {
        double h = 0.0;
        ort[m - 1] = 0.0;
        double scale = 0.0;

        // scale the column, so that the squares below neither overflow nor underflow
        for (int i = m; i <= n; ++i) {
            scale = scale + std::fabs(at(a, lda, i, m - 1));
        }
        if (scale == 0.0) {
            continue;
        }

        // form u and h = |u|^2 / 2, summing from the bottom row up
        for (int i = n; i >= m; --i) {
            ort[i - 1] = at(a, lda, i, m - 1) / scale;
            h = h + ort[i - 1] * ort[i - 1];
        }
        const double g = -withSignOf(std::sqrt(h), ort[m - 1]);
        h = h - ort[m - 1] * g;
        ort[m - 1] = ort[m - 1] - g;

        // form (I - u u'/h) A, each inner product from the bottom row up;
        // four columns at a time, each column its own chain of sums
        int j = m;
        for (; j + 3 <= n; j += 4) {
            const double* c0 = &at(a, lda, 1, j); // c0[i - 1] = a(i, j)
            const double* c1 = c0 + lda;
            const double* c2 = c1 + lda;
            const double* c3 = c2 + lda;
            double f0 = 0.0, f1 = 0.0, f2 = 0.0, f3 = 0.0;
            for (int i = n; i >= m; --i) {
                const double u = ort[i - 1];
                f0 = f0 + u * c0[i - 1];
                f1 = f1 + u * c1[i - 1];
                f2 = f2 + u * c2[i - 1];
                f3 = f3 + u * c3[i - 1];
            }
            const double f[4] = {f0 / h, f1 / h, f2 / h, f3 / h};
            for (int q = 0; q < 4; ++q) {
                double* column = &at(a, lda, 1, j + q);
                for (int i = m; i <= n; ++i) column[i - 1] = column[i - 1] - f[q] * ort[i - 1];
            }
        }
        for (; j <= n; ++j) {
            double* column = &at(a, lda, 1, j);
            double f = 0.0;
            for (int i = n; i >= m; --i) f = f + ort[i - 1] * column[i - 1];
            f = f / h;
            for (int i = m; i <= n; ++i) column[i - 1] = column[i - 1] - f * ort[i - 1];
        }

        // form (I - u u'/h) A (I - u u'/h), each row's inner product from the
        // last column back; the rows go a block at a time, each with its own
        // sum, so that the columns are read downwards
        for (int r0 = 1; r0 <= n; r0 += kRowBlock) {
            const int r1 = std::min(n, r0 + kRowBlock - 1);
            double f[kRowBlock]; // f[i - r0]: the inner product of row i
            for (int i = r0; i <= r1; ++i) f[i - r0] = 0.0;
            for (int jj = n; jj >= m; --jj) {
                const double u = ort[jj - 1];
                const double* column = &at(a, lda, 1, jj);
                for (int i = r0; i <= r1; ++i) f[i - r0] = f[i - r0] + u * column[i - 1];
            }
            for (int i = r0; i <= r1; ++i) f[i - r0] = f[i - r0] / h;
            for (int jj = m; jj <= n; ++jj) {
                const double u = ort[jj - 1];
                double* column = &at(a, lda, 1, jj);
                for (int i = r0; i <= r1; ++i) column[i - 1] = column[i - 1] - f[i - r0] * u;
            }
        }

        ort[m - 1] = scale * ort[m - 1];
        at(a, lda, m, m - 1) = scale * g;
    }
}

// Accumulate the transformations: z = P(2) P(3) ... P(n - 1), the product of
// the reflections of the reduction, applied to the identity from the last
// reflection back. ort(m + 1 .. n) is overwritten with the rest of each u.
template <int N>
void accumulateTransformations(const double* a, int lda, int n, double* ort, double* z)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);

    // start from the identity
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
            at(z, lda, i, j) = 0.0;
        }
        at(z, lda, j, j) = 1.0;
    }

    for (int mp = n - 1; mp >= 2; --mp) {
        // a zero column needed no reflection
        if (at(a, lda, mp, mp - 1) == 0.0) {
            continue;
        }
        for (int i = mp + 1; i <= n; ++i) {
            ort[i - 1] = at(a, lda, i, mp - 1);
        }
        // The divisor is the negative of h of the reduction, taken in two
        // divisions so that the product of its factors cannot underflow.
        const double first = ort[mp - 1];
        const double second = at(a, lda, mp, mp - 1);
        // four columns at a time, each column its own chain of sums
        int j = mp;
        for (; j + 3 <= n; j += 4) {
            const double* c0 = &at(z, lda, 1, j); // c0[i - 1] = z(i, j)
            const double* c1 = c0 + lda;
            const double* c2 = c1 + lda;
            const double* c3 = c2 + lda;
            double g0 = 0.0, g1 = 0.0, g2 = 0.0, g3 = 0.0;
            for (int i = mp; i <= n; ++i) {
                const double u = ort[i - 1];
                g0 = g0 + u * c0[i - 1];
                g1 = g1 + u * c1[i - 1];
                g2 = g2 + u * c2[i - 1];
                g3 = g3 + u * c3[i - 1];
            }
            const double g[4] = {(g0 / first) / second, (g1 / first) / second, (g2 / first) / second,
                                 (g3 / first) / second};
            for (int q = 0; q < 4; ++q) {
                double* column = &at(z, lda, 1, j + q);
                for (int i = mp; i <= n; ++i) column[i - 1] = column[i - 1] + g[q] * ort[i - 1];
            }
        }
        for (; j <= n; ++j) {
            double* column = &at(z, lda, 1, j);
            double g = 0.0;
            for (int i = mp; i <= n; ++i) g = g + ort[i - 1] * column[i - 1];
            g = (g / first) / second;
            for (int i = mp; i <= n; ++i) column[i - 1] = column[i - 1] + g * ort[i - 1];
        }
    }
}

// ---------------------------------------------------------------- hqr2

// Steps of a double QR sweep whose row modifications of the far columns are
// applied together.
constexpr int kReflectorBatch = 32;

// One step's reflector of a double QR sweep, as the row and column
// modifications use it.
struct RowReflector {
    double x;
    double y;
    double zz;
    double q;
    double r;
    int k;         // it acts on rows (columns) k, k + 1 and, unless last, k + 2
    bool notLast;  // the step before the end of the sweep has a third row
    bool reflects; // false: the step had nothing to annihilate
};

// The row modification of one step on one column; column[i - 1] is h(i, j),
// and the step's rows k, k + 1, k + 2 are column[k - 1 .. k + 1]. The
// reflector comes by value, a copy the loops keep in registers.
inline void reflectRows(double* column, RowReflector f)
{
    double* rows = column + (f.k - 1);
    double p = rows[0] + f.q * rows[1];
    if (f.notLast) {
        p = p + f.r * rows[2];
        rows[2] = rows[2] - p * f.zz;
    }
    rows[1] = rows[1] - p * f.y;
    rows[0] = rows[0] - p * f.x;
}

// The shifts of a double step: the eigenvalues of the 2 x 2 block with
// diagonal x (lower), y (upper) and off-diagonal product w.
struct Shift {
    double x;
    double y;
    double w;
};

// Where a double step starts, row m, and the first column of its shift
// polynomial there: p, q, r scaled to a sum of magnitudes 1.
struct FrancisStart {
    int m;
    double p;
    double q;
    double r;
};

// The steps of the Francis double-shift QR iteration on the Hessenberg matrix
// h, every transformation applied to z as well; t is the shift the
// exceptional shifts have taken out of the diagonal so far.
template <int N>
class QrSteps {
public:
    QrSteps(double* h, int lda, int n, double* wr, double* wi, double* z)
        : h_(h), z_(z), wr_(wr), wi_(wi), lda_(lda), n_(n)
    {
    }

    int order() const { return fixedOr<N>(n_); }

    // look for a single small subdiagonal element: the first row l of the
    // active block that ends at en (1 when no element is small)
    int findSmallSubdiagEntry(int en) const
    {
        int l = en;
        for (; l > 1; --l) {
            const double neighbours = std::fabs(h(l - 1, l - 1)) + std::fabs(h(l, l));
            if (std::fabs(h(l, l - 1)) <= kNegligible * neighbours) {
                break;
            }
        }
        return l;
    }

    // one root found: the diagonal element with the shift put back
    void splitOffOneRow(int en)
    {
        h(en, en) = h(en, en) + t_;
        wr_[en - 1] = h(en, en);
        wi_[en - 1] = 0.0;
    }

    // two roots found: p, q and zz from the trailing 2 x 2 block as it stands,
    // then both diagonal elements with the shift put back; the block of a
    // real pair is then made upper triangular
    void splitOffTwoRows(int en)
    {
        const int na = en - 1;
        double x = h(en, en);
        const double y = h(na, na);
        const double w = h(en, na) * h(na, en);
        const double p = (y - x) / 2.0;
        const double q = p * p + w;
        double zz = std::sqrt(std::fabs(q));
        h(en, en) = x + t_;
        x = h(en, en);
        h(na, na) = y + t_;
        if (q < 0.0) {
            // complex pair
            wr_[na - 1] = x + p;
            wr_[en - 1] = x + p;
            wi_[na - 1] = zz;
            wi_[en - 1] = -zz;
            return;
        }
        // real pair (a NaN q ends up here too)
        zz = p + withSignOf(zz, p);
        wr_[na - 1] = x + zz;
        wr_[en - 1] = wr_[na - 1];
        if (zz != 0.0) {
            wr_[en - 1] = x - w / zz;
        }
        wi_[na - 1] = 0.0;
        wi_[en - 1] = 0.0;
        triangulariseRealPair(en, zz);
    }

    // form shift: the trailing 2 x 2 block of the active rows; after 10 and
    // after 20 iterations on one eigenvalue the exceptional shift instead
    Shift computeShift(int en, int its)
    {
        const int na = en - 1;
        Shift shift{h(en, en), h(na, na), h(en, na) * h(na, en)};
        if (its == 10 || its == 20) {
            // form exceptional shift
            t_ = t_ + shift.x;
            for (int i = 1; i <= en; ++i) {
                h(i, i) = h(i, i) - shift.x;
            }
            const double s = std::fabs(h(en, na)) + std::fabs(h(na, en - 2));
            shift.x = 0.75 * s;
            shift.y = shift.x;
            shift.w = -0.4375 * s * s;
        }
        return shift;
    }

    // look for two consecutive small subdiagonal elements: the row m, from
    // en - 2 up to l, at which the double step starts; then clear the two
    // diagonals below the subdiagonal that the step fills
    FrancisStart initFrancisQRStep(int l, int en, const Shift& shift)
    {
        int m = en - 2;
        double p = 0.0;
        double q = 0.0;
        double r = 0.0;
        for (;; --m) {
            const double zz = h(m, m);
            r = shift.x - zz;
            double s = shift.y - zz;
            p = (r * s - shift.w) / h(m + 1, m) + h(m, m + 1);
            q = h(m + 1, m + 1) - zz - r - s;
            r = h(m + 2, m + 1);
            s = std::fabs(p) + std::fabs(q) + std::fabs(r);
            p = p / s;
            q = q / s;
            r = r / s;
            if (m == l) {
                break;
            }
            const double left = std::fabs(h(m, m - 1)) * (std::fabs(q) + std::fabs(r));
            const double neighbours = std::fabs(h(m - 1, m - 1)) + std::fabs(zz) + std::fabs(h(m + 1, m + 1));
            const double right = kNegligible * std::fabs(p) * neighbours;
            if (left <= right) {
                break;
            }
        }

        for (int i = m + 2; i <= en; ++i) {
            h(i, i - 2) = 0.0;
            if (i != m + 2) {
                h(i, i - 3) = 0.0;
            }
        }
        return {m, p, q, r};
    }

    // double QR step involving rows l .. en and columns m .. en. The
    // reflectors go in batches of steps k0 .. k1: each one modifies the rows
    // of columns k .. k1 + 2 at once, where the next reflectors are formed,
    // and the rows of the columns beyond at the end of the batch, column by
    // column, each reflector in turn; every element sees the same
    // modifications in the same order as step by step. At a fixed order (the
    // beam's 16) each reflector modifies all its columns at once: the batches
    // pay off for large matrices only.
    void performFrancisQRStep(int l, int en, const FrancisStart& start)
    {
        const int na = en - 1;
        constexpr bool batched = N == 0;
        RowReflector batch[batched ? kReflectorBatch : 1];
        int batchStart = start.m;
        int batchEnd = std::min(na, batchStart + kReflectorBatch - 1);
        for (int k = start.m; k <= na; ++k) {
            const RowReflector reflector = reflectorAt(k, l, na, start);
            if constexpr (batched) {
                batch[k - batchStart] = reflector;
            }
            if (reflector.reflects) {
                // row modification of the columns near the diagonal
                const int nearEnd = batched ? std::min(order(), batchEnd + 2) : order();
                for (int j = k; j <= nearEnd; ++j) {
                    reflectRows(&h(1, j), reflector);
                }
                // column modification
                reflectColumns(h_, std::min(en, k + 3), reflector);
                // accumulate transformations
                reflectColumns(z_, order(), reflector);
            }
            if constexpr (batched) {
                if (k == batchEnd) {
                    reflectRowsBeyond(batch, batchEnd - batchStart + 1, batchEnd + 3);
                    batchStart = k + 1;
                    batchEnd = std::min(na, batchStart + kReflectorBatch - 1);
                }
            }
        }
    }

private:
    double& h(int i, int j) const { return at(h_, fixedOr<N>(lda_), i, j); }

    // the plane rotation that makes the 2 x 2 block of a real pair at rows
    // na, en upper triangular; zz is the eigenvalue at na less the lower
    // diagonal element, as splitOffTwoRows formed it
    void triangulariseRealPair(int en, double zz)
    {
        const int na = en - 1;
        const double x = h(en, na);
        const double s = std::fabs(x) + std::fabs(zz);
        double p = x / s;
        double q = zz / s;
        const double r = std::sqrt(p * p + q * q);
        p = p / r;
        q = q / r;

        // row modification
        for (int j = na; j <= order(); ++j) {
            const double upper = h(na, j);
            h(na, j) = q * upper + p * h(en, j);
            h(en, j) = q * h(en, j) - p * upper;
        }
        // column modification
        rotateColumns(h_, en, na, p, q);
        // accumulate transformations
        rotateColumns(z_, order(), na, p, q);
    }

    // Columns na and na + 1 of rows 1 .. lastRow of a (h or z), rotated.
    void rotateColumns(double* a, int lastRow, int na, double p, double q) const
    {
        const int lda = fixedOr<N>(lda_);
        for (int i = 1; i <= lastRow; ++i) {
            const double left = at(a, lda, i, na);
            at(a, lda, i, na) = q * left + p * at(a, lda, i, na + 1);
            at(a, lda, i, na + 1) = q * at(a, lda, i, na + 1) - p * left;
        }
    }

    // The reflector of step k of the double step: at k = m from the first
    // column of the shift polynomial, after it from the column k - 1 that it
    // annihilates below row k, which it leaves as the new subdiagonal element.
    RowReflector reflectorAt(int k, int l, int na, const FrancisStart& start)
    {
        RowReflector f{0.0, 0.0, 0.0, 0.0, 0.0, k, k != na, true};
        double p = start.p;
        double q = start.q;
        double r = start.r;
        double x = 0.0;
        if (k != start.m) {
            p = h(k, k - 1);
            q = h(k + 1, k - 1);
            r = 0.0;
            if (f.notLast) {
                r = h(k + 2, k - 1);
            }
            x = std::fabs(p) + std::fabs(q) + std::fabs(r);
            if (x == 0.0) {
                // nothing to annihilate: this step is skipped
                f.reflects = false;
                return f;
            }
            p = p / x;
            q = q / x;
            r = r / x;
        }
        const double s = withSignOf(std::sqrt(p * p + q * q + r * r), p);
        if (k != start.m) {
            h(k, k - 1) = -s * x;
        } else if (l != start.m) {
            h(k, k - 1) = -h(k, k - 1);
        }
        p = p + s;
        f.x = p / s;
        f.y = q / s;
        f.zz = r / s;
        f.q = q / p;
        f.r = r / p;
        return f;
    }

    // The column modification of one step on rows 1 .. lastRow of a (h or z).
    void reflectColumns(double* a, int lastRow, RowReflector f) const
    {
        const int lda = fixedOr<N>(lda_);
        double* c0 = &at(a, lda, 1, f.k); // c0[i - 1] = a(i, k)
        double* c1 = c0 + lda;
        double* c2 = c1 + lda; // used unless last
        for (int i = 1; i <= lastRow; ++i) {
            double p = f.x * c0[i - 1] + f.y * c1[i - 1];
            if (f.notLast) {
                p = p + f.zz * c2[i - 1];
                c2[i - 1] = c2[i - 1] - p * f.r;
            }
            c1[i - 1] = c1[i - 1] - p * f.q;
            c0[i - 1] = c0[i - 1] - p;
        }
    }

    // row modification of the columns from `first` on by the `count`
    // reflectors of a batch (four columns side by side: each column's steps
    // form one chain, the columns are independent)
    void reflectRowsBeyond(const RowReflector* batch, int count, int first)
    {
        const int n = order();
        const int lda = fixedOr<N>(lda_);
        int j = first;
        for (; j + 3 <= n; j += 4) {
            double* c0 = &h(1, j);
            double* c1 = c0 + lda;
            double* c2 = c1 + lda;
            double* c3 = c2 + lda;
            for (int b = 0; b < count; ++b) {
                if (!batch[b].reflects) continue;
                reflectRows(c0, batch[b]);
                reflectRows(c1, batch[b]);
                reflectRows(c2, batch[b]);
                reflectRows(c3, batch[b]);
            }
        }
        for (; j <= n; ++j) {
            double* column = &h(1, j);
            for (int b = 0; b < count; ++b) {
                if (batch[b].reflects) reflectRows(column, batch[b]);
            }
        }
    }

    double* h_;
    double* z_;
    double* wr_;
    double* wi_;
    int lda_;
    int n_;
    double t_ = 0.0;
};

// Francis double-shift QR iteration on the Hessenberg matrix h, from the bottom
// up, to quasi-triangular form; the transformations are applied to z as well.
// Each eigenvalue (pair) is stored at the position at which it splits off.
// Returns false, at once, when one has not split off after 100 * n iterations:
// wr and wi are then valid only above the failing position.
template <int N>
bool iterateToQuasiTriangular(double* h, int lda, int n, double* wr, double* wi, double* z)
{
    QrSteps<N> qr(h, lda, n, wr, wi, z);
    const int iterationLimit = 100 * qr.order();

    // search for next eigenvalues
    int en = qr.order();
    while (en >= 1) {
        int its = 0;
        for (;;) {
            const int l = qr.findSmallSubdiagEntry(en);
            if (l == en) {
                qr.splitOffOneRow(en);
                en = en - 1;
                break;
            }
            if (l == en - 1) {
                qr.splitOffTwoRows(en);
                en = en - 2;
                break;
            }
            if (its == iterationLimit) {
                return false;
            }
            const Shift shift = qr.computeShift(en, its);
            its = its + 1;
            const FrancisStart start = qr.initFrancisQRStep(l, en, shift);
            qr.performFrancisQRStep(l, en, start);
        }
    }
    return true;
}

// Row i of the triangular system of an eigenvector at back substitution: w
// the diagonal element less the eigenvalue's real part, r the right side; of
// a complex vector, ra and sa the real and imaginary parts of the right side.
struct RealRow {
    double w;
    double r;
};

struct ComplexRow {
    double w;
    double ra;
    double sa;
};

// The steps of the back substitution on the quasi-triangular h, whose
// eigenvalues wr, wi the iteration left; the vectors of the triangular form
// overwrite the upper triangle of h.
template <int N>
class BackSubstitutionSteps {
public:
    BackSubstitutionSteps(double* h, int lda, int n, const double* wr, const double* wi)
        : h_(h), wr_(wr), wi_(wi), lda_(lda), n_(n)
    {
    }

    int order() const { return fixedOr<N>(n_); }

    // norm of the quasi-triangular matrix, subdiagonal included
    double quasiTriangularNorm() const
    {
        const int n = order();
        double norm = 0.0;
        int k = 1;
        for (int i = 1; i <= n; ++i) {
            for (int j = k; j <= n; ++j) {
                norm = norm + std::fabs(h(i, j));
            }
            k = i;
        }
        return norm;
    }

    // real vector, last component 1
    void realVector(int en, double norm)
    {
        const double p = wr_[en - 1];
        const int na = en - 1;
        int m = en;
        h(en, en) = 1.0;
        // the lower row of a 2 x 2 block (hqr2's zz and s), kept for the
        // upper row that solves both together
        RealRow lower{0.0, 0.0};
        for (int i = na; i >= 1; --i) {
            const double w = h(i, i) - p;
            double r = h(i, en);
            for (int j = m; j <= na; ++j) {
                r = r + h(i, j) * h(j, en);
            }
            if (wi_[i - 1] < 0.0) {
                lower = {w, r};
                continue;
            }
            m = i;
            if (wi_[i - 1] == 0.0) {
                double t = w;
                if (w == 0.0) {
                    t = kNegligible * norm;
                }
                h(i, en) = -r / t;
                continue;
            }
            solveRealBlock(i, en, p, {w, r}, lower);
        }
    }

    // complex vector of the eigenvalue p - i q, the pair's first, with q =
    // wi(en) < 0; the last component is chosen imaginary so that the vector
    // matrix is triangular
    void complexVector(int en, double norm)
    {
        const double p = wr_[en - 1];
        const double q = wi_[en - 1];
        const int na = en - 1;
        int m = na;
        if (std::fabs(h(en, na)) <= std::fabs(h(na, en))) {
            const Quotient c = complexDivide(0.0, -h(na, en), h(na, na) - p, q);
            h(na, na) = c.re;
            h(na, en) = c.im;
        } else {
            h(na, na) = q / h(en, na);
            h(na, en) = -(h(en, en) - p) / h(en, na);
        }
        h(en, na) = 0.0;
        h(en, en) = 1.0;

        // the lower row of a 2 x 2 block (hqr2's zz, r and s)
        ComplexRow lower{0.0, 0.0, 0.0};
        for (int i = na - 1; i >= 1; --i) {
            const double w = h(i, i) - p;
            double ra = 0.0;
            double sa = h(i, en);
            for (int j = m; j <= na; ++j) {
                ra = ra + h(i, j) * h(j, na);
                sa = sa + h(i, j) * h(j, en);
            }
            if (wi_[i - 1] < 0.0) {
                lower = {w, ra, sa};
                continue;
            }
            m = i;
            if (wi_[i - 1] == 0.0) {
                const Quotient c = complexDivide(-ra, -sa, w, q);
                h(i, na) = c.re;
                h(i, en) = c.im;
                continue;
            }
            solveComplexBlock(i, en, p, q, {w, ra, sa}, lower, norm);
        }
    }

private:
    double& h(int i, int j) const { return at(h_, fixedOr<N>(lda_), i, j); }

    // solve real equations of the 2 x 2 block at rows i, i + 1 (the block of
    // a complex pair); `upper` is row i, `lower` row i + 1, in hqr2's names
    void solveRealBlock(int i, int en, double p, const RealRow& upper, const RealRow& lower)
    {
        const auto [w, r] = upper;
        const auto [zz, s] = lower;
        const double x = h(i, i + 1);
        const double y = h(i + 1, i);
        const double denominator = (wr_[i - 1] - p) * (wr_[i - 1] - p) + wi_[i - 1] * wi_[i - 1];
        const double t = (x * s - zz * r) / denominator;
        h(i, en) = t;
        if (std::fabs(x) <= std::fabs(zz)) {
            h(i + 1, en) = (-s - y * t) / zz;
        } else {
            h(i + 1, en) = (-r - w * t) / x;
        }
    }

    // solve complex equations of the 2 x 2 block at rows i, i + 1; `upper`
    // is row i, `lower` row i + 1, in hqr2's names
    void solveComplexBlock(int i, int en, double p, double q, const ComplexRow& upper, const ComplexRow& lower,
                           double norm)
    {
        const int na = en - 1;
        const auto [w, ra, sa] = upper;
        const auto [zz, r, s] = lower;
        const double x = h(i, i + 1);
        const double y = h(i + 1, i);
        double vr = (wr_[i - 1] - p) * (wr_[i - 1] - p) + wi_[i - 1] * wi_[i - 1] - q * q;
        const double vi = (wr_[i - 1] - p) * 2.0 * q;
        if (vr == 0.0 && vi == 0.0) {
            const double size = std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(zz);
            vr = kNegligible * norm * size;
        }
        const Quotient c = complexDivide(x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr, vi);
        h(i, na) = c.re;
        h(i, en) = c.im;
        if (std::fabs(x) <= std::fabs(zz) + std::fabs(q)) {
            const Quotient d = complexDivide(-r - y * h(i, na), -s - y * h(i, en), zz, q);
            h(i + 1, na) = d.re;
            h(i + 1, en) = d.im;
        } else {
            h(i + 1, na) = (-ra - w * h(i, na) + q * h(i, en)) / x;
            h(i + 1, en) = (-sa - w * h(i, en) - q * h(i, na)) / x;
        }
    }

    double* h_;
    const double* wr_;
    const double* wi_;
    int lda_;
    int n_;
};

// multiply by the transformation matrix, from the last column back so that
// each column is formed before it is overwritten; the rows of a column go
// a block at a time, each row's sum over kk ascending in its own
// accumulator, so that z is read down its columns
template <int N>
void multiplyByTransformations(const double* h, int lda, int n, double* z)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);
    for (int j = n; j >= 1; --j) {
        const double* vector = &at(h, lda, 1, j); // vector[kk - 1] = h(kk, j)
        double* result = &at(z, lda, 1, j);
        for (int r0 = 1; r0 <= n; r0 += kRowBlock) {
            const int r1 = std::min(n, r0 + kRowBlock - 1);
            double zz[kRowBlock]; // zz[i - r0]: the sum of row i
            for (int i = r0; i <= r1; ++i) zz[i - r0] = 0.0;
            // kk up to hqr2's min(j, igh), which is j; written so, the bound
            // n lets the compiler unroll the sum at the beam's order as well
            // (kk <= j alone costs that call 3 % more instructions)
            for (int kk = 1; kk <= std::min(j, n); ++kk) {
                const double* column = &at(z, lda, 1, kk);
                const double v = vector[kk - 1];
                for (int i = r0; i <= r1; ++i) zz[i - r0] = zz[i - r0] + column[i - 1] * v;
            }
            for (int i = r0; i <= r1; ++i) result[i - 1] = zz[i - r0];
        }
    }
}

// The eigenvectors from the quasi-triangular h and the transformations z: the
// vectors of the triangular form by back substitution, overwriting the upper
// triangle of h, then multiplied by z into z. A complex pair at na, en gets
// the real part of its vector in column na and the imaginary part in column
// en, for the eigenvalue at na.
template <int N>
void formEigenvectors(double* h, int lda, int n, const double* wr, const double* wi, double* z)
{
    BackSubstitutionSteps<N> vectors(h, lda, n, wr, wi);
    const double norm = vectors.quasiTriangularNorm();
    // a zero matrix: the transformations are its eigenvectors
    if (norm == 0.0) {
        return;
    }

    // back substitute to find vectors of the upper triangular form
    for (int en = vectors.order(); en >= 1; --en) {
        if (wi[en - 1] == 0.0) {
            vectors.realVector(en, norm);
        } else if (wi[en - 1] < 0.0) {
            vectors.complexVector(en, norm);
        }
    }
    multiplyByTransformations<N>(h, lda, n, z);
}

// Row i of the vectors times the factor of D at i.
template <int N>
void unbalanceVectors(double* z, int lda, int n, const double* scale)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);
    for (int i = 1; i <= n; ++i) {
        const double s = scale[i - 1];
        for (int j = 1; j <= n; ++j) {
            at(z, lda, i, j) = at(z, lda, i, j) * s;
        }
    }
}

// Scale each real vector, and each complex pair's two columns together, to unit
// Euclidean norm. A zero column (pair) is left as it is.
template <int N>
void scaleToUnitNorm(double* z, int lda, int n, const double* wi)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);
    for (int j = 1; j <= n; ++j) {
        if (wi[j - 1] == 0.0) {
            double s = 0.0;
            for (int i = 1; i <= n; ++i) {
                s = s + at(z, lda, i, j) * at(z, lda, i, j);
            }
            if (s == 0.0) {
                continue;
            }
            const double t = 1.0 / std::sqrt(s);
            for (int i = 1; i <= n; ++i) {
                at(z, lda, i, j) = at(z, lda, i, j) * t;
            }
        } else if (wi[j - 1] > 0.0 && j < n) {
            // Row by row the squared modulus re * re + im * im of the complex
            // entry is formed first, then added to the sum, rows ascending.
            double s = 0.0;
            for (int i = 1; i <= n; ++i) {
                const double modulusSquared = at(z, lda, i, j) * at(z, lda, i, j)
                                              + at(z, lda, i, j + 1) * at(z, lda, i, j + 1);
                s = s + modulusSquared;
            }
            if (s == 0.0) {
                continue;
            }
            const double t = 1.0 / std::sqrt(s);
            for (int i = 1; i <= n; ++i) {
                at(z, lda, i, j) = at(z, lda, i, j) * t;
                at(z, lda, i, j + 1) = at(z, lda, i, j + 1) * t;
            }
        }
        // wi < 0: the second column of a pair, scaled with the first
    }
}

// The steps of eigrg after the checks, for order N (0: any order).
template <int N>
void solveGeneral(double* a, int lda, int n, int balance, double* realParts, double* imagParts, double* vectors,
                  double* work, int& conditionCode)
{
    const bool balanced = balance != 1;
    if (balanced) {
        balanceMatrix<N>(a, lda, n, work);
    }
    reduceToHessenberg<N>(a, lda, n, imagParts);
    accumulateTransformations<N>(a, lda, n, imagParts, vectors);
    // on failure no vectors
    if (!iterateToQuasiTriangular<N>(a, lda, n, realParts, imagParts, vectors)) {
        conditionCode = kEigrgNoConvergence;
        return;
    }
    formEigenvectors<N>(a, lda, n, realParts, imagParts, vectors);
    if (balanced) {
        unbalanceVectors<N>(vectors, lda, n, work);
    }
    scaleToUnitNorm<N>(vectors, lda, n, imagParts);
    conditionCode = 0;
}

} // namespace

// Storage: the Householder vector of the reduction lives in imagParts until
// the iteration writes the imaginary parts; work holds the balancing factors
// (it is not touched without balancing). Nothing outside rows and columns
// 1 .. n of a and vectors is read or written.
void eigrg(double* a, int lda, int n, int balance, double* realParts, double* imagParts,
           double* vectors, double* work, int& conditionCode)
{
    if (n < 1 || lda < n) {
        conditionCode = kEigrgInvalidArguments;
        return;
    }
    if (n == 1) {
        realParts[0] = at(a, lda, 1, 1);
        imagParts[0] = 0.0;
        at(vectors, lda, 1, 1) = 1.0;
        conditionCode = kEigrgOrderOne;
        return;
    }
    if (n == kBeamOrder && lda == kBeamOrder) {
        solveGeneral<kBeamOrder>(a, lda, n, balance, realParts, imagParts, vectors, work, conditionCode);
    } else {
        solveGeneral<0>(a, lda, n, balance, realParts, imagParts, vectors, work, conditionCode);
    }
}

} // namespace beam
