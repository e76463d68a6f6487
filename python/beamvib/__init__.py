"""Free vibration of stepped steel cantilever beams, many at a time.

Each beam is analysed exactly as the console program beamvib and the batch
program beamvib-batch analyse it, by the same compiled routine: eight
Euler-Bernoulli elements clamped at one end (Young's modulus 206 GPa,
density 7900 kg/m^3, consistent mass), all sixteen eigenpairs of the dynamic
matrix M^-1 K, the lowest modes first. Every frequency is the very double
beamvib-batch writes for the same beam.

    analyse(length_mm, width_mm, thickness_mm, *, modes=3, shapes=False, threads=0)
        numpy arrays of beams in, an Analysis (frequency_hz, status, shape,
        positions) out.
    analyse_frame(df, *, modes=3, shapes=False, threads=0)
        a pandas DataFrame with the batch's input columns (L_mm, b_mm,
        H1_mm .. H8_mm) in, the same frame with the batch's output columns
        (f1_Hz .., m1_w1 .. with shapes, status) out; works as the function
        of dask.dataframe.map_partitions, with frame_meta as its meta.
    frame_meta(frame=None, *, modes=3, shapes=False)
        the empty frame analyse_frame gives: the meta for Dask.
    read_result_file(path)
        the records of a result file VERA01.CSV as an Analysis of one beam.

Status words: ok, singular-mass, no-convergence, broken-beam (see
help(beamvib.analyse)). A beam that fails is a row with its status word,
never an exception; arguments of the wrong type or shape raise TypeError or
ValueError naming the argument.
"""

import numpy as _np

from . import _beamvib
from ._beamvib import Analysis

__version__ = _beamvib.__version__
__all__ = ["Analysis", "analyse", "analyse_frame", "frame_meta", "read_result_file", "__version__"]


def analyse(length_mm, width_mm, thickness_mm, *, modes=3, shapes=False, threads=0):
    return _beamvib.analyse(length_mm, width_mm, thickness_mm, modes=modes, shapes=shapes, threads=threads)


# The compiled function's documentation, below the signature Python now shows.
analyse.__doc__ = _beamvib.analyse.__doc__.split("\n", 2)[2]


def _columns(modes, shapes):
    """The batch's input and output columns, from its one column list: the
    names of the ten dimensions, and (name, kind, mode, index) of each column
    after them."""
    columns = _beamvib.output_columns(modes, shapes, False, False, False)
    inputs = [name for name, kind, _, _ in columns if kind == "dimension"]
    outputs = [column for column in columns if column[1] not in ("line", "dimension")]
    return inputs, outputs


def analyse_frame(df, *, modes=3, shapes=False, threads=0):
    """analyse_frame(df, *, modes=3, shapes=False, threads=0) -> pandas.DataFrame

    The beams of a pandas DataFrame, one per row, analysed as by analyse().

    df       a DataFrame with the input columns of beamvib-batch's output:
             L_mm, b_mm, H1_mm .. H8_mm (millimetres, any numeric dtype);
             other columns are kept as they are.
    modes    how many of the lowest modes to report, 1 .. 16 (default 3).
    shapes   True: also each mode's deflections of nodes 2 .. 9.
    threads  threads to analyse on; 0 (default) uses every core.

    Returns a new frame with df's index and columns, followed by the batch's
    output columns in its order: f1_Hz .. fK_Hz (float64, hertz), with shapes
    m1_w1 .. mK_w8 (float64), then status (str: ok, singular-mass,
    no-convergence, broken-beam). Output columns that df already holds are
    replaced. The column names come from the batch's own header writer.

    As the function of dask.dataframe.map_partitions, give Dask the frame
    this returns on an empty frame as its meta:

        ddf.map_partitions(beamvib.analyse_frame, modes=3,
                           meta=beamvib.frame_meta(ddf, modes=3))
    """
    import pandas as pd

    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"df must be a pandas DataFrame, not {type(df).__name__}")
    inputs, outputs = _columns(modes, shapes)
    missing = [name for name in inputs if name not in df.columns]
    if missing:
        raise ValueError(f"df has no column {', '.join(missing)}; it needs {', '.join(inputs)}")
    columns = []
    for name in inputs:
        values = df[name].to_numpy()
        if values.dtype.kind not in "biuf":
            raise TypeError(f"df column {name} must hold real numbers, not values of dtype {values.dtype}")
        columns.append(values)
    thickness = _np.empty((len(df), 8), dtype=_np.float64)
    for j, values in enumerate(columns[2:]):
        thickness[:, j] = values
    result = analyse(columns[0], columns[1], thickness, modes=modes, shapes=shapes, threads=threads)

    data = {}
    for name, kind, mode, index in outputs:
        if kind == "frequency":
            data[name] = result.frequency_hz[:, mode - 1]
        elif kind == "deflection":
            data[name] = result.shape[:, mode - 1, index - 1]
        elif kind == "status":
            data[name] = result.status
    names = [name for name, _, _, _ in outputs]
    out = pd.DataFrame(data, index=df.index, columns=names)
    kept = df.drop(columns=[name for name in names if name in df.columns])
    return pd.concat([kept, out], axis=1)


def frame_meta(frame=None, *, modes=3, shapes=False):
    """frame_meta(frame=None, *, modes=3, shapes=False) -> pandas.DataFrame

    The empty frame that analyse_frame gives with these modes and shapes:
    the `meta` Dask asks of a map_partitions call.

    frame   the frame whose partitions are analysed: a pandas or Dask
            DataFrame (of a Dask frame only its empty meta is used, nothing
            is computed). None: the ten input columns L_mm .. H8_mm alone,
            float64.
    modes, shapes   as for analyse_frame.
    """
    import pandas as pd

    if frame is None:
        inputs, _ = _columns(modes, shapes)
        empty = pd.DataFrame({name: _np.empty(0, dtype=_np.float64) for name in inputs})
    else:
        empty = getattr(frame, "_meta", frame)
        if not isinstance(empty, pd.DataFrame):
            raise TypeError(f"frame must be a pandas or Dask DataFrame, not {type(frame).__name__}")
        empty = empty.iloc[:0]
    return analyse_frame(empty, modes=modes, shapes=shapes, threads=1)


def read_result_file(path):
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
                  decimal, so not always the value typed).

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
