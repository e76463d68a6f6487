"""The result of beamvib.analyse and beamvib.read_result_file, and the
batch's columns made from it."""

from __future__ import annotations

import dataclasses
import html
import itertools
from typing import Any, NamedTuple, Optional, TypeVar

import numpy as np
import numpy.typing as npt

from . import _beamvib
from ._labels import Coordinates

Array = npt.NDArray[Any]
#: Numbers of the beams, in the units the field's name says.
Floats = npt.NDArray[np.float64]
#: Words of the beams (str objects), as the status.
Words = npt.NDArray[np.object_]
#: Whole numbers of the beams: a segment, a count.
Counts = npt.NDArray[np.int64]

_Beams = TypeVar("_Beams", bound="PerBeam")


class Input(NamedTuple):
    """A row of the table of a beam's inputs (inputs/beam_inputs.hpp), as
    the package reads it: what every frame column, argument and echo of an
    input is made from."""

    column: str       # the batch's column: L_mm
    keyword: str      # the argument and the result's field: length_mm (thickness_mm for the eight segments)
    segment: int      # 1 .. 8 for a thickness, else 0
    required: bool    # every beam gives it
    opt_in: bool      # given only when asked for (its argument's default None): echoed then alone
    group: str        # inputs that come together: material
    words: str        # length L
    symbol: str       # L, E, ρ
    unit: str         # mm, GPa, kg/m^3
    slope: str        # the end of its slope's name: df/dE, df1_dE
    slope_field: str  # the result's field that holds its slope (sensitivity), empty for none
    slope_index: int  # its place along that field's last axis, -1 for none


#: The table of a beam's inputs, in its order.
INPUTS: list[Input] = [Input(**row) for row in _beamvib.beam_inputs()]


