"""xarray inputs of beamvib.analyse and beamvib.design: their beam axes
broadcast by the names of their dimensions, as xarray broadcasts, and the
result labelled with those dimensions and their coordinates."""

from __future__ import annotations

import sys
from typing import Any, Callable, Optional

import numpy as np

#: The dimension that holds the values of one beam along an argument's own
#: axis (H1 .. H8 of thickness_mm); without it, the argument's last one.
VALUE_DIMENSION = "segment"

#: What a labelled call gives its result: the beams' dimensions and their
#: coordinates, each (dims, values, attrs).
Coordinates = dict[str, tuple[tuple[str, ...], Any, dict[str, Any]]]


def data_arrays(values: Any) -> Optional[Any]:
    """xarray.DataArray when one of the values is one, else None. xarray is
    not imported for it: a DataArray can only be given where xarray is."""
    xr = sys.modules.get("xarray")
    if xr is None or not any(isinstance(v, xr.DataArray) for v in values):
        return None
    return xr.DataArray


def labelled_call(compiled: Callable[..., Any], bind: Callable[..., Any], per_beam: dict[str, int],
                  args: tuple[Any, ...], kwargs: dict[str, Any]) -> Any:
    """compiled(*args, **kwargs) with the DataArrays among its per-beam
    arguments (`per_beam`: each one's count of values, 8 for H1 .. H8)
    broadcast by their dimensions' names, its result labelled with them
    (beam_dims, beam_coords). `bind` binds the arguments to the signature.

    ValueError naming the arguments when two disagree along a dimension (its
    length or its coordinate), or when a per-beam argument beside them has
    axes without names (one number, or one beam's values, is fine)."""
    data_array = data_arrays([*args, *kwargs.values()])
    assert data_array is not None, "a labelled call without a DataArray"
    bound = bind(*args, **kwargs)
    arguments: dict[str, Any] = dict(bound.arguments)
    labelled = {name: value for name, value in arguments.items()
                if name in per_beam and isinstance(value, data_array)}

    # The dimension of each one's own values, and the beams' dimensions in
    # the order they first appear, as xarray's broadcast orders them.
    value_dims: dict[str, Optional[str]] = {}
    order: list[str] = []
    for name, value in labelled.items():
        own = None
        if per_beam[name] > 1:
            if not value.dims:
                raise ValueError(f"{name} must have a dimension of its {per_beam[name]} values "
                                 f"({VALUE_DIMENSION!r}, or its last one), not none")
            own = VALUE_DIMENSION if VALUE_DIMENSION in value.dims else value.dims[-1]
        value_dims[name] = own
        order += [d for d in value.dims if d != own and d not in order]

    for name, value in arguments.items():
        if name in per_beam and name not in labelled and value is not None \
                and np.ndim(value) > (1 if per_beam[name] > 1 else 0):
            raise ValueError(f"{name} has axes without names beside the xarray inputs {', '.join(labelled)}: "
                             "give it as an xarray.DataArray, whose dimensions say which beams it belongs to, "
                             "or one value for every beam")

    coords = _agreed_coordinates(labelled, value_dims, order)
    for name, value in labelled.items():
        own = value_dims[name]
        beams = [d for d in order if d in value.dims]
        values = np.asarray(value.transpose(*beams, *([own] if own else [])).values)
        # An axis of length 1 for each beam dimension the argument lacks.
        where = tuple(slice(None) if d in value.dims else None for d in order)
        arguments[name] = values[where + ((slice(None),) if own else ())]
    result = compiled(**arguments)
    if not order:
        return result
    import dataclasses

    return dataclasses.replace(result, beam_dims=tuple(order), beam_coords=coords)


def _agreed_coordinates(labelled: dict[str, Any], value_dims: dict[str, Optional[str]],
                        order: list[str]) -> Coordinates:
    """The coordinates of the beams' dimensions over every labelled argument;
    ValueError when two arguments give a dimension different lengths or a
    coordinate different values."""
    sizes: dict[str, tuple[int, str]] = {}
    coords: Coordinates = {}
    given_by: dict[str, str] = {}
    for name, value in labelled.items():
        for dim, size in value.sizes.items():
            if dim == value_dims[name]:
                continue
            if dim in sizes and sizes[dim][0] != size:
                first, other = sizes[dim][1], name
                raise ValueError(f"{first} and {other} disagree along dimension {dim!r}: "
                                 f"{sizes[dim][0]} beams against {size}")
            sizes.setdefault(dim, (size, name))
        for key, coordinate in value.coords.items():
            if not set(coordinate.dims) <= set(order):
                continue  # a coordinate of the values' own axis (the segments)
            variable = coordinate.variable
            if key in coords:
                dims, values, _ = coords[key]
                if dims != variable.dims or not _same_values(values, variable.values):
                    raise ValueError(f"{given_by[key]} and {name} disagree in their coordinate {key!r}: "
                                     "the beams they hold are not the same")
                continue
            coords[key] = (tuple(variable.dims), np.array(variable.values), dict(variable.attrs))
            given_by[key] = name
    return coords


def _same_values(a: Any, b: Any) -> bool:
    a, b = np.asarray(a), np.asarray(b)
    if a.shape != b.shape:
        return False
    try:
        return bool(np.array_equal(a, b, equal_nan=a.dtype.kind in "fc"))
    except TypeError:
        return bool(np.array_equal(a, b))
