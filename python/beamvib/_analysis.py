"""The result of beamvib.analyse and beamvib.read_result_file, and the
batch's columns made from it."""

from __future__ import annotations

import dataclasses
import html
from typing import Any, Optional

import numpy as np
import numpy.typing as npt

from . import _beamvib

Array = npt.NDArray[Any]


@dataclasses.dataclass(eq=False, kw_only=True)
class Analysis:
    """The result of beamvib.analyse or beamvib.read_result_file for beams of
    shape S (S = (1,) for a lone beam or a result file); see
    help(beamvib.analyse) for every field. It pickles and copies, so that
    Dask, multiprocessing and concurrent.futures can hand it back.

    frequency_hz  float64 S + (modes,), Hz, lowest mode first.
    status        object array S of status words.
    positions     float64 (8,), x/L of nodes 2 .. 9.
    mass_kg       float64 S, kg (None for a result file, which holds no
                  material).
    shape         float64 S + (modes, 8), or None without shapes.
    sensitivity, mass_sensitivity, material_sensitivity
                  S + (modes, 10), (modes, 8), (modes, 2) slopes, or None.
    length_mm, width_mm, thickness_mm, modulus_gpa, density_kg_m3
                  the beams as analysed, broadcast to S (for a result file
                  its echo of the dimensions, and no material).
    """

    frequency_hz: Array
    status: Array
    positions: Array
    mass_kg: Optional[Array] = None
    shape: Optional[Array] = None
    sensitivity: Optional[Array] = None
    mass_sensitivity: Optional[Array] = None
    material_sensitivity: Optional[Array] = None
    length_mm: Optional[Array] = None
    width_mm: Optional[Array] = None
    thickness_mm: Optional[Array] = None
    modulus_gpa: Optional[Array] = None
    density_kg_m3: Optional[Array] = None

    def __len__(self) -> int:
        return len(self.status)

    def __repr__(self) -> str:
        extras = [name for name, field in (("shapes", self.shape), ("sensitivities", self.sensitivity))
                  if field is not None]
        beams = self.status.shape
        shown = f"{beams[0]} beam(s)" if len(beams) == 1 else f"{self.status.size} beams of shape {beams}"
        return (f"<beamvib.Analysis of {shown}, {self.frequency_hz.shape[-1]} mode(s)"
                + "".join(f", with {name}" for name in extras) + ">")

    def to_frame(self) -> Any:
        """One row a beam (in C order over S), with the columns beamvib-batch
        writes with --mass, a material and the settings of this result:
        L_mm .. H8_mm, E_GPa, rho_kg_m3, f1_Hz .., m1_w1 .. with shapes,
        df1_dH1 .. with sensitivities, mass_kg, and status as a pandas
        Categorical of the status words."""
        import pandas as pd  # type: ignore[import]

        columns = output_columns(self, mass=True)
        data = {}
        for name, kind, mode, index in columns:
            values = column_values(self, kind, mode, index)
            if values is not None:
                data[name] = np.reshape(values, -1)
        words = _beamvib.status_words() + sorted(set(np.reshape(self.status, -1)) - set(_beamvib.status_words()))
        data["status"] = pd.Categorical(np.reshape(self.status, -1), categories=words)
        return pd.DataFrame(data, index=pd.RangeIndex(self.status.size, name="beam"))

    def to_xarray(self) -> Any:
        """An xarray.Dataset (needs xarray: apt-get install python3-xarray):
        the beams' dimensions ("beam", or beam_0, beam_1 .. for several),
        "mode", "node" (nodes 2 .. 9, with their positions x/L), "segment"
        (1 .. 8) and "parameter" (H1 .. H8, L, b; E, rho) as coordinates,
        each variable with its units as an attribute."""
        import xarray as xr  # type: ignore[import]

        beams = self.status.shape
        dims = ("beam",) if len(beams) == 1 else tuple(f"beam_{d}" for d in range(len(beams)))
        modes = self.frequency_hz.shape[-1]
        coords: dict[str, Any] = {
            "mode": np.arange(1, modes + 1),
            "node": np.arange(2, 10),
            "position": ("node", self.positions, {"long_name": "x / L of the node", "units": "1"}),
            "segment": np.arange(1, 9),
        }
        variables: dict[str, Any] = {
            "frequency_hz": (dims + ("mode",), self.frequency_hz, {"long_name": "natural frequency", "units": "Hz"}),
            "status": (dims, self.status, {"long_name": "status word of the beam's analysis"}),
        }
        optional = [
            ("mass_kg", self.mass_kg, dims, "mass of the beam", "kg"),
            ("shape", self.shape, dims + ("mode", "node"), "normalised deflection", "1"),
            ("sensitivity", self.sensitivity, dims + ("mode", "parameter"), "df/dp of H1 .. H8, L, b", "Hz/mm"),
            ("mass_sensitivity", self.mass_sensitivity, dims + ("mode", "segment"),
             "df per kg added to a segment", "Hz/kg"),
            ("material_sensitivity", self.material_sensitivity, dims + ("mode", "material_parameter"),
             "df/dE, df/drho", "Hz/GPa, Hz/(kg/m^3)"),
            ("length_mm", self.length_mm, dims, "length L", "mm"),
            ("width_mm", self.width_mm, dims, "width b", "mm"),
            ("thickness_mm", self.thickness_mm, dims + ("segment",), "thickness H1 .. H8", "mm"),
            ("modulus_gpa", self.modulus_gpa, dims, "Young's modulus E", "GPa"),
            ("density_kg_m3", self.density_kg_m3, dims, "density rho", "kg/m^3"),
        ]
        for name, values, variable_dims, meaning, units in optional:
            if values is not None:
                variables[name] = (variable_dims, np.asarray(values), {"long_name": meaning, "units": units})
        if self.sensitivity is not None:
            coords["parameter"] = [f"H{j}" for j in range(1, 9)] + ["L", "b"]
            coords["material_parameter"] = ["E", "rho"]
        return xr.Dataset(variables, coords=coords)

    def _repr_html_(self) -> str:
        """For notebooks: the frequencies of the first beams as a small table,
        and how many beams have each status."""
        frequency = np.reshape(self.frequency_hz, (-1, self.frequency_hz.shape[-1]))
        status = np.reshape(self.status, -1)
        shown = min(len(status), 10)
        head = "".join(f"<th>f{k + 1} (Hz)</th>" for k in range(frequency.shape[1]))
        rows = "".join(
            f"<tr><th>{i}</th>" + "".join(f"<td>{value:.6g}</td>" for value in frequency[i])
            + f"<td>{html.escape(str(status[i]))}</td></tr>" for i in range(shown))
        if shown < len(status):
            rows += f"<tr><td colspan=\"{frequency.shape[1] + 2}\">… {len(status) - shown} more</td></tr>"
        words, counts = np.unique(status.astype(str), return_counts=True)
        summary = ", ".join(f"{html.escape(w)}: {c}" for w, c in zip(words, counts))
        return (f"<p>{html.escape(repr(self))}</p>"
                f"<table><thead><tr><th>beam</th>{head}<th>status</th></tr></thead><tbody>{rows}</tbody></table>"
                f"<p>status: {summary}</p>")


