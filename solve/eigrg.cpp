#include "solve/eigrg.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/dense_matrix.hpp"
#include "solve/fixed_order.hpp"

namespace beam {

namespace {

// A subdiagonal element counts as zero when it is at most this much of its two
// diagonal neighbours together. The same constant, times the norm of the
// quasi-triangular matrix, stands in for a zero pivot in the back substitution.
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
    const int low = 1;
    const int igh = n;
    for (int m = low + 1; m <= igh - 1; ++m) {
        double h = 0.0;
        ort[m - 1] = 0.0;
        double scale = 0.0;

        // scale the column, so that the squares below neither overflow nor underflow
        for (int i = m; i <= igh; ++i) {
            scale = scale + std::fabs(at(a, lda, i, m - 1));
        }
        if (scale == 0.0) {
            continue;
        }

        // form u and h = |u|^2 / 2, summing from the bottom row up
        for (int i = igh; i >= m; --i) {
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
            for (int i = igh; i >= m; --i) {
                const double u = ort[i - 1];
                f0 = f0 + u * c0[i - 1];
                f1 = f1 + u * c1[i - 1];
                f2 = f2 + u * c2[i - 1];
                f3 = f3 + u * c3[i - 1];
            }
            const double f[4] = {f0 / h, f1 / h, f2 / h, f3 / h};
            for (int q = 0; q < 4; ++q) {
                double* column = &at(a, lda, 1, j + q);
                for (int i = m; i <= igh; ++i) column[i - 1] = column[i - 1] - f[q] * ort[i - 1];
            }
        }
        for (; j <= n; ++j) {
            double* column = &at(a, lda, 1, j);
            double f = 0.0;
            for (int i = igh; i >= m; --i) f = f + ort[i - 1] * column[i - 1];
            f = f / h;
            for (int i = m; i <= igh; ++i) column[i - 1] = column[i - 1] - f * ort[i - 1];
        }

        // form (I - u u'/h) A (I - u u'/h), each row's inner product from the
        // last column back; the rows go a block at a time, each with its own
        // sum, so that the columns are read downwards
        for (int r0 = 1; r0 <= igh; r0 += kRowBlock) {
            const int r1 = std::min(igh, r0 + kRowBlock - 1);
            double f[kRowBlock]; // f[i - r0]: the inner product of row i
            for (int i = r0; i <= r1; ++i) f[i - r0] = 0.0;
            for (int jj = igh; jj >= m; --jj) {
                const double u = ort[jj - 1];
                const double* column = &at(a, lda, 1, jj);
                for (int i = r0; i <= r1; ++i) f[i - r0] = f[i - r0] + u * column[i - 1];
            }
            for (int i = r0; i <= r1; ++i) f[i - r0] = f[i - r0] / h;
            for (int jj = m; jj <= igh; ++jj) {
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
    const int low = 1;
    const int igh = n;

    // start from the identity
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
            at(z, lda, i, j) = 0.0;
        }
        at(z, lda, j, j) = 1.0;
    }

    for (int mp = igh - 1; mp >= low + 1; --mp) {
        // a zero column needed no reflection
        if (at(a, lda, mp, mp - 1) == 0.0) {
            continue;
        }
        for (int i = mp + 1; i <= igh; ++i) {
            ort[i - 1] = at(a, lda, i, mp - 1);
        }
        // The divisor is the negative of h of the reduction, taken in two
        // divisions so that the product of its factors cannot underflow.
        const double first = ort[mp - 1];
        const double second = at(a, lda, mp, mp - 1);
        // four columns at a time, each column its own chain of sums
        int j = mp;
        for (; j + 3 <= igh; j += 4) {
            const double* c0 = &at(z, lda, 1, j); // c0[i - 1] = z(i, j)
            const double* c1 = c0 + lda;
            const double* c2 = c1 + lda;
            const double* c3 = c2 + lda;
            double g0 = 0.0, g1 = 0.0, g2 = 0.0, g3 = 0.0;
            for (int i = mp; i <= igh; ++i) {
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
                for (int i = mp; i <= igh; ++i) column[i - 1] = column[i - 1] + g[q] * ort[i - 1];
            }
        }
        for (; j <= igh; ++j) {
            double* column = &at(z, lda, 1, j);
            double g = 0.0;
            for (int i = mp; i <= igh; ++i) g = g + ort[i - 1] * column[i - 1];
            g = (g / first) / second;
            for (int i = mp; i <= igh; ++i) column[i - 1] = column[i - 1] + g * ort[i - 1];
        }
    }
}

// Steps of a double QR sweep whose row modifications of the far columns are
// applied together.
constexpr int kReflectorBatch = 32;

// One step's reflector of a double QR sweep, as the row modification uses it.
struct RowReflector {
    double x;
    double y;
    double zz;
    double q;
    double r;
    int k;        // it acts on rows k, k + 1 and, unless last, k + 2
    bool notLast; // the step before the end of the sweep has a third row
    bool reflects; // false: the step had nothing to annihilate
};

// The row modification of one step on one column; column[i - 1] is h(i, j),
// and the step's rows k, k + 1, k + 2 are column[k - 1 .. k + 1].
inline void reflectRows(double* column, const RowReflector& f)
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

// Francis double-shift QR iteration on the Hessenberg matrix h, from the bottom
// up, to quasi-triangular form; the transformations are applied to z as well.
// Each eigenvalue (pair) is stored at the position at which it splits off.
// Returns false, at once, when one has not split off after 100 * n iterations:
// wr and wi are then valid only above the failing position.
template <int N>
bool iterateToQuasiTriangular(double* h, int lda, int n, double* wr, double* wi, double* z)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);
    const int low = 1;
    const int igh = n;
    const int iterationLimit = 100 * n;

