#pragma once

// Non-negative least squares, the active-set method of Lawson and Hanson
// ("Solving Least Squares Problems", 1974, chapter 23): the x >= 0 that
// minimises || A x - b ||. The design's optimality check fits the
// objective's gradient with the gradients of the active constraints by it.

#include <array>

#include "model/element_tables.hpp"

namespace beam {

// The most columns: every limit (an equality twice), every bound and every
// monotone pair of a design.
inline constexpr int kMaxNnlsColumns = 128;
inline constexpr int kMaxNnlsRows = kElementCount;

struct NnlsMatrix {
    std::array<double, kMaxNnlsRows * kMaxNnlsColumns> a{}; // column-major, leading dimension kMaxNnlsRows
    int rows = 0;
    int columns = 0;

    double& at(int row, int column) { return a[static_cast<std::size_t>(column * kMaxNnlsRows + row)]; }
    double at(int row, int column) const { return a[static_cast<std::size_t>(column * kMaxNnlsRows + row)]; }
};

// Solves min || A x - b || subject to x >= 0:
//
//   a         in    rows x columns, rows <= kMaxNnlsRows, columns <= kMaxNnlsColumns.
//   b         in    the rows' right-hand side.
//   x         out   the solution, columns values, each >= 0.
//   residual  out   || A x - b ||.
//
// Returns false when the arguments are out of range or the iterations did
// not end (3 x columns of them). Allocates nothing, keeps no state.
bool nnls(const NnlsMatrix& a, const std::array<double, kMaxNnlsRows>& b, std::array<double, kMaxNnlsColumns>& x,
          double& residual);

} // namespace beam
