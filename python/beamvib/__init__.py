"""Free vibration of stepped cantilever beams, many at a time.

Each beam is analysed exactly as the console program beamvib and the batch
program beamvib-batch analyse it, by the same compiled routine: eight
Euler-Bernoulli elements clamped at one end (steel by default, or any
material: beamvib.materials), all sixteen eigenpairs of the dynamic matrix
M^-1 K, the lowest modes first. Every number is the very double
beamvib-batch writes for the same beam.

    analyse(length_mm, width_mm, thickness_mm, *, modes, shapes, ...)
        numpy arrays of beams in, broadcast as numpy broadcasts (xarray
        DataArrays by their dimensions' names); an Analysis (frequency_hz,
        status, mass_kg, shape, sensitivity, ...) out, which pickles, and
        has to_frame(), to_xarray() and a notebook view.
    analyse_frame(df, *, modes, shapes, ...)
        a pandas DataFrame with the batch's input columns (L_mm, b_mm,
        H1_mm .. H8_mm, and E_GPa, rho_kg_m3 where a row has its own
        material) in, the same frame with the batch's output columns out;
        works as the function of dask.dataframe.map_partitions, with
        frame_meta as its meta.
    frame_meta(frame=None, *, modes, shapes, ...)
        the empty frame analyse_frame gives: the meta for Dask.
    read_result_file(path)
        the records of a result file VERA01.CSV as an Analysis of one beam.
    materials
        the named materials of the programs, by name: material="aluminium"
        in every function, and beamvib.materials["aluminium"] its constants.
    design(length_mm, width_mm, *, f_min, bands, bounds, ...)
        the lightest profiles that meet the frequency limits, as
        beamvib-design finds them; a Design out.
    design_front(length_mm, width_mm, count, *, f_min, bounds, ...)
        the lightest profile for each of `count` values of f1, as
        beamvib-design --front gives them; a Front out.

Status words: ok, singular-mass, no-convergence, broken-beam (see
help(beamvib.analyse)). A beam that fails is a row with its status word,
never an exception; arguments of the wrong type or shape raise TypeError or
ValueError naming the argument.
"""

from __future__ import annotations

import ast
import inspect
from typing import Any, Callable, Concatenate, NamedTuple, Optional, ParamSpec, Protocol, TypeVar, cast

import numpy as _np

from . import _beamvib, _labels
from ._analysis import INPUTS as _INPUTS, Analysis, column_values as _column_values
from ._design import Design, Front

__version__: str = _beamvib.__version__
__all__ = ["Analysis", "Design", "Front", "Material", "analyse", "analyse_frame", "design", "design_front", "frame_meta", "materials",
           "read_result_file", "__version__"]

_Function = TypeVar("_Function", bound=Callable[..., Any])


