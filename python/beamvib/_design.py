"""The result of beamvib.design."""

from __future__ import annotations

import dataclasses
from typing import Any

import numpy as np
import numpy.typing as npt

from . import _beamvib
from ._analysis import Floats, PerBeam, Words, _per_beam

#: Counts of the problems, as the analyses each design took.
Counts = npt.NDArray[np.int64]


@dataclasses.dataclass(eq=False, kw_only=True)
class Design(PerBeam):
    """The result of beamvib.design for problems of shape S (S = (1,) for a
    lone problem). It pickles and copies, as beamvib.Analysis does, and its
    problems are selected as an array's elements are:
    design[design.status == "optimal"].

    length_mm, width_mm, modulus_gpa, density_kg_m3
                   float64 S: each problem's beam and material, as given
                   (copies the result owns).
    thickness_mm   float64 S + (8,): the design's H1 .. H8, NaN for no design
                   (the best profile so far of a design stopped by
                   max_analyses or time_limit_s, not-converged).
    mass_kg        float64 S: the design's mass, NaN for no design.
    start_mass_kg  float64 S: the start's mass, NaN without a start.
    frequency_hz   float64 S + (modes,): the design's frequencies, lowest first.
    active         object array S of tuples: the constraints that hold with
                   equality ("f1>=12.274", "f2<=45", "mass<=2.5", "H8>=2",
                   "H1<=30", "H3>=H4").
    analyses       int64 S: the analyses each design took.
    status         object array S: optimal, infeasible, not-converged, or
                   bad-input:ARGUMENT.
    reason         object array S of str: why an answer is no design (empty
                   for a design).
    """

    # In the order of beamvib-design's columns.
    length_mm: Floats = _per_beam()
    width_mm: Floats = _per_beam()
    modulus_gpa: Floats = _per_beam()
    density_kg_m3: Floats = _per_beam()
    thickness_mm: Floats = _per_beam(trailing=1)
    mass_kg: Floats = _per_beam()
    start_mass_kg: Floats = _per_beam()
    frequency_hz: Floats = _per_beam(trailing=1)
    active: Words = _per_beam()
    analyses: Counts = _per_beam()
    status: Words = _per_beam()
    reason: Words = _per_beam()

    def __repr__(self) -> str:
        shape = self.status.shape
        shown = f"{shape[0]} problem(s)" if len(shape) == 1 else f"{self.status.size} problems of shape {shape}"
        return f"<beamvib.Design of {shown}>"

    def to_frame(self) -> Any:
        """One row a problem (in C order over S), with the columns of
        beamvib-design --csv and a material: L_mm, b_mm, E_GPa, rho_kg_m3,
        H1_mm .. H8_mm, mass_kg, start_mass_kg, f1_Hz .., active (its words
        joined by ";"), analyses, status, reason; NaN where an answer is no
        design, as the program's empty cells."""
        import pandas as pd  # type: ignore[import]

        # The names the batch's table gives the same quantities, from its
        # one column list; the design's own fields under their own names.
        batch = {(kind, mode if kind == "frequency" else index): name for name, kind, mode, index
                 in _beamvib.output_columns(self.frequency_hz.shape[-1], False, True, True, False)}
        alone = {"length_mm": ("dimension", 0), "width_mm": ("dimension", 1), "modulus_gpa": ("modulus", 0),
                 "density_kg_m3": ("density", 0), "mass_kg": ("mass", 0), "status": ("status", 0)}
        # A field with an axis of its own: one column for each entry along it.
        along = {"thickness_mm": ("dimension", 2), "frequency_hz": ("frequency", 1)}
        columns: dict[str, Any] = {}
        beams = self.status.size
        for name, trailing in self._beam_fields():
            values = getattr(self, name)
            flat = np.reshape(values, (beams, int(np.prod(values.shape[values.ndim - trailing:])))) if trailing \
                else np.reshape(values, beams)
            if trailing:
                for j in range(flat.shape[1]):
                    kind, first = along.get(name, ("", 1))
                    columns[batch[(kind, first + j)] if kind else f"{name}_{j + 1}"] = flat[:, j]
            elif name == "active":
                columns[name] = np.array([";".join(words) for words in flat], dtype=object)
            else:
                columns[batch[alone[name]] if name in alone else name] = flat
        return pd.DataFrame(columns, index=pd.RangeIndex(self.status.size, name="problem"))
