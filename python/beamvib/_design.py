"""The results of beamvib.design and beamvib.design_front."""

from __future__ import annotations

import dataclasses
from typing import Any, Optional

import numpy as np

from . import _beamvib
from ._analysis import INPUTS, Counts, Floats, PerBeam, Words, _per_beam
from ._labels import Coordinates



@dataclasses.dataclass(eq=False, kw_only=True)
class Design(PerBeam):
    """The result of beamvib.design for problems of shape S (S = (1,) for a
    lone problem). It pickles and copies, as beamvib.Analysis does, and its
    problems are selected as an array's elements are:
    design[design.status == "optimal"].

    length_mm, width_mm, modulus_gpa, density_kg_m3, tip_mass_kg
                   float64 S: each problem's beam, material and tip mass, as
                   given (copies the result owns); the tip mass enters the
                   frequencies, never mass_kg.
    poisson_ratio, tip_load_n
                   the same of the inputs given only when asked for, or None.
    thickness_mm   float64 S + (8,): the design's H1 .. H8, NaN for no design
                   (the best profile so far of a design stopped by
                   max_analyses or time_limit_s, not-converged).
    mass_kg        float64 S: the design's mass, NaN for no design.
    start_mass_kg  float64 S: the start's mass, NaN without a start.
    frequency_hz   float64 S + (modes,): the design's frequencies, lowest first.
    continuous_mass_kg, continuous_f1_hz
                   float64 S: with thicknesses or thickness_step, the
                   continuous optimum's mass and f1, against which the
                   design of the shop's thicknesses is measured; NaN
                   without them.
    gap_percent    float64 S: what the shop's thicknesses cost, in per cent
                   of the continuous optimum (mass above it, or f1 below it
                   for max_f1_at_mass); NaN without them or for no design.
    shop_thicknesses
                   bool: whether the shop's thicknesses (thicknesses or
                   thickness_step) were asked for, so that to_frame() has
                   the three columns above, as the program's table has them.
    active         object array S of tuples: the constraints that hold with
                   equality ("f1>=12.274", "f2<=45", "mass<=2.5", "H8>=2",
                   "H1<=30", "H3>=H4").
    analyses       int64 S: the analyses each design took.
    status         object array S: optimal, infeasible, not-converged, or
                   bad-input:ARGUMENT.
    reason         object array S of str: why an answer is no design (empty
                   for a design).
    kkt_residual   float64 S: the first-order optimality check of each design:
                   | grad objective - sum of multipliers x active gradients |
                   over | grad objective |, the multipliers non-negative (a
                   design is optimal only below 1e-2); NaN for no design.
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
    beam_dims, beam_coords
                   as for beamvib.Analysis: the dimensions and coordinates
                   of xarray inputs, else None.
    """

    # In the order of beamvib-design's columns (margin and multiplier
    # interleaved there, limit by limit).
    length_mm: Floats = _per_beam()
    width_mm: Floats = _per_beam()
    modulus_gpa: Floats = _per_beam()
    density_kg_m3: Floats = _per_beam()
    tip_mass_kg: Floats = _per_beam()
    poisson_ratio: Optional[Floats] = _per_beam(default=None)
    tip_load_n: Optional[Floats] = _per_beam(default=None)
    thickness_mm: Floats = _per_beam(trailing=1)
    mass_kg: Floats = _per_beam()
    start_mass_kg: Floats = _per_beam()
    frequency_hz: Floats = _per_beam(trailing=1)
    continuous_mass_kg: Floats = _per_beam()
    continuous_f1_hz: Floats = _per_beam()
    gap_percent: Floats = _per_beam()
    shop_thicknesses: bool = False
    active: Words = _per_beam()
    kkt_residual: Floats = _per_beam()
    margin: Floats = _per_beam(trailing=1)
    multiplier: Floats = _per_beam(trailing=1)
    analyses: Counts = _per_beam()
    status: Words = _per_beam()
    reason: Words = _per_beam()
    limits: tuple[str, ...]
    margin_unit: tuple[str, ...]
    multiplier_unit: tuple[str, ...]
    beam_dims: Optional[tuple[str, ...]] = None
    beam_coords: Optional[Coordinates] = None

    def __repr__(self) -> str:
        shape = self.status.shape
        shown = f"{shape[0]} problem(s)" if len(shape) == 1 else f"{self.status.size} problems of shape {shape}"
        return f"<beamvib.Design of {shown}>"

    def to_frame(self) -> Any:
        """One row a problem (in C order over S), with the columns of
        beamvib-design --csv --optimality and a material: L_mm, b_mm, E_GPa,
        rho_kg_m3, H1_mm .. H8_mm, mass_kg, start_mass_kg, f1_Hz .., (with
        the shop's thicknesses continuous_mass_kg, continuous_f1_Hz,
        gap_percent), active
        (its words joined by ";"), kkt_residual, each limit's margin and
        multiplier (f1_min_margin_Hz, f1_min_multiplier_kg_per_Hz ..),
        analyses, status, reason; NaN where an answer is no design, as the
        program's empty cells."""
        import pandas as pd  # type: ignore[import]

        # The names the batch's table gives the same quantities, from its
        # one column list and its table of inputs (mass_kg and status are
        # named as its columns already); the design's own fields under their
        # own names.
        batch = _beamvib.output_columns(self.frequency_hz.shape[-1], False, [], False, False)
        alone = {row.keyword: row.column for row in INPUTS if not row.segment}
        # A field with an axis of its own: one column for each entry along it.
        segments = sorted((row for row in INPUTS if row.segment), key=lambda row: row.segment)
        along = {segments[0].keyword: [row.column for row in segments],
                 "frequency_hz": [name for name, kind, _, _ in batch if kind == "frequency"]}
        beams = self.status.size
        flat: dict[str, Any] = {}
        for name, trailing in self._beam_fields():
            values = getattr(self, name)
            if values is None:
                continue
            own = int(np.prod(values.shape[values.ndim - trailing:]))
            flat[name] = np.reshape(values, (beams, own)) if trailing else np.reshape(values, beams)
        # The shop's columns are there when the shop's thicknesses were asked
        # for, also where no problem has a design.
        shop = {"continuous_mass_kg": "continuous_mass_kg", "continuous_f1_hz": "continuous_f1_Hz",
                "gap_percent": "gap_percent"}
        columns: dict[str, Any] = {}
        for name, values in flat.items():
            if name in shop:
                if self.shop_thicknesses:
                    columns[shop[name]] = values
            elif name == "margin":
                # Limit by limit, its margin and its multiplier, as the program's columns.
                for j, limit in enumerate(self.limits):
                    columns[f"{limit}_margin_{self.margin_unit[j]}"] = values[:, j]
                    columns[f"{limit}_multiplier_{self.multiplier_unit[j]}"] = flat["multiplier"][:, j]
            elif name == "multiplier":
                continue
            elif name in along:
                columns.update({along[name][j]: values[:, j] for j in range(values.shape[1])})
            elif name == "active":
                columns[name] = np.array([";".join(words) for words in values], dtype=object)
            else:
                columns[alone.get(name, name)] = values
        return pd.DataFrame(columns, index=self._beam_index("problem"))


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

    target_f1_hz: Floats
    points: Design
    design: Design
    start_mass_kg: float
    start_f1_hz: float

    def __len__(self) -> int:
        return len(self.target_f1_hz)

    def __repr__(self) -> str:
        return f"<beamvib.Front of {len(self)} points>"