def _signature(compiled: Callable[..., Any]) -> inspect.Signature:
    """The signature of a compiled function, read from the first line of its
    documentation, which pybind11 writes from the function's typed
    arguments: the one place each signature is written."""
    line = (compiled.__doc__ or "").split("\n", 1)[0]
    definition = ast.parse(f"def {line}: pass").body[0]
    assert isinstance(definition, ast.FunctionDef)
    arguments = definition.args
    parameters = []
    positional = arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + list(arguments.defaults)
    kinds: list[tuple[ast.arg, Optional[ast.expr], Any]] = [
        (a, d, inspect.Parameter.POSITIONAL_OR_KEYWORD) for a, d in zip(positional, defaults)]
    kinds += [(a, d, inspect.Parameter.KEYWORD_ONLY) for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    for argument, default, kind in kinds:
        parameters.append(inspect.Parameter(
            argument.arg, kind,
            default=inspect.Parameter.empty if default is None else ast.literal_eval(default),
            annotation=ast.unparse(argument.annotation) if argument.annotation else inspect.Parameter.empty))
    returns = ast.unparse(definition.returns) if definition.returns else inspect.Signature.empty
    return inspect.Signature(parameters, return_annotation=returns)


def _public(compiled: _Function, per_beam: Optional[dict[str, int]] = None) -> _Function:
    """A compiled function as the package shows it: under its own name, with
    the signature pybind11 wrote for it (for inspect.signature and editors)
    and the rest of its documentation. Its per-beam arguments (`per_beam`:
    each one's count of values) may be xarray DataArrays, broadcast by their
    dimensions' names, the result labelled with them."""
    signature = _signature(compiled)

    def function(*args: Any, **kwargs: Any) -> Any:
        if per_beam is not None and _labels.data_arrays([*args, *kwargs.values()]) is not None:
            return _labels.labelled_call(compiled, signature.bind, per_beam, args, kwargs)
        return compiled(*args, **kwargs)

    function.__name__ = function.__qualname__ = compiled.__name__
    function.__module__ = __name__
    function.__doc__ = (compiled.__doc__ or "").split("\n", 1)[1].lstrip("\n")
    function.__signature__ = signature  # type: ignore[attr-defined]
    return cast(_Function, function)


# The per-beam arguments of each function and the count of each one's
# values: those of the table of inputs, and the design's own.
_ANALYSED = {row.keyword: sum(r.keyword == row.keyword for r in _INPUTS) for row in _INPUTS}
_DESIGNED = {**{k: n for k, n in _ANALYSED.items() if not any(r.segment for r in _INPUTS if r.keyword == k)},
             "max_f1_at_mass": 1, "start_mm": sum(1 for r in _INPUTS if r.segment)}

analyse = _public(_beamvib.analyse, _ANALYSED)
design = _public(_beamvib.design, _DESIGNED)
design_front = _public(_beamvib.design_front)


class Material(NamedTuple):
    """A material the programs name, with the values and their source as the
    manual page of beamvib-batch states them."""

    name: str
    description: str
    modulus_gpa: float
    density_kg_m3: float
    source: str


#: The materials beamvib-batch's --material names, by name; steel is the
#: default of every program.
materials: dict[str, Material] = {entry[0]: Material(*entry) for entry in _beamvib.named_materials()}


class _Table(Protocol):
    """What analyse_frame is given: a pandas DataFrame."""

    @property
    def columns(self) -> Any: ...

    @property
    def index(self) -> Any: ...


_REQUIRED = [row.column for row in _INPUTS if row.required]
_OPTIONAL = [row for row in _INPUTS if not row.required]

# The keyword-only settings of analyse (modes, shapes, ..., progress), which
# analyse_frame and frame_meta take as they are.
_Settings = ParamSpec("_Settings")


class _FrameFunction(Protocol[_Settings]):
    """analyse_frame as a type checker sees it: a frame, then the settings
    of analyse with their types."""

    def __call__(self, df: _Table, *args: _Settings.args, **kwargs: _Settings.kwargs) -> Any: ...


class _MetaFunction(Protocol[_Settings]):
    """frame_meta likewise, its frame None by default."""

    def __call__(self, frame: Optional[_Table] = None, *args: _Settings.args, **kwargs: _Settings.kwargs) -> Any: ...


def _with_settings(function: Callable[..., Any], first: inspect.Parameter, analysed: Callable[..., Any]) -> Any:
    """function, whose signature (for inspect.signature and help()) is
    `first` and the keyword-only settings of `analysed`."""
    settings = [p for p in inspect.signature(analysed).parameters.values() if p.kind is inspect.Parameter.KEYWORD_ONLY]
    function.__signature__ = inspect.Signature(  # type: ignore[attr-defined]
        [first] + settings, return_annotation="pandas.DataFrame")
    return function


def _frame_function(analysed: Callable[Concatenate[Any, Any, Any, _Settings], Any]
                    ) -> Callable[[Callable[..., Any]], _FrameFunction[_Settings]]:
    """A function of a frame that takes the settings of `analysed` (analyse,
    after its three dimensions), typed and shown as `analysed` has them."""
    first = inspect.Parameter("df", inspect.Parameter.POSITIONAL_OR_KEYWORD, annotation="pandas.DataFrame")
    return lambda function: cast(_FrameFunction[_Settings], _with_settings(function, first, analysed))


def _meta_function(analysed: Callable[Concatenate[Any, Any, Any, _Settings], Any]
                   ) -> Callable[[Callable[..., Any]], _MetaFunction[_Settings]]:
    """The same for frame_meta, whose frame may be left out."""
    first = inspect.Parameter("frame", inspect.Parameter.POSITIONAL_OR_KEYWORD, default=None,
                              annotation="Optional[pandas.DataFrame]")
    return lambda function: cast(_MetaFunction[_Settings], _with_settings(function, first, analysed))


def _input_columns(df: Any) -> dict[str, Any]:
    """The column of df that holds each input, by the batch's name of it and
    its header rule (L, L_mm, l_mm ... and E, E_GPa, rho, rho_kg_m3, in any
    case)."""
    found: dict[str, Any] = {}
    for column in df.columns:
        name = _beamvib.input_column(column) if isinstance(column, str) else None
        if name is None:
            continue
        if name in found:
            raise ValueError(f"df has two columns for {name}: {found[name]!r} and {column!r}; keep one")
        found[name] = column
    missing = [name for name in _REQUIRED if name not in found]
    if missing:
        raise ValueError(f"df has no column {', '.join(missing)}; it needs {', '.join(_REQUIRED)} "
                         "(or without the unit, in any case)")
    return found


def _column_numbers(series: Any, name: Any) -> Any:
    """A column's values as numbers, where they lie when they are; pandas'
    nullable Int64 or Float64 with NA as NaN (so that beam is broken-beam)."""
    import pandas as pd  # type: ignore[import]

    dtype = series.dtype
    if pd.api.types.is_bool_dtype(dtype):
        raise TypeError(f"df column {name} must hold numbers, not booleans (dtype {dtype})")
    if isinstance(dtype, pd.api.extensions.ExtensionDtype):
        if pd.api.types.is_numeric_dtype(dtype):
            return series.to_numpy(dtype=_np.float64, na_value=_np.nan)
        raise TypeError(f"df column {name} must hold real numbers, not values of dtype {dtype}")
    values = series.to_numpy()
    if values.dtype.kind in "iuf":
        return values
    if values.dtype.kind == "O":
        if any(isinstance(v, (bool, _np.bool_)) for v in values):
            raise TypeError(f"df column {name} must hold numbers, not booleans (a bool among them)")
        try:
            return values.astype(_np.float64)
        except (TypeError, ValueError):
            raise TypeError(f"df column {name} must hold real numbers, not values of dtype object "
                            f"such as {next(v for v in values if not _is_number(v))!r}") from None
    raise TypeError(f"df column {name} must hold real numbers, not values of dtype {values.dtype}")


def _is_number(value: Any) -> bool:
    try:
        float(value)
    except (TypeError, ValueError):
        return False
    return True


def _segments(columns: list[Any]) -> Any:
    """H1 .. H8 of every row as one (N, 8) array: a view of the frame's own
    block when the eight columns lie in it at equal steps (as in a frame read
    by pandas or made from a dict), a copy otherwise."""
    first = columns[0]
    if all(c.dtype == _np.float64 and c.ndim == 1 and c.strides == first.strides for c in columns) and len(first):
        base = first.base
        addresses = [c.__array_interface__["data"][0] for c in columns]
        step = addresses[1] - addresses[0]
        if base is not None and all(c.base is base for c in columns) \
                and all(addresses[j] == addresses[0] + j * step for j in range(len(columns))):
            return _np.lib.stride_tricks.as_strided(first, shape=(len(first), len(columns)),
                                                    strides=(first.strides[0], step), writeable=False)
    return _np.stack([_np.asarray(c, dtype=_np.float64) for c in columns], axis=1)


@_frame_function(analyse)
def analyse_frame(df: _Table, **settings: Any) -> Any:
    """The beams of a pandas DataFrame, one per row, analysed as by analyse().

    df       a DataFrame with beamvib-batch's input columns, L_mm, b_mm,
             H1_mm .. H8_mm (millimetres; the names as the batch's header
             takes them: L, b, H1 .. also without _mm, in any case), and
             where rows have their own material E_GPa and rho_kg_m3 (or E,
             rho); any numeric dtype, pandas' nullable Int64 and Float64
             too (NA is NaN: that beam is broken-beam). Other columns are
             kept as they are.
    modes, shapes, sensitivities, material, modulus_gpa, density_kg_m3,
    threads, progress
             as for analyse(), for every row. An input that df has a
             column for cannot be given by a keyword too (E_GPa and
             modulus_gpa, or material): that is a ValueError naming both.

    Returns a new frame with df's index and columns, followed by the batch's
    output columns in its order, as `beamvib-batch --mass` writes them:
    E_GPa and rho_kg_m3 when a material is in play (a column, or
    material, modulus_gpa or density_kg_m3 given), f1_Hz .. fK_Hz, m1_w1 .. with
    shapes, df1_dH1 .. with sensitivities, mass_kg, then status (str);
    a material column of df (E_GPa, or E, rho ...) stays where it stands,
    as the echo of the row's material. Output columns that df already
    holds, also those of other settings (a stale f4_Hz), are replaced. The
    names come from the batch's own column list.

    As the function of dask.dataframe.map_partitions, give Dask the frame
    this returns on an empty frame as its meta:

        ddf.map_partitions(beamvib.analyse_frame, modes=3,
                           meta=beamvib.frame_meta(ddf, modes=3))
    """
    import pandas as pd  # type: ignore[import]

    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"df must be a pandas DataFrame, not {type(df).__name__}")
    bound = analyse_frame.__signature__.bind(df, **settings)  # type: ignore[attr-defined]
    bound.apply_defaults()
    options = {name: value for name, value in bound.arguments.items() if name != "df"}

    fields = _input_columns(df)
    # The keywords that give a value: None, the default of an input's
    # keyword, gives none (the material's, or not given), as in analyse.
    stated = {name for name, value in settings.items() if value is not None}
    # An input given both by a column and by a keyword would leave one of
    # them unread: its own keyword (modulus_gpa), or the keyword of its
    # group, named as the group (material, which gives E and rho).
    for row in _OPTIONAL:
        given = [name for name in (row.keyword, row.group) if name and name in stated]
        if row.column in fields and given:
            raise ValueError(f"df's column {fields[row.column]} and the keyword {given[0]} both give {row.words}: "
                             "give it by one of them, the column for each row or the keyword for all")
    numbers = {name: _column_numbers(df[column], column) for name, column in fields.items()}
    # Each input of the rows as analyse's argument, from its column or else
    # from its setting; the eight thicknesses as one array.
    arguments: dict[str, Any] = {}
    segments: list[Any] = []
    for row in _INPUTS:
        if row.column not in numbers:
            continue
        if row.segment:
            segments.append(numbers[row.column])
        else:
            arguments[row.keyword] = numbers[row.column]
    segment_keyword = next(row.keyword for row in _INPUTS if row.segment)
    # The frame copies its columns itself: the analysis needs no copy of its own.
    result = _beamvib._analyse_sharing_inputs(**{**options, **arguments, segment_keyword: _segments(segments)})

    # The inputs given, by a column or a setting: their columns are echoed.
    given = [row.column for row in _OPTIONAL
             if row.keyword in stated or (row.group and row.group in stated) or row.column in fields]
    columns = _beamvib.output_columns(options["modes"], options["shapes"], given, True, options["sensitivities"])
    # df's own input columns are the echo of the beams, kept where they
    # stand: a material column too, whatever its name (E, rho, e_gpa ...).
    outputs = [column for column in columns
               if column[1] != "line" and not (column[1] == "input" and _INPUTS[column[3]].column in fields)]

    # Every other output column of any settings is replaced: none is left stale.
    every = {name for name, kind, _, index in
             _beamvib.output_columns(16, True, [row.column for row in _OPTIONAL], True, True)
             if kind != "line" and not (kind == "input" and _INPUTS[index].required)}
    inputs = set(fields.values())
    kept = [i for i, name in enumerate(df.columns) if name not in every or name in inputs]
    # df's columns copied one at a time, the results as they lie: the frame
    # holds no memory of df's, and nothing is copied twice.
    arrays = [df.iloc[:, i].array.copy() for i in kept]
    arrays += [_column_values(result, kind, mode, index) for _, kind, mode, index in outputs]
    frame = pd.DataFrame(dict(enumerate(arrays)), index=df.index, copy=False)
    frame.columns = [df.columns[i] for i in kept] + [column[0] for column in outputs]
    return frame


