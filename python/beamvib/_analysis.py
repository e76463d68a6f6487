"""The result of beamvib.analyse and beamvib.read_result_file, and the
batch's columns made from it."""

from __future__ import annotations

import dataclasses
import html
from typing import Any, Optional, TypeVar

import numpy as np
import numpy.typing as npt

from . import _beamvib

Array = npt.NDArray[Any]
#: Numbers of the beams, in the units the field's name says.
Floats = npt.NDArray[np.float64]
#: Words of the beams (str objects), as the status.
Words = npt.NDArray[np.object_]

_Beams = TypeVar("_Beams", bound="PerBeam")


def _per_beam(*, default: Any = dataclasses.MISSING, trailing: int = 0) -> Any:
    """A field with one entry per beam: an array of the beams' shape S and
    `trailing` axes of its own after it (the modes, the segments)."""
    return dataclasses.field(default=default, metadata={"trailing": trailing})


class PerBeam:
    """Selection of the beams of a result as numpy selects an array's
    elements, over the beams' shape S alone: result[result.status == "ok"],
    result[2:5], result[[0, 7]], result[3] (a lone beam of shape ()). Each
    field with one entry per beam is taken at the same beams, the others
    (positions) as they are; the selection owns copies, as numpy's advanced
    indexing gives them."""

    def _beam_fields(self) -> list[tuple[str, int]]:
        return [(f.name, f.metadata["trailing"]) for f in dataclasses.fields(self)
                if "trailing" in f.metadata]

    def _beam_shape(self) -> tuple[int, ...]:
        status: Words = getattr(self, "status")
        return status.shape

    def __getitem__(self: _Beams, key: Any) -> _Beams:
        beams = self._beam_shape()
        if isinstance(key, PerBeam):
            raise TypeError("a result is selected by an index or a mask of its beams, not by another result")
        mask = np.asarray(key) if isinstance(key, (list, np.ndarray)) else None
        if mask is not None and mask.dtype == np.bool_ and mask.shape != beams[:mask.ndim]:
            raise IndexError(f"a mask of shape {mask.shape} does not select among beams of shape {beams}")
        # Where the selected beams stand in C order over S, in the shape numpy
        # gives the selection (() for one beam).
        chosen = np.asarray(np.arange(int(np.prod(beams)), dtype=np.intp).reshape(beams)[key])
        changes: dict[str, Any] = {}
        for name, trailing in self._beam_fields():
            values = getattr(self, name)
            if values is not None:
                own = values.shape[values.ndim - trailing:]
                flat = np.reshape(values, (-1,) + own)
                changes[name] = flat[chosen.reshape(-1)].reshape(chosen.shape + own)
        # A selection is numbered beams again: the labels of xarray inputs
        # (if any) stay with the result they came with.
        if any(f.name == "beam_dims" for f in dataclasses.fields(self)):
            changes.update(beam_dims=None, beam_coords=None)
        return dataclasses.replace(self, **changes)

    def __len__(self) -> int:
        beams = self._beam_shape()
        if not beams:
            raise TypeError("len() of the result of a lone beam of shape ()")
        return beams[0]


