"""The result of beamvib.design."""

from __future__ import annotations

import dataclasses
from typing import Any

import numpy.typing as npt

Array = npt.NDArray[Any]


@dataclasses.dataclass(eq=False, kw_only=True)
class Design:
    """The result of beamvib.design for problems of shape S (S = (1,) for a
    lone problem). It pickles and copies, as beamvib.Analysis does.

    thickness_mm   float64 S + (8,): the design's H1 .. H8, NaN for no design
                   (the best profile so far of a design stopped by
                   max_analyses or time_limit_s, not-converged).
    mass_kg        float64 S: the design's mass, NaN for no design.
    start_mass_kg  float64 S: the start's mass, NaN without a start.
    frequency_hz   float64 S + (modes,): the design's frequencies, lowest first.
    status         object array S: optimal, infeasible, not-converged, or
                   bad-input:ARGUMENT.
    active         object array S of tuples: the constraints that hold with
                   equality ("f1>=12.274", "f2<=45", "mass<=2.5", "H8>=2",
                   "H1<=30", "H3>=H4").
    reason         object array S of str: why an answer is no design (empty
                   for a design).
    analyses       int64 S: the analyses each design took.
    """

    thickness_mm: Array
    mass_kg: Array
    start_mass_kg: Array
    frequency_hz: Array
    status: Array
    active: Array
    reason: Array
    analyses: Array

    def __len__(self) -> int:
        return len(self.status)

    def __repr__(self) -> str:
        shape = self.status.shape
        shown = f"{shape[0]} problem(s)" if len(shape) == 1 else f"{self.status.size} problems of shape {shape}"
        return f"<beamvib.Design of {shown}>"