class _Broadcast(NamedTuple):
    """A field broadcast from fewer values, as a pickle holds it: those
    values and the shape they are broadcast to."""

    values: Array
    shape: tuple[int, ...]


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

    def _beam_index(self, name: str) -> Any:
        """The index of a frame of one row a beam: the beam's number in C
        order over S, named `name`, or for xarray inputs their dimensions
        with their coordinates."""
        import pandas as pd  # type: ignore[import]

        dims: Optional[tuple[str, ...]] = getattr(self, "beam_dims", None)
        shape = self._beam_shape()
        if dims is None:
            return pd.RangeIndex(int(np.prod(shape)), name=name)
        coords = getattr(self, "beam_coords", None) or {}
        labels = []
        for dim, extent in zip(dims, shape):
            coordinate = coords.get(dim)
            labels.append(coordinate[1] if coordinate is not None and coordinate[0] == (dim,) else np.arange(extent))
        return pd.MultiIndex.from_product(labels, names=dims) if len(labels) > 1 else pd.Index(labels[0], name=dims[0])

    def __getstate__(self) -> dict[str, Any]:
        """What a pickle (and a copy) holds: every field as it is, but an
        echo broadcast from a smaller argument (one width for every beam, one
        profile), which is held as that argument and broadcast again, read
        only, on the way back: a result handed to a Dask worker or another
        process is no larger there, nor on the wire, than here."""
        state = dict(self.__dict__)
        for name, _ in self._beam_fields():
            values = state[name]
            if isinstance(values, np.ndarray) and values.size > 1 and 0 in values.strides:
                own = tuple(slice(0, 1) if step == 0 else slice(None) for step in values.strides)
                state[name] = _Broadcast(values[own], values.shape)
        return state

    def __setstate__(self, state: dict[str, Any]) -> None:
        self.__dict__.update({name: np.broadcast_to(value.values, value.shape) if isinstance(value, _Broadcast)
                              else value for name, value in state.items()})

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
    bad_input     object array S of str: the argument at fault of a beam
                  without a result for it alone (width_mm, tip_mass_kg), ""
                  for none (always "" for a result file).
    positions     float64 (8,), x/L of nodes 2 .. 9.
    mass_kg       float64 S, kg (NaN for a result file, which holds no
                  material).
    shape         float64 S + (modes, 8), or None without shapes.
    sensitivity, mass_sensitivity, material_sensitivity, tip_mass_sensitivity
                  S + (modes, 10), (modes, 8), (modes, 2), (modes, 1) slopes,
                  or None.
    length_mm, width_mm, thickness_mm, modulus_gpa, density_kg_m3, tip_mass_kg
                  the beams as analysed, broadcast to S (for a result file
                  its echo of the dimensions, and NaN for the material and
                  the tip mass).
    poisson_ratio, tip_load_n
                  the same of the inputs given only when asked for; None
                  when not given (the analysis took their defaults).
    tip_deflection_mm, max_stress_MPa, max_stress_segment
                  S, with tip_load_n: the static response (the segment 1 ..
                  8 an int64); else None.
    bending_model_off
                  bool S + (modes,), with the bending model: True where a
                  mode lies more than 1 % from the shear-deformable theory's
                  frequency; None with theory="timoshenko" and for a result
                  file.
    beam_dims, beam_coords
                  when inputs were xarray DataArrays: the names of S's axes,
                  and the inputs' coordinates over them, {name: (dims,
                  values, attrs)} (to_xarray and to_frame use them); else
                  None, and None again in a selection of the beams.
    """

    frequency_hz: Floats = _per_beam(trailing=1)
    status: Words = _per_beam()
    bad_input: Words = _per_beam()
    positions: Floats
    mass_kg: Floats = _per_beam()
    length_mm: Floats = _per_beam()
    width_mm: Floats = _per_beam()
    thickness_mm: Floats = _per_beam(trailing=1)
    modulus_gpa: Floats = _per_beam()
    density_kg_m3: Floats = _per_beam()
    tip_mass_kg: Floats = _per_beam()
    poisson_ratio: Optional[Floats] = _per_beam(default=None)
    tip_load_n: Optional[Floats] = _per_beam(default=None)
    tip_deflection_mm: Optional[Floats] = _per_beam(default=None)
    max_stress_MPa: Optional[Floats] = _per_beam(default=None)
    max_stress_segment: Optional[Counts] = _per_beam(default=None)
    bending_model_off: Optional[npt.NDArray[np.bool_]] = _per_beam(default=None, trailing=1)
    shape: Optional[Floats] = _per_beam(default=None, trailing=2)
    sensitivity: Optional[Floats] = _per_beam(default=None, trailing=2)
    mass_sensitivity: Optional[Floats] = _per_beam(default=None, trailing=2)
    material_sensitivity: Optional[Floats] = _per_beam(default=None, trailing=2)
    tip_mass_sensitivity: Optional[Floats] = _per_beam(default=None, trailing=2)
    beam_dims: Optional[tuple[str, ...]] = None
    beam_coords: Optional[Coordinates] = None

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
        status = next(name for name, kind, _, _ in columns if kind == "status")
        data[status] = pd.Categorical(np.reshape(self.status, -1), categories=words)
        return pd.DataFrame(data, index=self._beam_index("beam"))

    def to_xarray(self) -> Any:
        """An xarray.Dataset (needs xarray: apt-get install python3-xarray):
        the beams' dimensions (those of xarray inputs with their coordinates,
        else "beam", or beam_0, beam_1 .. for several), "mode", "node" (nodes
        2 .. 9, with their positions x/L), "segment" (1 .. 8) and "parameter"
        (H1 .. H8, L, b; E, rho) as coordinates, each variable with its units
        as an attribute; with a tip load its static response, and with the
        bending model bending_model_off."""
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
        mass = next(name for name, kind, _, _ in _beamvib.output_columns(1, False, [], True, False) if kind == "mass")
        listed: list[tuple[str, Optional[Array], tuple[str, ...], str, str]] = [
            (mass, self.mass_kg, dims, "mass of the beam", "kg"),
            ("shape", self.shape, dims + ("mode", "node"), "normalised deflection", "1"),
            ("mass_sensitivity", self.mass_sensitivity, dims + ("mode", "segment"),
             "df per kg added to a segment", "Hz/kg"),
        ]
        # The slopes by the inputs, one parameter axis for each field; the
        # inputs as analysed; both from the table of inputs.
        for field, rows in _grouped(lambda row: row.slope_field, [INPUTS[i] for i in _slope_order()]):
            axis = "parameter" if field == "sensitivity" else field.replace("_sensitivity", "_parameter")
            listed.append((field, getattr(self, field), dims + ("mode", axis), f"df/dp of {_names(rows)}",
                           ", ".join(dict.fromkeys(f"Hz/({r.unit})" if "/" in r.unit else f"Hz/{r.unit}" for r in rows))))
            if getattr(self, field) is not None:
                coords[axis] = [row.slope for row in rows]
        for keyword, rows in _grouped(lambda row: row.keyword, INPUTS):
            words = rows[0].words if len(rows) == 1 else f"{rows[0].words} .. {rows[-1].symbol}"
            listed.append((keyword, getattr(self, keyword), dims + (("segment",) if rows[0].segment else ()),
                           words, rows[0].unit))
        # The static response to a tip load, by the batch's columns of it,
        # and where the bending model is more than 1 % off.
        static = {"tip-deflection": ("tip deflection under the tip load", "mm"),
                  "max-stress": ("largest bending stress under the tip load", "MPa"),
                  "max-stress-segment": ("segment of the largest bending stress", "1")}
        for name, kind, mode, index in output_columns(self, mass=False):
            if kind in static:
                listed.append((name, column_values(self, kind, mode, index), dims, *static[kind]))
        listed.append(("bending_model_off", self.bending_model_off, dims + ("mode",),
                       "the bending model's frequency more than 1 % off the shear-deformable theory's", "1"))
        for name, values, variable_dims, meaning, units in listed:
            if values is not None:
                variables[name] = (variable_dims, np.asarray(values), {"long_name": meaning, "units": units})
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


def _grouped(key: Any, rows: list[Input]) -> list[tuple[str, list[Input]]]:
    """The rows by `key`, each group in the order of its first row."""
    groups: dict[str, list[Input]] = {}
    for row in rows:
        groups.setdefault(key(row), []).append(row)
    return list(groups.items())


def _slope_order() -> list[int]:
    """The inputs with a slope, in the order of the slope columns."""
    return [index for _, kind, mode, index in _beamvib.output_columns(
        1, False, [row.column for row in INPUTS if not row.required], False, True) if kind == "sensitivity"]


def _names(rows: list[Input]) -> str:
    """The slopes' names, a run of the segments by its ends: H1 .. H8, L, b."""
    names: list[str] = []
    for segments, run in itertools.groupby(rows, key=lambda row: bool(row.segment)):
        together = list(run)
        if segments and len(together) > 1:
            names.append(f"{together[0].slope} .. {together[-1].slope}")
        else:
            names += [row.slope for row in together]
    return ", ".join(names)