def _inputs() -> list[dict[str, Any]]:
    return _beamvib.beam_inputs()


def output_columns(analysis: Analysis, *, mass: bool) -> list[tuple[str, str, int, int]]:
    """The batch's output columns after the line for the settings the
    analysis was made with, every input it holds echoed: (name, kind, mode,
    index) of each."""
    modes = analysis.frequency_hz.shape[-1]
    given = [row["column"] for row in _inputs()
             if not row["required"] and getattr(analysis, row["keyword"], None) is not None]
    columns = _beamvib.output_columns(modes, analysis.shape is not None, given, mass,
                                      analysis.sensitivity is not None)
    return [column for column in columns if column[1] != "line"]


def column_values(analysis: Analysis, kind: str, mode: int, index: int) -> Optional[Array]:
    """The values of one output column of the batch, over the beams' shape;
    None where the analysis holds none (a result file's material)."""
    if kind == "input":
        row = _inputs()[index]
        values = getattr(analysis, row["keyword"], None)
        if values is None:
            return None
        return values[..., row["segment"] - 1] if row["segment"] else values
    if kind == "frequency":
        return analysis.frequency_hz[..., mode - 1]
    if kind == "deflection":
        return None if analysis.shape is None else analysis.shape[..., mode - 1, index - 1]
    if kind == "sensitivity":
        if analysis.sensitivity is None or analysis.material_sensitivity is None:
            return None
        geometry = analysis.sensitivity.shape[-1]
        slope = _inputs()[index]["slope"]
        if slope < geometry:
            return analysis.sensitivity[..., mode - 1, slope]
        return analysis.material_sensitivity[..., mode - 1, slope - geometry]
    if kind == "mass":
        return analysis.mass_kg
    if kind == "status":
        return analysis.status
    raise ValueError(f"no output column of kind {kind}")