@_meta_function(analyse)
def frame_meta(frame: Optional[_Table] = None, **settings: Any) -> Any:
    """The empty frame that analyse_frame gives with these settings: the
    `meta` Dask asks of a map_partitions call.

    frame     the frame whose partitions are analysed: a pandas or Dask
              DataFrame (of a Dask frame only its empty meta is used,
              nothing is computed). None: the ten input columns L_mm ..
              H8_mm alone, float64.
    modes, shapes, sensitivities, material, modulus_gpa, density_kg_m3
              as for analyse_frame.
    """
    import pandas as pd  # type: ignore[import]

    if frame is None:
        empty = pd.DataFrame({name: _np.empty(0, dtype=_np.float64) for name in _REQUIRED})
    else:
        empty = getattr(frame, "_meta", frame)
        if not isinstance(empty, pd.DataFrame):
            raise TypeError(f"frame must be a pandas or Dask DataFrame, not {type(frame).__name__}")
        empty = empty.iloc[:0]
    quiet: dict[str, Any] = {**settings, "threads": 1, "progress": None}
    return analyse_frame(empty, **quiet)




def read_result_file(path: Any) -> Analysis:
    """read_result_file(path) -> Analysis

    The records of a result file VERA01.CSV, as beamvib writes it, read with
    the reader beamvib-plot uses, as an Analysis of one beam with its three
    modes:

    frequency_hz  (1, 3), hertz, as the file gives them (three decimals).
    shape         (1, 3, 8), the deflections of nodes 2 .. 9 (three decimals).
    positions     (8,), x/L of nodes 2 .. 9 as the file gives them.
    status        (1,): ok when every mode has numbers; no-result when a
                  mode's frequency or deflections are NaN, infinite or
                  asterisks (the file does not say why; the values of such a
                  mode are NaN, its frequency as the file gives it).
    length_mm, width_mm, thickness_mm
                  the beam as the file echoes it ((1,), (1,), (1, 8); one
                  decimal, so not always the value typed). The file holds no
                  material, so mass_kg, modulus_gpa and density_kg_m3 are
                  NaN.

    path    a path (str or os.PathLike) of the file.

    Raises OSError when the file cannot be read and ValueError naming the
    line at fault when it is no well-formed result file.
    """
    with open(path, "rb") as file:
        data = file.read()
    try:
        return _beamvib.read_result_text(data)
    except ValueError as error:
        raise ValueError(f"{path}: {error}") from None