@dataclasses.dataclass(eq=False, kw_only=True)
class Analysis(PerBeam):
    """The result of beamvib.analyse or beamvib.read_result_file for beams of
    shape S (S = (1,) for a lone beam or a result file); see
    help(beamvib.analyse) for every field. It pickles and copies, so that
    Dask, multiprocessing and concurrent.futures can hand it back, and its
    beams are selected as an array's are: result[result.status == "ok"].

    frequency_hz  float64 S + (modes,), Hz, lowest mode first.
    status        object array S of status words (str).
    positions     float64 (8,), x/L of nodes 2 .. 9.
    mass_kg       float64 S, kg (NaN for a result file, which holds no
                  material).
    shape         float64 S + (modes, 8), or None without shapes.
    sensitivity, mass_sensitivity, material_sensitivity
                  S + (modes, 10), (modes, 8), (modes, 2) slopes, or None.
    length_mm, width_mm, thickness_mm, modulus_gpa, density_kg_m3
                  the beams as analysed, broadcast to S (for a result file
                  its echo of the dimensions, and NaN for the material).
    beam_dims, beam_coords
                  the names of S's axes and their coordinates, when the
                  inputs were xarray DataArrays (to_xarray and to_frame use
                  them); else None.
    """

    frequency_hz: Floats = _per_beam(trailing=1)
    status: Words = _per_beam()
    positions: Floats
    mass_kg: Floats = _per_beam()
    length_mm: Floats = _per_beam()
    width_mm: Floats = _per_beam()
    thickness_mm: Floats = _per_beam(trailing=1)
    modulus_gpa: Floats = _per_beam()
    density_kg_m3: Floats = _per_beam()
    shape: Optional[Floats] = _per_beam(default=None, trailing=2)
    sensitivity: Optional[Floats] = _per_beam(default=None, trailing=2)
    mass_sensitivity: Optional[Floats] = _per_beam(default=None, trailing=2)
    material_sensitivity: Optional[Floats] = _per_beam(default=None, trailing=2)
    beam_dims: Optional[tuple[str, ...]] = None
    beam_coords: Optional[dict[str, Any]] = None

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
        Categorical of the status words. The index is the beam's number,
        or for xarray inputs their dimensions with their coordinates."""
        import pandas as pd  # type: ignore[import]

        columns = output_columns(self, mass=True)
        data = {name: np.reshape(column_values(self, kind, mode, index), -1) for name, kind, mode, index in columns}
        words = _beamvib.status_words() + sorted(set(np.reshape(self.status, -1)) - set(_beamvib.status_words()))
        data["status"] = pd.Categorical(np.reshape(self.status, -1), categories=words)
        if self.beam_dims is None:
            index = pd.RangeIndex(self.status.size, name="beam")
        else:
            labels = [_dimension_labels(self, d, n) for d, n in zip(self.beam_dims, self.status.shape)]
            index = pd.MultiIndex.from_product(labels, names=self.beam_dims) if len(labels) > 1 \
                else pd.Index(labels[0], name=self.beam_dims[0])
        return pd.DataFrame(data, index=index)

    def to_xarray(self) -> Any:
        """An xarray.Dataset (needs xarray: apt-get install python3-xarray):
        the beams' dimensions (those of xarray inputs with their coordinates,
        else "beam", or beam_0, beam_1 .. for several), "mode", "node" (nodes
        2 .. 9, with their positions x/L), "segment" (1 .. 8) and "parameter"
        (H1 .. H8, L, b; E, rho) as coordinates, each variable with its units
        as an attribute."""
        import xarray as xr  # type: ignore[import]

        beams = self.status.shape
        if self.beam_dims is not None:
            dims = self.beam_dims
        else:
            dims = ("beam",) if len(beams) == 1 else tuple(f"beam_{d}" for d in range(len(beams)))
        modes = self.frequency_hz.shape[-1]
        coords: dict[str, Any] = {
            **(self.beam_coords or {}),
            "mode": np.arange(1, modes + 1),
            "node": np.arange(2, 10),
            "position": ("node", self.positions, {"long_name": "x / L of the node", "units": "1"}),
            "segment": np.arange(1, 9),
        }
        variables: dict[str, Any] = {
            "frequency_hz": (dims + ("mode",), self.frequency_hz, {"long_name": "natural frequency", "units": "Hz"}),
            "status": (dims, self.status, {"long_name": "status word of the beam's analysis"}),
        }
        listed = [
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
        for name, values, variable_dims, meaning, units in listed:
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
    analysis was made with, every input echoed: (name, kind, mode, index) of
    each."""
    modes = analysis.frequency_hz.shape[-1]
    given = [row["column"] for row in _inputs() if not row["required"]]
    columns = _beamvib.output_columns(modes, analysis.shape is not None, given, mass,
                                      analysis.sensitivity is not None)
    return [column for column in columns if column[1] != "line"]


def _dimension_labels(analysis: Analysis, dim: str, extent: int) -> Any:
    """The coordinate of one of the beams' dimensions, or 0 .. extent - 1."""
    coordinate = (analysis.beam_coords or {}).get(dim)
    return np.arange(extent) if coordinate is None else np.asarray(coordinate)


def column_values(analysis: Analysis, kind: str, mode: int, index: int) -> Array:
    """The values of one output column of the batch, over the beams' shape,
    for a column of the settings the analysis was made with."""
    if kind == "input":
        row = _inputs()[index]
        values: Array = getattr(analysis, row["keyword"])
        return values[..., row["segment"] - 1] if row["segment"] else values
    if kind == "frequency":
        return analysis.frequency_hz[..., mode - 1]
    if kind == "deflection":
        assert analysis.shape is not None, "a deflection column of an analysis without shapes"
        return analysis.shape[..., mode - 1, index - 1]
    if kind == "sensitivity":
        assert analysis.sensitivity is not None and analysis.material_sensitivity is not None, \
            "a slope column of an analysis without sensitivities"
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
