#pragma once

#include "model/assembly.hpp"

namespace beam {

// The order the solvers are instantiated for besides any order: the beam's
// reduced system, with leading dimensions of the same size.
inline constexpr int kBeamOrder = kReducedOrder;

// The solvers' loops are written once, for any order n and leading dimension
// lda, and instantiated twice: with N = 0 they take n and lda as given; with
// N > 0 both are N, known to the compiler, which can then unroll the loops
// and give each fixed-size array its size. The beam's reduced system has
// order 16 with leading dimension 16. Either way every element sees the same
// operations in the same order.
template <int N>
constexpr int fixedOr(int value)
{
    return N > 0 ? N : value;
}

} // namespace beam
