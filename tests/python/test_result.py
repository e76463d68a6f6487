"""The Analysis as Python's tools take it: pickled and copied (so Dask,
multiprocessing and concurrent.futures hand it back), as a pandas frame, an
xarray Dataset and a notebook table."""

import concurrent.futures
import copy
import dataclasses
import pickle

import numpy as np
import pandas as pd
import pytest

import beamvib
from conftest import assert_batch_frame, batch_frame, random_beams


def same_analysis(a, b):
    for field in ("frequency_hz", "status", "positions", "mass_kg", "shape", "sensitivity", "mass_sensitivity",
                  "material_sensitivity", "length_mm", "width_mm", "thickness_mm", "modulus_gpa", "density_kg_m3"):
        x, y = getattr(a, field), getattr(b, field)
        assert (x is None) == (y is None), field
        if x is not None and x.dtype == object:
            assert x.shape == y.shape and x.tolist() == y.tolist(), field
        elif x is not None:
            assert x.shape == y.shape and x.dtype == y.dtype and x.tobytes() == y.tobytes(), field


def test_result_pickles_copies_and_crosses_processes():
    length, width, thickness = random_beams(300, seed=53)
    result = beamvib.analyse(length.reshape(3, 100), width.reshape(3, 100), thickness.reshape(3, 100, 8),
                             shapes=True, sensitivities=True)
    for again in (pickle.loads(pickle.dumps(result)), copy.deepcopy(result), copy.copy(result)):
        same_analysis(again, result)
    deep = copy.deepcopy(result)
    assert not np.shares_memory(deep.frequency_hz, result.frequency_hz)
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        remote = pool.submit(beamvib.analyse, length, width, thickness, sensitivities=True).result(timeout=60)
    same_analysis(remote, beamvib.analyse(length, width, thickness, sensitivities=True))
    # The class constructs from the fields every result has; the others are None.
    always = [f.name for f in dataclasses.fields(beamvib.Analysis) if f.default is dataclasses.MISSING]
    made = beamvib.Analysis(**{name: getattr(result, name) for name in always})
    assert made.shape is None and made.sensitivity is None and len(made) == 3


def test_a_pickle_holds_a_broadcast_echo_as_its_argument():
    # 20 000 beams of one width and one profile: a pickle of the echo of
    # every beam would be larger than the result's frequencies.
    result = beamvib.analyse(np.linspace(500.0, 2000.0, 20_000).reshape(200, 100), 50, [12.0] * 8)
    data = pickle.dumps(result)
    outputs = sum(getattr(result, name).nbytes for name in ("frequency_hz", "mass_kg", "length_mm",
                                                            "bending_model_off")) + 8 * result.status.size
    assert len(data) < outputs + 10_000
    for again in (pickle.loads(data), copy.deepcopy(result)):
        same_analysis(again, result)
        assert not again.thickness_mm.flags.writeable and again.thickness_mm.strides[:2] == (0, 0)
    designs = beamvib.design(np.full(40, 1000.0), 50, f_min={1: 12.274}, bounds=(2, 30), threads=1)
    assert pickle.loads(pickle.dumps(designs)).to_frame().equals(designs.to_frame())


def test_to_frame_is_the_batch_table_one_row_a_beam():
    length, width, thickness = random_beams(200, seed=59)
    result = beamvib.analyse(length, width, thickness, modes=2, shapes=True, sensitivities=True)
    frame = result.to_frame()
    # Every input echoed: the material's and the tip mass's columns as the batch gives them.
    study = batch_frame(length, width, thickness, "--modes", "2", "--shapes", "--sensitivities", "--mass",
                        "--material", "steel", "--tip-mass", "0")
    assert list(frame.columns) == list(study.columns[1:])
    assert isinstance(frame.status.dtype, pd.CategoricalDtype)
    assert list(frame.status.cat.categories[:4]) == ["ok", "singular-mass", "no-convergence", "broken-beam"]
    batch = study[study.columns[1:]].astype({"status": frame.status.dtype})
    assert_batch_frame(frame, batch, check_index_type=False, check_names=False)
    # Broadcast beams, one row each in C order.
    grid = beamvib.analyse([[500.0], [1000.0]], [20.0, 40.0, 60.0], [10.0] * 8).to_frame()
    assert list(grid.L_mm) == [500.0] * 3 + [1000.0] * 3 and list(grid.b_mm) == [20.0, 40.0, 60.0] * 2