    // shift taken out of the diagonal by the exceptional shifts so far
    double t = 0.0;

    // search for next eigenvalues
    int en = igh;
    while (en >= low) {
        int its = 0;
        const int na = en - 1;
        const int enm2 = na - 1;

        for (;;) {
            // look for a single small subdiagonal element
            int l = en;
            for (; l > low; --l) {
                const double neighbours = std::fabs(at(h, lda, l - 1, l - 1)) + std::fabs(at(h, lda, l, l));
                if (std::fabs(at(h, lda, l, l - 1)) <= kNegligible * neighbours) {
                    break;
                }
            }

            // form shift: x and y the diagonal, w the off-diagonal product of
            // the trailing 2 x 2 block of the active rows l .. en
            double x = at(h, lda, en, en);
            if (l == en) {
                // one root found
                at(h, lda, en, en) = x + t;
                wr[en - 1] = at(h, lda, en, en);
                wi[en - 1] = 0.0;
                en = na;
                break;
            }
            double y = at(h, lda, na, na);
            double w = at(h, lda, en, na) * at(h, lda, na, en);
            if (l == na) {
                // two roots found: p, q and zz from the diagonal as it stands,
                // then both diagonal elements with the shift put back
                double p = (y - x) / 2.0;
                double q = p * p + w;
                double zz = std::sqrt(std::fabs(q));
                at(h, lda, en, en) = x + t;
                x = at(h, lda, en, en);
                at(h, lda, na, na) = y + t;
                if (q < 0.0) {
                    // complex pair, the positive imaginary part at the upper position
                    wr[na - 1] = x + p;
                    wr[en - 1] = x + p;
                    wi[na - 1] = zz;
                    wi[en - 1] = -zz;
                } else {
                    // real pair (a NaN q ends up here too)
                    zz = p + withSignOf(zz, p);
                    wr[na - 1] = x + zz;
                    wr[en - 1] = wr[na - 1];
                    if (zz != 0.0) {
                        wr[en - 1] = x - w / zz;
                    }
                    wi[na - 1] = 0.0;
                    wi[en - 1] = 0.0;

                    // the plane rotation that makes the block upper triangular
                    x = at(h, lda, en, na);
                    const double s = std::fabs(x) + std::fabs(zz);
                    p = x / s;
                    q = zz / s;
                    const double r = std::sqrt(p * p + q * q);
                    p = p / r;
                    q = q / r;

                    // row modification
                    for (int j = na; j <= n; ++j) {
                        zz = at(h, lda, na, j);
                        at(h, lda, na, j) = q * zz + p * at(h, lda, en, j);
                        at(h, lda, en, j) = q * at(h, lda, en, j) - p * zz;
                    }
                    // column modification
                    for (int i = 1; i <= en; ++i) {
                        zz = at(h, lda, i, na);
                        at(h, lda, i, na) = q * zz + p * at(h, lda, i, en);
                        at(h, lda, i, en) = q * at(h, lda, i, en) - p * zz;
                    }
                    // accumulate transformations
                    for (int i = low; i <= igh; ++i) {
                        zz = at(z, lda, i, na);
                        at(z, lda, i, na) = q * zz + p * at(z, lda, i, en);
                        at(z, lda, i, en) = q * at(z, lda, i, en) - p * zz;
                    }
                }
                en = enm2;
                break;
            }

            if (its == iterationLimit) {
                return false;
            }
            if (its == 10 || its == 20) {
                // form exceptional shift
                t = t + x;
                for (int i = low; i <= en; ++i) {
                    at(h, lda, i, i) = at(h, lda, i, i) - x;
                }
                const double s = std::fabs(at(h, lda, en, na)) + std::fabs(at(h, lda, na, enm2));
                x = 0.75 * s;
                y = x;
                w = -0.4375 * s * s;
            }
            its = its + 1;

            // look for two consecutive small subdiagonal elements; p, q, r
            // become the first column of the double-shift polynomial at row m
            int m = enm2;
            double p = 0.0;
            double q = 0.0;
            double r = 0.0;
            double zz = 0.0;
            for (;; --m) {
                zz = at(h, lda, m, m);
                r = x - zz;
                double s = y - zz;
                p = (r * s - w) / at(h, lda, m + 1, m) + at(h, lda, m, m + 1);
                q = at(h, lda, m + 1, m + 1) - zz - r - s;
                r = at(h, lda, m + 2, m + 1);
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p = p / s;
                q = q / s;
                r = r / s;
                if (m == l) {
                    break;
                }
                const double left = std::fabs(at(h, lda, m, m - 1)) * (std::fabs(q) + std::fabs(r));
                const double neighbours = std::fabs(at(h, lda, m - 1, m - 1)) + std::fabs(zz)
                                          + std::fabs(at(h, lda, m + 1, m + 1));
                const double right = kNegligible * std::fabs(p) * neighbours;
                if (left <= right) {
                    break;
                }
            }

            // clear the two diagonals below the subdiagonal that the step fills
            for (int i = m + 2; i <= en; ++i) {
                at(h, lda, i, i - 2) = 0.0;
                if (i != m + 2) {
                    at(h, lda, i, i - 3) = 0.0;
                }
            }

            // double QR step involving rows l .. en and columns m .. en. The
            // reflectors go in batches of steps k0 .. k1: each one modifies the
            // rows of columns k .. k1 + 2 at once, where the next reflectors are
            // formed, and the rows of the columns beyond at the end of the
            // batch, column by column, each reflector in turn; every element
            // sees the same modifications in the same order as step by step.
            // At a fixed order (the beam's 16) each reflector modifies all its
            // columns at once: the batches pay off for large matrices only.
            constexpr bool batched = N == 0;
            RowReflector batch[batched ? kReflectorBatch : 1];
            int batchStart = m;
            int batchEnd = std::min(na, batchStart + kReflectorBatch - 1);
            for (int k = m; k <= na; ++k) {
                const bool notLast = k != na;
                bool reflects = true;
                if (k != m) {
                    p = at(h, lda, k, k - 1);
                    q = at(h, lda, k + 1, k - 1);
                    r = 0.0;
                    if (notLast) {
                        r = at(h, lda, k + 2, k - 1);
                    }
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (x == 0.0) {
                        // nothing to annihilate: this step is skipped
                        reflects = false;
                    } else {
                        p = p / x;
                        q = q / x;
                        r = r / x;
                    }
                }
                if (reflects) {
                    const double s = withSignOf(std::sqrt(p * p + q * q + r * r), p);
                    if (k != m) {
                        at(h, lda, k, k - 1) = -s * x;
                    } else if (l != m) {
                        at(h, lda, k, k - 1) = -at(h, lda, k, k - 1);
                    }
                    p = p + s;
                    x = p / s;
                    y = q / s;
                    zz = r / s;
                    q = q / p;
                    r = r / p;
                }
                const RowReflector reflector{x, y, zz, q, r, k, notLast, reflects};
                if constexpr (batched) {
                    batch[k - batchStart] = reflector;
                }

                if (reflects) {
                    // row modification of the columns near the diagonal
                    const int nearEnd = batched ? std::min(n, batchEnd + 2) : n;
                    for (int j = k; j <= nearEnd; ++j) {
                        reflectRows(&at(h, lda, 1, j), reflector);
                    }

                    // column modification
                    const int lastRow = std::min(en, k + 3);
                    for (int i = 1; i <= lastRow; ++i) {
                        p = x * at(h, lda, i, k) + y * at(h, lda, i, k + 1);
                        if (notLast) {
                            p = p + zz * at(h, lda, i, k + 2);
                            at(h, lda, i, k + 2) = at(h, lda, i, k + 2) - p * r;
                        }
                        at(h, lda, i, k + 1) = at(h, lda, i, k + 1) - p * q;
                        at(h, lda, i, k) = at(h, lda, i, k) - p;
                    }

                    // accumulate transformations
                    for (int i = low; i <= igh; ++i) {
                        p = x * at(z, lda, i, k) + y * at(z, lda, i, k + 1);
                        if (notLast) {
                            p = p + zz * at(z, lda, i, k + 2);
                            at(z, lda, i, k + 2) = at(z, lda, i, k + 2) - p * r;
                        }
                        at(z, lda, i, k + 1) = at(z, lda, i, k + 1) - p * q;
                        at(z, lda, i, k) = at(z, lda, i, k) - p;
                    }
                }

                if (batched && k == batchEnd) {
                    // row modification of the columns beyond the batch
                    // (four columns side by side: each column's steps form one
                    // chain, the columns are independent)
                    const int count = batchEnd - batchStart + 1;
                    int j = batchEnd + 3;
                    for (; j + 3 <= n; j += 4) {
                        double* c0 = &at(h, lda, 1, j);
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
                        double* column = &at(h, lda, 1, j);
                        for (int b = 0; b < count; ++b) {
                            if (batch[b].reflects) reflectRows(column, batch[b]);
                        }
                    }
                    batchStart = k + 1;
                    batchEnd = std::min(na, batchStart + kReflectorBatch - 1);
                }
            }
        }
    }
    return true;
}

