#pragma once

#include <cstddef>

namespace beam {

// Entry (row, col) of a column-major matrix with leading dimension lda.
// Rows and columns are counted from 1, as the numerical routines are written.
constexpr double& at(double* a, int lda, int row, int col)
{
    return a[static_cast<std::ptrdiff_t>(col - 1) * lda + (row - 1)];
}

constexpr const double& at(const double* a, int lda, int row, int col)
{
    return a[static_cast<std::ptrdiff_t>(col - 1) * lda + (row - 1)];
}

} // namespace beam