def test_to_xarray_names_the_dimensions_and_units():
    xr = pytest.importorskip("xarray")
    L, b = np.meshgrid([500.0, 1000.0, 1500.0], [20.0, 40.0], indexing="ij")
    result = beamvib.analyse(L, b, [12, 12, 10.5, 10, 8.25, 8, 6, 5], modes=4, shapes=True, sensitivities=True)
    data = result.to_xarray()
    assert isinstance(data, xr.Dataset)
    assert data.frequency_hz.dims == ("beam_0", "beam_1", "mode") and data.frequency_hz.attrs["units"] == "Hz"
    assert data.shape.dims == ("beam_0", "beam_1", "mode", "node")
    assert list(data.mode.values) == [1, 2, 3, 4] and list(data.node.values) == list(range(2, 10))
    assert np.array_equal(data.position.values, result.positions)
    assert list(data.parameter.values) == ["H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8", "L", "b"]
    assert data.sensitivity.attrs["units"] == "Hz/mm" and data.mass_sensitivity.attrs["units"] == "Hz/kg"
    assert data.frequency_hz.sel(mode=2).values.tobytes() == result.frequency_hz[..., 1].copy().tobytes()
    assert data.length_mm.attrs["units"] == "mm" and float(data.length_mm[2, 0]) == 1500.0
    one = beamvib.analyse([500.0, 1000.0], 50, [10.0] * 8).to_xarray()
    assert one.frequency_hz.dims == ("beam", "mode") and "shape" not in one
    assert "tip_deflection_mm" not in one and one.bending_model_off.dims == ("beam", "mode")
    # A tip load's static response, the batch's columns of it as variables.
    loaded = beamvib.analyse([100.0, 1000.0], 50, [10.0] * 8, tip_load_n=[[0.0], [50.0]])
    data = loaded.to_xarray()
    for name, units in (("tip_deflection_mm", "mm"), ("max_stress_MPa", "MPa"), ("max_stress_segment", "1")):
        assert data[name].dims == ("beam_0", "beam_1") and data[name].attrs["units"] == units, name
        assert data[name].values.tobytes() == getattr(loaded, name).tobytes(), name
    assert np.array_equal(data.bending_model_off.values, loaded.bending_model_off)
    assert beamvib.analyse(100.0, 50, [10.0] * 8, theory="timoshenko").to_xarray().get("bending_model_off") is None


def test_notebook_view_shows_frequencies_and_status_counts():
    result = beamvib.analyse(np.linspace(500, 1500, 12), [50.0] * 11 + [0.0], [10.0] * 8)
    page = result._repr_html_()
    assert page.count("<tr>") == 1 + 10 + 1  # the header, ten beams, "2 more"
    assert "2 more" in page and "ok: 11" in page and "broken-beam: 1" in page
    assert f"{result.frequency_hz[0, 0]:.6g}" in page
    assert repr(result) == "<beamvib.Analysis of 12 beam(s), 3 mode(s)>"


def test_beams_are_selected_as_numpy_selects_an_array():
    L, b = np.meshgrid([500.0, 1000.0, 1500.0], [0.0, 20.0, 40.0, 60.0], indexing="ij")  # b = 0: broken
    result = beamvib.analyse(L, b, [12, 12, 10.5, 10, 8.25, 8, 6, 5], modes=2, shapes=True, sensitivities=True)
    per_beam = ("frequency_hz", "status", "mass_kg", "shape", "sensitivity", "mass_sensitivity",
                "material_sensitivity", "length_mm", "width_mm", "thickness_mm", "modulus_gpa", "density_kg_m3")
    keys = {
        "status mask": result.status == "ok",
        "a mask of the first axis": np.array([True, False, True]),
        "slices": (slice(1, None), slice(None, None, 2)),
        "a list of rows": [2, 0],
        "one row": 1,
        "one beam": (1, 2),
    }
    for name, key in keys.items():
        chosen = result[key]
        for field in per_beam:
            whole = getattr(result, field)
            expected = np.asarray(whole[key], dtype=whole.dtype)
            assert getattr(chosen, field).shape == expected.shape, (name, field)
            assert getattr(chosen, field).tobytes() == expected.tobytes(), (name, field)
        assert chosen.positions is result.positions, name
    ok = result[result.status == "ok"]
    assert len(ok) == 9 and set(ok.status) == {"ok"} and not np.isnan(ok.mass_kg).any()
    assert not np.shares_memory(ok.frequency_hz, result.frequency_hz)
    assert result[1, 2].status.shape == () and result[1, 2].frequency_hz.shape == (2,)
    # An ellipsis stands for the beams' axes only, never a mode's or a segment's.
    assert result[..., 0].frequency_hz.tobytes() == result[:, 0].frequency_hz.tobytes()
    frame = ok.to_frame()
    assert len(frame) == 9 and list(frame.b_mm.unique()) == [20.0, 40.0, 60.0]
    for wrong, error in ((np.ones(4, dtype=bool), IndexError), (3, IndexError), (ok, TypeError)):
        with pytest.raises(error):
            result[wrong]
