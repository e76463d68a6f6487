#pragma once

namespace beam {

// All eigenvalues and eigenvectors of a real general matrix: Householder
// reduction to upper Hessenberg form with the transformations accumulated,
// the Francis double-shift QR iteration from the bottom up, back substitution
// for the vectors, each vector (complex pair: both columns together) scaled to
// unit Euclidean norm. The eigenvalues are not sorted: each stands at the
// position at which it split off.
//
//   a              in      lda x n, column-major; destroyed.
//   lda            in      leading dimension, at least n.
//   n              in      order, at least 1.
//   balance        in      1: no balancing; any other value: diagonal scaling
//                          by powers of 2 first, vectors transformed back.
//   realParts      out     n real parts, wr.
//   imagParts      out     n imaginary parts, wi. A complex conjugate pair
//                          stands at positions j, j + 1 with wi(j) > 0 and
//                          wi(j+1) < 0, its real part at both.
//   vectors        out     lda x n: column j belongs to the eigenvalue at j; for
//                          a pair at j, j+1 the real and imaginary parts of the
//                          vector of the eigenvalue at j.
//   work           work    n doubles.
//   conditionCode  out     0 normal; 10000 order 1 (the element itself, vector
//                          1); 20000 no convergence after 100 * n iterations on
//                          one eigenvalue (only positions above the failing one
//                          are valid, no vectors); 30000 n < 1 or lda < n.
void eigrg(double* a, int lda, int n, int balance, double* realParts, double* imagParts,
           double* vectors, double* work, int& conditionCode);

inline constexpr int kEigrgOrderOne = 10000;
inline constexpr int kEigrgNoConvergence = 20000;
inline constexpr int kEigrgInvalidArguments = 30000;

} // namespace beam
