#include "solve/leqlud.hpp"

#include <cmath>

#include "model/dense_matrix.hpp"

namespace beam {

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
            // Rows above the diagonal: apply the earlier row exchanges to this
            // column and complete U(i, j).
            for (int i = 1; i <= j - 1; ++i) {
                double s = 0.0;
                for (int k = 1; k <= i - 1; ++k) {
                    const double product = at(a, lda, i, k) * at(a, lda, k, j);
                    s = s + product;
                }
                const int r = piv[i - 1];
                const double t = at(a, lda, r, j);
                at(a, lda, r, j) = at(a, lda, i, j);
                at(a, lda, i, j) = t + s;
            }

            // Rows on and below the diagonal, the pivot candidates. The first
            // column has no updates and is not touched (adding a zero sum
            // would turn a -0 into +0).
            if (j >= 2) {
                for (int i = j; i <= n; ++i) {
                    double s = 0.0;
                    for (int k = 1; k <= j - 1; ++k) {
                        const double product = at(a, lda, i, k) * at(a, lda, k, j);
                        s = s + product;
                    }
                    at(a, lda, i, j) = at(a, lda, i, j) + s;
                }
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
                const double magnitude = std::fabs(at(a, lda, i, j));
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

            det = at(a, lda, j, j) * det;

            // Store the multipliers with their sign reversed: a true division
            // by the negated pivot, no reciprocal.
            if (j < n) {
                const double t = -at(a, lda, j, j);
                for (int i = j + 1; i <= n; ++i) {
                    at(a, lda, i, j) = at(a, lda, i, j) / t;
                }
            }
        }
    }

    // Solve each right-hand side with the factors.
    for (int c = 1; c <= m; ++c) {
        // Forward substitution, exchanging rows of B as the decomposition did.
        for (int i = 1; i <= n; ++i) {
            double s = 0.0;
            for (int k = 1; k <= i - 1; ++k) {
                const double product = at(a, lda, i, k) * at(b, ldb, k, c);
                s = s + product;
            }
            const int r = piv[i - 1];
            const double t = at(b, ldb, r, c);
            at(b, ldb, r, c) = at(b, ldb, i, c);
            at(b, ldb, i, c) = t + s;
        }

        // Back substitution with U.
        at(b, ldb, n, c) = at(b, ldb, n, c) / at(a, lda, n, n);
        for (int i = n - 1; i >= 1; --i) {
            double s = 0.0;
            for (int k = i + 1; k <= n; ++k) {
                const double product = at(a, lda, i, k) * at(b, ldb, k, c);
                s = s + product;
            }
            const double difference = at(b, ldb, i, c) - s;
            at(b, ldb, i, c) = difference / at(a, lda, i, i);
        }
    }

    status = 0;
}

} // namespace beam