// The eigenvectors from the quasi-triangular h and the transformations z: the
// vectors of the triangular form by back substitution, overwriting the upper
// triangle of h, then multiplied by z into z. A complex pair at na, en (the
// negative imaginary part at en) gets the real part of its vector in column na
// and the imaginary part in column en, for the eigenvalue at na.
template <int N>
void formEigenvectors(double* h, int lda, int n, const double* wr, const double* wi, double* z)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);
    const int low = 1;
    const int igh = n;

    // norm of the quasi-triangular matrix, subdiagonal included
    double norm = 0.0;
    int k = 1;
    for (int i = 1; i <= n; ++i) {
        for (int j = k; j <= n; ++j) {
            norm = norm + std::fabs(at(h, lda, i, j));
        }
        k = i;
    }
    // a zero matrix: the transformations are its eigenvectors
    if (norm == 0.0) {
        return;
    }

    // back substitute to find vectors of the upper triangular form
    for (int en = n; en >= 1; --en) {
        const double p = wr[en - 1];
        const double q = wi[en - 1];
        const int na = en - 1;

        if (q == 0.0) {
            // real vector, last component 1
            int m = en;
            at(h, lda, en, en) = 1.0;
            // diagonal and right side of the lower row of a 2 x 2 block,
            // kept for the upper row that solves both together
            double zz = 0.0;
            double s = 0.0;
            for (int i = na; i >= 1; --i) {
                const double w = at(h, lda, i, i) - p;
                double r = at(h, lda, i, en);
                for (int j = m; j <= na; ++j) {
                    r = r + at(h, lda, i, j) * at(h, lda, j, en);
                }
                if (wi[i - 1] < 0.0) {
                    zz = w;
                    s = r;
                    continue;
                }
                m = i;
                if (wi[i - 1] == 0.0) {
                    double t = w;
                    if (w == 0.0) {
                        t = kNegligible * norm;
                    }
                    at(h, lda, i, en) = -r / t;
                    continue;
                }
                // solve real equations of the 2 x 2 block at rows i, i + 1
                const double x = at(h, lda, i, i + 1);
                const double y = at(h, lda, i + 1, i);
                const double denominator = (wr[i - 1] - p) * (wr[i - 1] - p) + wi[i - 1] * wi[i - 1];
                const double t = (x * s - zz * r) / denominator;
                at(h, lda, i, en) = t;
                if (std::fabs(x) <= std::fabs(zz)) {
                    at(h, lda, i + 1, en) = (-s - y * t) / zz;
                } else {
                    at(h, lda, i + 1, en) = (-r - w * t) / x;
                }
            }
        } else if (q < 0.0) {
            // complex vector of the eigenvalue p - i q; the last component is
            // chosen imaginary so that the vector matrix is triangular
            int m = na;
            if (std::fabs(at(h, lda, en, na)) <= std::fabs(at(h, lda, na, en))) {
                const Quotient c = complexDivide(0.0, -at(h, lda, na, en), at(h, lda, na, na) - p, q);
                at(h, lda, na, na) = c.re;
                at(h, lda, na, en) = c.im;
            } else {
                at(h, lda, na, na) = q / at(h, lda, en, na);
                at(h, lda, na, en) = -(at(h, lda, en, en) - p) / at(h, lda, en, na);
            }
            at(h, lda, en, na) = 0.0;
            at(h, lda, en, en) = 1.0;

            // diagonal and right side of the lower row of a 2 x 2 block
            double zz = 0.0;
            double r = 0.0;
            double s = 0.0;
            for (int i = na - 1; i >= 1; --i) {
                const double w = at(h, lda, i, i) - p;
                double ra = 0.0;
                double sa = at(h, lda, i, en);
                for (int j = m; j <= na; ++j) {
                    ra = ra + at(h, lda, i, j) * at(h, lda, j, na);
                    sa = sa + at(h, lda, i, j) * at(h, lda, j, en);
                }
                if (wi[i - 1] < 0.0) {
                    zz = w;
                    r = ra;
                    s = sa;
                    continue;
                }
                m = i;
                if (wi[i - 1] == 0.0) {
                    const Quotient c = complexDivide(-ra, -sa, w, q);
                    at(h, lda, i, na) = c.re;
                    at(h, lda, i, en) = c.im;
                    continue;
                }
                // solve complex equations of the 2 x 2 block at rows i, i + 1
                const double x = at(h, lda, i, i + 1);
                const double y = at(h, lda, i + 1, i);
                double vr = (wr[i - 1] - p) * (wr[i - 1] - p) + wi[i - 1] * wi[i - 1] - q * q;
                const double vi = (wr[i - 1] - p) * 2.0 * q;
                if (vr == 0.0 && vi == 0.0) {
                    const double size =
                        std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(zz);
                    vr = kNegligible * norm * size;
                }
                const Quotient c = complexDivide(x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr, vi);
                at(h, lda, i, na) = c.re;
                at(h, lda, i, en) = c.im;
                if (std::fabs(x) <= std::fabs(zz) + std::fabs(q)) {
                    const Quotient d =
                        complexDivide(-r - y * at(h, lda, i, na), -s - y * at(h, lda, i, en), zz, q);
                    at(h, lda, i + 1, na) = d.re;
                    at(h, lda, i + 1, en) = d.im;
                } else {
                    at(h, lda, i + 1, na) = (-ra - w * at(h, lda, i, na) + q * at(h, lda, i, en)) / x;
                    at(h, lda, i + 1, en) = (-sa - w * at(h, lda, i, en) - q * at(h, lda, i, na)) / x;
                }
            }
        }
    }

    // multiply by the transformation matrix, from the last column back so that
    // each column is formed before it is overwritten; the rows of a column go
    // a block at a time, each row's sum over kk ascending in its own
    // accumulator, so that z is read down its columns
    for (int j = n; j >= low; --j) {
        const int m = std::min(j, igh);
        const double* vector = &at(h, lda, 1, j); // vector[kk - 1] = h(kk, j)
        double* result = &at(z, lda, 1, j);
        for (int r0 = low; r0 <= igh; r0 += kRowBlock) {
            const int r1 = std::min(igh, r0 + kRowBlock - 1);
            double zz[kRowBlock]; // zz[i - r0]: the sum of row i
            for (int i = r0; i <= r1; ++i) zz[i - r0] = 0.0;
            for (int kk = low; kk <= m; ++kk) {
                const double* column = &at(z, lda, 1, kk);
                const double v = vector[kk - 1];
                for (int i = r0; i <= r1; ++i) zz[i - r0] = zz[i - r0] + column[i - 1] * v;
            }
            for (int i = r0; i <= r1; ++i) result[i - 1] = zz[i - r0];
        }
    }
}

// Undo the balancing on the vectors: row i times the factor of D at i.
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
    // balance by powers of 2, unless switched off
    const bool balanced = balance != 1;
    if (balanced) {
        balanceMatrix<N>(a, lda, n, work);
    }
    // reduce to Hessenberg form by orthogonal similarity
    reduceToHessenberg<N>(a, lda, n, imagParts);
    // accumulate the transformations
    accumulateTransformations<N>(a, lda, n, imagParts, vectors);
    // eigenvalues by the double-shift QR iteration; on failure no vectors
    if (!iterateToQuasiTriangular<N>(a, lda, n, realParts, imagParts, vectors)) {
        conditionCode = kEigrgNoConvergence;
        return;
    }
    // eigenvectors of the quasi-triangular form, then of the matrix
    formEigenvectors<N>(a, lda, n, realParts, imagParts, vectors);
    // undo the balancing, then scale each vector to unit length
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
