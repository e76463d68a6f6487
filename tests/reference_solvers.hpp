#pragma once

namespace beam {

// The LU solver and the eigen routine written as plain loops in the order of
// their algorithms, kept beside the tuned routines of solve/ so that tests can
// demand the same bits from both. Arguments, results and status codes are
// those of leqlud and eigrg.
void leqludReference(double* a, int lda, int n, double* b, int ldb, int m, double& det, int* piv,
                     double tol, int& status);

void eigrgReference(double* a, int lda, int n, int balance, double* realParts, double* imagParts,
                    double* vectors, double* work, int& conditionCode);

} // namespace beam