def output_columns(analysis: Analysis, *, mass: bool) -> list[tuple[str, str, int, int]]:
    """The batch's output columns after the line for the settings the
    analysis was made with, every input echoed: (name, kind, mode, index) of
    each."""
    modes = analysis.frequency_hz.shape[-1]
    # The material always; an input given only when asked for, when it was.
    given = [row.column for row in INPUTS if not row.required and getattr(analysis, row.keyword) is not None]
    columns = _beamvib.output_columns(modes, analysis.shape is not None, given, mass,
                                      analysis.sensitivity is not None)
    return [column for column in columns if column[1] != "line"]


def column_values(analysis: Analysis, kind: str, mode: int, index: int) -> Array:
    """The values of one output column of the batch, over the beams' shape,
    for a column of the settings the analysis was made with."""
    if kind == "input":
        row = INPUTS[index]
        values: Array = getattr(analysis, row.keyword)
        return values[..., row.segment - 1] if row.segment else values
    if kind == "frequency":
        return analysis.frequency_hz[..., mode - 1]
    if kind == "deflection":
        assert analysis.shape is not None, "a deflection column of an analysis without shapes"
        return analysis.shape[..., mode - 1, index - 1]
    if kind == "sensitivity":
        row = INPUTS[index]
        slopes: Optional[Array] = getattr(analysis, row.slope_field)
        assert slopes is not None, "a slope column of an analysis without sensitivities"
        return slopes[..., mode - 1, row.slope_index]
    if kind in ("tip-deflection", "max-stress", "max-stress-segment"):
        field = {"tip-deflection": analysis.tip_deflection_mm, "max-stress": analysis.max_stress_MPa,
                 "max-stress-segment": analysis.max_stress_segment}[kind]
        assert field is not None, "a static response column of an analysis without a tip load"
        return field
    if kind == "mass":
        return analysis.mass_kg
    if kind == "status":
        return analysis.status
    raise ValueError(f"no output column of kind {kind}")
