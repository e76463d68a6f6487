#pragma once

#include "optimise/design_problem.hpp"
#include "optimise/local_search.hpp"

namespace beam {

// The design of one beam:
//
//   problem  in    a problem that checkDesignProblem passed.
//   work     work  the analyses; one SearchWork serves one design at a time,
//                  so each thread keeps its own.
//   answer   out   the status, and the design when it is optimal.
//
// The frequencies are taken by their order, lowest first, as every front
// end reports them; over the profiles of the bounds they are smooth
// functions of the thicknesses except where two modes meet, so limits on
// f_k need no tracking of modes. A band [lo, hi] is not one smooth limit:
// the profiles that clear it fall apart into one piece per gap, mode m at
// most lo and mode m + 1 at least hi. Each gap that the bounds can reach
// (the lowest f_m within the bounds at most lo, the highest f_m+1 at least
// hi) is solved as its own smooth problem from problem.starts starts, and
// the best that meets every limit is the design; of several bands, every
// order of gaps, at most 512 choices.
//
// A limit that cannot be met is found before the search where it can be
// told alone: the highest (lowest) f_k within the bounds is sought first
// (from two starts) when the heaviest (lightest) profile does not already
// meet it. When no
// start meets the limits, the limits are taken one after another, each with
// those before it held, until one whose best value misses it: that one is
// the answer's unmet constraint. When even that gives no clear answer, the
// answer is not-converged.
//
// Every local search is NLopt's SLSQP (localSearch); only a run that NLopt
// ends with a success code at a point that meets every limit on the
// program's own frequencies counts. Everything is deterministic: the same
// problem gives the same bits on every machine, build and thread.
//
// The whole design stops before its next analysis once it has taken
// problem.maxAnalyses analyses, once problem.timeLimit seconds have passed,
// or when work.interrupt asks: the answer is then not-converged with
// answer.stop saying why, and holds the best profile that meets the limits
// found so far (answer.hasProfile), analysed once more as a design is. With
// maxAnalyses alone the answer is as deterministic as any other.
void designBeam(const DesignProblem& problem, SearchWork& work, DesignAnswer& answer);

// Whether the beams of a problem that checkDesignProblem passed can be
// analysed at all: the start, and the thinnest and the thickest profile of
// the bounds, each through the model up to its dynamic matrix
// (outOfRangeInput, no eigenvalues, no analysis counted). A beam whose
// mass or matrices leave the range of a double (a width of 1e308 mm) is a
// fault of the input the analysis names, outOfRange: the input itself (L,
// b, E, rho, ...), the start's thickness (startProfile) or the bounds or the
// fixed thickness of that segment. designBeam answers such a problem
// not-converged (NLopt: invalid-arguments), as any it cannot search; front
// ends ask first and name the value.
ProblemCheck checkDesignBeams(const DesignProblem& problem, SearchWork& work);

} // namespace beam
