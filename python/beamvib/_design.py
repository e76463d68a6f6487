"""The results of beamvib.design and beamvib.design_front."""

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
    kkt_residual   float64 S: the first-order optimality check of each design:
                   | grad objective - sum of multipliers x active gradients |
                   over | grad objective |, the multipliers non-negative (a
                   design is optimal only below 1e-3); NaN for no design.
    limits         tuple of L str: the limits in order, f_min, f_max and
                   f_equal as given, the mass of max_f1_at_mass, each band's
                   low and high edge ("f1_min", "f2_max", "f1_eq",
                   "mass_max", "band1_low", "band1_high"; a repeated name
                   gets "_2").
    margin         float64 S + (L,): how far each quantity is on the safe
                   side of its limit, in margin_unit (Hz, kg for the mass).
    margin_unit    tuple of L str.
    multiplier     float64 S + (L,): how the design's objective moves with
                   each limit's value, in multiplier_unit ("kg_per_Hz": what
                   one hertz more of a target costs in mass); 0 for a limit
                   that is not active, NaN for no design.
    multiplier_unit
                   tuple of L str.
    continuous_mass_kg, continuous_f1_hz
                   float64 S: with thicknesses or thickness_step, the
                   continuous optimum's mass and f1, against which the
                   design of the shop's thicknesses is measured; NaN
                   without them.
    gap_percent    float64 S: what the shop's thicknesses cost, in per cent
                   of the continuous optimum (mass above it, or f1 below it
                   for max_f1_at_mass); NaN without them or for no design.
    """

    thickness_mm: Array
    mass_kg: Array
    start_mass_kg: Array
    frequency_hz: Array
    status: Array
    active: Array
    reason: Array
    analyses: Array
    kkt_residual: Array
    limits: tuple[str, ...]
    margin: Array
    margin_unit: tuple[str, ...]
    multiplier: Array
    multiplier_unit: tuple[str, ...]
    continuous_mass_kg: Array
    continuous_f1_hz: Array
    gap_percent: Array

    def __len__(self) -> int:
        return len(self.status)

    def __repr__(self) -> str:
        shape = self.status.shape
        shown = f"{shape[0]} problem(s)" if len(shape) == 1 else f"{self.status.size} problems of shape {shape}"
        return f"<beamvib.Design of {shown}>"


@dataclasses.dataclass(eq=False, kw_only=True)
class Front:
    """The result of beamvib.design_front: the lightest profile for each f1
    of a range. It pickles and copies, as beamvib.Design does.

    target_f1_hz   float64 (N,): each point's f1 target, rising.
    points         beamvib.Design of shape (N,): each point's design,
                   heavier and higher in f1 from one to the next; its
                   kkt_residual the first-order check of each.
    design         beamvib.Design of shape (1,): the problem's own design.
    start_mass_kg, start_f1_hz
                   float: the start's mass and f1, NaN without start_mm.
    """

    target_f1_hz: Array
    points: Design
    design: Design
    start_mass_kg: float
    start_f1_hz: float

    def __len__(self) -> int:
        return len(self.target_f1_hz)

    def __repr__(self) -> str:
        return f"<beamvib.Front of {len(self)} points>"
