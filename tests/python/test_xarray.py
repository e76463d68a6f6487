"""xarray inputs: the beams broadcast by the names of their dimensions, the
result on the same dimensions and coordinates, and inputs that disagree
about their beams refused."""

import pickle

import numpy as np
import pytest

import beamvib
from conftest import assert_same_doubles

xr = pytest.importorskip("xarray")

EXAMPLE = np.array([12, 12, 10.5, 10, 8.25, 8, 6, 5])


def study():
    """Four lengths by three widths, a profile for each width (its segments
    first, to be found by the name of their dimension) and a label of each
    width that is no index."""
    ds = xr.Dataset(coords={"L": np.linspace(500.0, 2000.0, 4), "b": [20.0, 50.0, 80.0],
                            "segment": np.arange(1, 9)})
    ds["H"] = (("segment", "b"), np.stack([EXAMPLE, EXAMPLE * 0.8, EXAMPLE * 1.2], axis=1))
    ds.coords["kind"] = ("b", ["narrow", "middle", "wide"])
    return ds


def test_a_study_in_xarray_keeps_its_dimensions_and_coordinates():
    ds = study()
    result = beamvib.analyse(ds.L, ds.b, ds.H, shapes=True)
    reference = beamvib.analyse(ds.L.values[:, None], ds.b.values[None, :], ds.H.values.T[None, :, :], shapes=True)
    assert result.beam_dims == ("L", "b") and result.frequency_hz.shape == (4, 3, 3)
    for field in ("frequency_hz", "shape", "mass_kg", "thickness_mm"):
        assert_same_doubles(getattr(result, field), getattr(reference, field))

    data = result.to_xarray()
    assert data.frequency_hz.dims == ("L", "b", "mode") and data.thickness_mm.dims == ("L", "b", "segment")
    for name in ("L", "b", "kind"):
        xr.testing.assert_identical(data[name], ds[name])
    # The frame's index is the beams' coordinates, as xarray's to_dataframe gives them.
    frame = result.to_frame()
    assert frame.index.names == ["L", "b"]
    assert list(frame.index) == [(L, b) for L in ds.L.values for b in ds.b.values]
    # A pickle keeps the labels; a selection of beams is numbered again.
    assert pickle.loads(pickle.dumps(result)).to_xarray().identical(data)
    assert result[result.status == "ok"].beam_dims is None


def test_dimensions_broadcast_by_name_in_the_order_they_first_appear():
    ds = study()
    lengths = ds.L * xr.ones_like(ds.b)                # (L, b)
    crosswise = lengths.transpose("b", "L")            # the same beams, the other axis first
    result = beamvib.analyse(crosswise, ds.b, ds.H)
    assert result.beam_dims == ("b", "L")
    assert_same_doubles(result.frequency_hz, beamvib.analyse(lengths, ds.b, ds.H).frequency_hz.transpose(1, 0, 2))
    # One value, or one beam's profile, stands for every beam beside them.
    alone = beamvib.analyse(ds.L, 50, EXAMPLE, modulus_gpa=xr.DataArray(200.0))
    assert alone.beam_dims == ("L",) and alone.frequency_hz.shape == (4, 3)
    assert_same_doubles(alone.frequency_hz, beamvib.analyse(ds.L.values, 50, EXAMPLE, modulus_gpa=200.0).frequency_hz)


def test_a_family_of_designs_keeps_its_dimensions():
    ds = study()
    names = ["aluminium", "steel"]
    materials = xr.Dataset({"E": ("material", [beamvib.materials[n].modulus_gpa for n in names]),
                            "rho": ("material", [beamvib.materials[n].density_kg_m3 for n in names])},
                           coords={"material": names})
    family = beamvib.design(ds.L[:2], 50, f_min={1: 12.274}, bounds=(2, 30), modulus_gpa=materials.E,
                            density_kg_m3=materials.rho)
    assert family.beam_dims == ("L", "material") and family.mass_kg.shape == (2, 2)
    assert_same_doubles(family.mass_kg[1, 0], beamvib.design(ds.L.values[1], 50, f_min={1: 12.274}, bounds=(2, 30),
                                                             material="aluminium").mass_kg[0])
    frame = family.to_frame()
    assert frame.index.names == ["L", "material"] and frame.loc[(1000.0, "steel"), "E_GPa"] == 206.0


@pytest.mark.parametrize("arguments, words", [
    # The same dimension with other coordinates, or another length.
    (lambda ds: (ds.L, ds.b.assign_coords(b=[25.0, 50.0, 80.0]), ds.H),
     "width_mm and thickness_mm disagree in their coordinate 'b'"),
    (lambda ds: (ds.L, xr.DataArray([20.0, 50.0], dims="b"), ds.H), "disagree along dimension 'b': 2 beams against 3"),
    (lambda ds: (ds.L, ds.b, ds.H.assign_coords(kind=("b", ["a", "b", "c"]))), "disagree in their coordinate 'kind'"),
    # Axes without names cannot be matched to the named ones.
    (lambda ds: (ds.L, ds.b.values, ds.H), "width_mm has axes without names beside the xarray inputs"),
    (lambda ds: (ds.L, 50, np.tile(EXAMPLE, (3, 1))), "thickness_mm has axes without names"),
    (lambda ds: (ds.L, 50, xr.DataArray(10.0)), "thickness_mm must have a dimension of its 8 values"),
])
def test_inputs_that_disagree_about_their_beams_are_refused(arguments, words):
    with pytest.raises(ValueError) as raised:
        beamvib.analyse(*arguments(study()))
    assert words in str(raised.value)
