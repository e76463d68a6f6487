#include "solve/leqlud.hpp"

#include <algorithm>
#include <cmath>

#include "model/dense_matrix.hpp"
#include "solve/fixed_order.hpp"

namespace beam {

namespace {

// Sums of products are formed a block of rows at a time, each row's sum in its
// own accumulator on the stack, so that the factors are read down their
// columns; rows in a block, as many accumulators.
constexpr int kRowBlock = 64;

// Columns of the factors applied in one pass over a block of accumulators.
constexpr int kColumnGroup = 4;

// Right-hand sides whose back substitutions run side by side: the sums of one
// column are a single chain of additions, so several columns keep the adder busy.
constexpr int kRhsGroup = 8;

// Applies columns 1 .. p of the stored factors to the column x (x[0] is row 1),
// as the left-looking elimination does:
//   rows i = 1 .. p in turn:  S = sum over k < i of A(i, k) x(k); with r = piv(i),
//                             T = x(r); x(r) = x(i); x(i) = T + S;
//   rows i = p + 1 .. n:      x(i) = x(i) + S, S = sum over k <= p of A(i, k) x(k).
// Each S starts at 0 and takes its terms in ascending k, as the formula reads;
// only the loops are turned so that column k of A is read downwards for a block
// of rows at once, each row keeping its own sum.
template <int N>
void applyEarlierColumns(const double* a, int lda, int n, int p, const int* piv, double* x)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);
    for (int r0 = 1; r0 <= n; r0 += kRowBlock) {
        const int r1 = std::min(n, r0 + kRowBlock - 1);
        double sum[kRowBlock]; // sum[i - r0]: S of row i so far
        for (int i = r0; i <= r1; ++i) sum[i - r0] = 0.0;

        // Columns 1 .. p contribute to the rows of this block below them.
        const int kEnd = std::min(p, r1);
        for (int k = 1; k <= kEnd; k += kColumnGroup) {
            const int g = std::min(kColumnGroup, kEnd - k + 1);

            // Rows k .. k + g - 1 take the terms of this group above them, then
            // are completed; their x is what the later terms multiply.
            double u[kColumnGroup];
            for (int t = 0; t < g; ++t) {
                const int row = k + t;
                if (row >= r0) {
                    double s = sum[row - r0];
                    for (int q = 0; q < t; ++q) {
                        const double product = at(a, lda, row, k + q) * u[q];
                        s = s + product;
                    }
                    const int r = piv[row - 1];
                    const double swapped = x[r - 1];
                    x[r - 1] = x[row - 1];
                    x[row - 1] = swapped + s;
                }
                u[t] = x[row - 1];
            }

            // The rows of the block below the group take all g terms, in order.
            // Indices stay inside the arrays: a pointer moved before the start
            // of sum or of the matrix is undefined, even if never read there.
            const int first = std::max(k + g, r0);
            if (g == kColumnGroup) {
                const double* l0 = &at(a, lda, 1, k); // l0[i - 1] = A(i, k)
                const double* l1 = l0 + lda;
                const double* l2 = l1 + lda;
                const double* l3 = l2 + lda;
                const double u0 = u[0], u1 = u[1], u2 = u[2], u3 = u[3];
                for (int i = first; i <= r1; ++i) {
                    double s = sum[i - r0];
                    s = s + l0[i - 1] * u0;
                    s = s + l1[i - 1] * u1;
                    s = s + l2[i - 1] * u2;
                    s = s + l3[i - 1] * u3;
                    sum[i - r0] = s;
                }
            } else {
                for (int q = 0; q < g; ++q) {
                    const double* l = &at(a, lda, 1, k + q);
                    const double uq = u[q];
                    for (int i = first; i <= r1; ++i) sum[i - r0] = sum[i - r0] + l[i - 1] * uq;
                }
            }
        }

        // Rows below p add their sum to what they hold.
        for (int i = std::max(p + 1, r0); i <= r1; ++i) x[i - 1] = x[i - 1] + sum[i - r0];
    }
}

// Back substitution with U for G right-hand-side columns side by side:
// x(n) = x(n) / A(n, n), then for i = n - 1 .. 1:
// x(i) = (x(i) - S) / A(i, i), S = sum over k = i + 1 .. n of A(i, k) x(k) in
// ascending k. Each column keeps its own chain of sums.
template <int N, int G>
void backSubstitute(const double* a, int lda, int n, double* const* x)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);
    for (int t = 0; t < G; ++t) x[t][n - 1] = x[t][n - 1] / at(a, lda, n, n);
    for (int i = n - 1; i >= 1; --i) {
        double s[G];
        for (int t = 0; t < G; ++t) s[t] = 0.0;
        for (int k = i + 1; k <= n; ++k) {
            const double aik = at(a, lda, i, k);
            for (int t = 0; t < G; ++t) s[t] = s[t] + aik * x[t][k - 1];
        }
        const double diagonal = at(a, lda, i, i);
        for (int t = 0; t < G; ++t) {
            const double difference = x[t][i - 1] - s[t];
            x[t][i - 1] = difference / diagonal;
        }
    }
}

