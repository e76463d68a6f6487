#pragma once

namespace beam {

// Solves A X = B for a square A of order n and m right-hand-side columns by LU
// decomposition with partial pivoting (Doolittle form, left-looking, column by
// column). The factors replace A and the solutions replace B.
//
//   a      in/out  lda x n, column-major. On return after a decomposition:
//                  U on and above the diagonal, the multipliers with their
//                  sign reversed (-L) below it, rows exchanged physically.
//   lda    in      leading dimension of a, at least n.
//   n      in      order, at least 2.
//   b      in/out  ldb x m, column-major: right-hand sides in, solutions out.
//   ldb    in      leading dimension of b, at least n (also when m = 0).
//   m      in      number of right-hand sides, at least 0; 0 decomposes only.
//   det    in/out  zero: no determinant wanted. Non-zero: the determinant of
//                  A on return after a decomposition, 1.0 after a solve-only
//                  call.
//   piv    out/in  n entries: piv[j-1] is the row exchanged with row j at step
//                  j. Written by a decomposition, read by a solve-only call.
//   tol    in      smallest pivot magnitude accepted (absolute), above 0.
//   status in/out  on entry 0: decompose, then solve; non-zero: a and piv
//                  already hold factors, solve only. On return 0, the step
//                  1..n whose pivot fell below tol (b untouched), or 30000 for
//                  invalid arguments (nothing touched).
//
// Only rows 1..n of a and b, columns 1..n of a and 1..m of b are touched.
void leqlud(double* a, int lda, int n, double* b, int ldb, int m, double& det, int* piv,
            double tol, int& status);

inline constexpr int kLeqludInvalidArguments = 30000;

} // namespace beam