// The decomposition and the solves of leqlud after the checks, for order and
// leading dimensions N (0: any).
template <int N>
void factorAndSolve(double* a, int lda, int n, double* b, int ldb, int m, double& det, int* piv, double tol,
                    int& status)
{
    n = fixedOr<N>(n);
    lda = fixedOr<N>(lda);
    ldb = fixedOr<N>(ldb);

    // Start the determinant only when the caller asked for one. A zero is
    // still multiplied and negated below and stays a zero of either sign,
    // unless an infinite pivot turns it into NaN.
    if (det != 0.0) {
        det = 1.0;
    }

    if (status == 0) {
        // Decompose column by column: column j takes all updates of columns
        // 1 .. j - 1 when its turn comes.
        for (int j = 1; j <= n; ++j) {
            double* column = &at(a, lda, 1, j);

            // Rows above the diagonal take the earlier row exchanges and
            // complete U(i, j); rows on and below it, the pivot candidates,
            // take their updates. The first column has no updates and is not
            // touched (adding a zero sum would turn a -0 into +0).
            if (j >= 2) {
                applyEarlierColumns<N>(a, lda, n, j - 1, piv, column);
            }

            // Look for the largest candidate. Only a strictly larger magnitude
            // displaces the current row, so ties keep the lower row; written
            // as "not <=" so that a NaN displaces, and is displaced by, any
            // other candidate.
            // When every candidate is 0 the maximum stays 0 and the step
            // stops, so the row chosen before the search never counts.
            double largest = 0.0;
            int pivotRow = j;
            for (int i = j; i <= n; ++i) {
                const double magnitude = std::fabs(column[i - 1]);
                if (!(magnitude <= largest)) {
                    largest = magnitude;
                    pivotRow = i;
                }
            }

            // Stop on a pivot below the tolerance, and on a NaN one.
            if (!(largest >= tol)) {
                status = j;
                return;
            }

            // Exchange the rows in the columns done so far; later columns take
            // the exchange in their own turn.
            piv[j - 1] = pivotRow;
            if (pivotRow != j) {
                for (int k = 1; k <= j; ++k) {
                    const double t = at(a, lda, pivotRow, k);
                    at(a, lda, pivotRow, k) = at(a, lda, j, k);
                    at(a, lda, j, k) = t;
                }
                det = -det;
            }

            det = column[j - 1] * det;

            // Store the multipliers with their sign reversed: a true division
            // by the negated pivot, no reciprocal.
            if (j < n) {
                const double t = -column[j - 1];
                for (int i = j + 1; i <= n; ++i) {
                    column[i - 1] = column[i - 1] / t;
                }
            }
        }
    }

    // Forward substitution, exchanging rows of B as the decomposition did:
    // every row of each column is completed in turn.
    for (int c = 1; c <= m; ++c) {
        applyEarlierColumns<N>(a, lda, n, n, piv, &at(b, ldb, 1, c));
    }

    // Back substitution with U, a group of columns at a time. The columns are
    // independent, so solving them side by side changes no result.
    for (int c = 1; c <= m; c += kRhsGroup) {
        double* x[kRhsGroup];
        const int g = std::min(kRhsGroup, m - c + 1);
        for (int t = 0; t < g; ++t) x[t] = &at(b, ldb, 1, c + t);
        switch (g) {
        case 8: backSubstitute<N, 8>(a, lda, n, x); break;
        case 7: backSubstitute<N, 7>(a, lda, n, x); break;
        case 6: backSubstitute<N, 6>(a, lda, n, x); break;
        case 5: backSubstitute<N, 5>(a, lda, n, x); break;
        case 4: backSubstitute<N, 4>(a, lda, n, x); break;
        case 3: backSubstitute<N, 3>(a, lda, n, x); break;
        case 2: backSubstitute<N, 2>(a, lda, n, x); break;
        default: backSubstitute<N, 1>(a, lda, n, x); break;
        }
    }

    status = 0;
}

} // namespace

// The factors are kept with the multipliers' sign reversed (-L below the
// diagonal), so every update below adds products of stored values. Each sum
// starts at 0 and takes its terms in ascending k; the last bit of the dynamic
// matrix depends on that order.
void leqlud(double* a, int lda, int n, double* b, int ldb, int m, double& det, int* piv,
            double tol, int& status)
{
    // Refuse the call before anything is written.
    if (n < 2 || n > lda || n > ldb || m < 0 || tol <= 0.0) {
        status = kLeqludInvalidArguments;
        return;
    }

    if (n == kBeamOrder && lda == kBeamOrder && ldb == kBeamOrder) {
        factorAndSolve<kBeamOrder>(a, lda, n, b, ldb, m, det, piv, tol, status);
    } else {
        factorAndSolve<0>(a, lda, n, b, ldb, m, det, piv, tol, status);
    }
}

} // namespace beam
