"""analyse_frame with the batch's columns, and the same frames from Dask
workers in other processes."""

import os

import numpy as np
import pandas as pd
import pytest

import beamvib
from conftest import assert_batch_frame, batch_frame, random_beams


def beam_frame(count, seed):
    length, width, thickness = random_beams(count, seed)
    frame = pd.DataFrame({"L_mm": length, "b_mm": width})
    for j in range(8):
        frame[f"H{j + 1}_mm"] = thickness[:, j]
    return frame


# A material by its constants, or by its name as --material gives it.
@pytest.mark.parametrize("modes, shapes, sensitivities, material, by_name",
                         [(3, False, False, None, False), (2, True, False, None, False),
                          (2, False, True, "titanium", False), (3, False, True, "aluminium", True)])
def test_frame_holds_the_batch_columns_and_values(modes, shapes, sensitivities, material, by_name):
    length, width, thickness = random_beams(200, seed=5)
    options = ["--modes", str(modes), "--mass"] + (["--shapes"] if shapes else []) \
        + (["--sensitivities"] if sensitivities else []) + (["--material", material] if material else [])
    study = batch_frame(length, width, thickness, *options)
    inputs = study[study.columns[:11]]  # line and the ten dimensions, as the batch echoes them
    chosen = beamvib.materials[material] if material else None
    given = {"modulus_gpa": chosen.modulus_gpa, "density_kg_m3": chosen.density_kg_m3} if chosen else {}
    if by_name:
        given = {"material": material}

    frame = beamvib.analyse_frame(inputs, modes=modes, shapes=shapes, sensitivities=sensitivities, **given)

    assert list(frame.columns) == list(study.columns)
    assert_batch_frame(frame, study)


def test_frame_keeps_its_index_and_other_columns_and_replaces_old_results():
    frame = beam_frame(30, seed=11)
    frame.index = np.arange(100, 130)
    frame.insert(0, "design", [f"d{i}" for i in range(30)])
    once = beamvib.analyse_frame(frame)
    twice = beamvib.analyse_frame(once)
    pd.testing.assert_frame_equal(twice, once)
    assert list(once.index) == list(frame.index) and list(once.columns[:11]) == list(frame.columns)
    result = beamvib.analyse(frame.L_mm.to_numpy(), frame.b_mm.to_numpy(), frame.iloc[:, 3:11].to_numpy())
    assert once[["f1_Hz", "f2_Hz", "f3_Hz"]].to_numpy().tobytes() == result.frequency_hz.tobytes()
    pd.testing.assert_frame_equal(beamvib.frame_meta(frame, modes=3), once.iloc[:0])


def test_dask_workers_in_two_processes_give_the_same_frame():
    dd = pytest.importorskip("dask.dataframe")
    distributed = pytest.importorskip("distributed")
    frame = beam_frame(2000, seed=13)
    expected = beamvib.analyse_frame(frame, modes=4, shapes=True)

    env = {"PYTHONPATH": os.environ.get("PYTHONPATH", ""), "OPENBLAS_NUM_THREADS": "1"}
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  env=env, silence_logs=40) as cluster, distributed.Client(cluster) as client:
        study = dd.from_pandas(frame, npartitions=6)
        analysed = study.map_partitions(beamvib.analyse_frame, modes=4, shapes=True, threads=1,
                                        meta=beamvib.frame_meta(study, modes=4, shapes=True))
        future = client.compute(analysed)
        result = future.result(timeout=120)
        # Every partition ran in a worker process, not here.
        assert len(client.scheduler_info()["workers"]) == 2

    pd.testing.assert_frame_equal(result, expected, check_exact=True)


def test_frame_takes_the_batch_header_names_and_pandas_nullable_columns():
    frame = beam_frame(40, seed=17)
    expected = beamvib.analyse_frame(frame)
    # The names the batch's header takes: without _mm, in any case.
    renamed = frame.rename(columns={"L_mm": "L", "b_mm": "B", "H3_mm": "h3", "H8_mm": "H8"})
    again = beamvib.analyse_frame(renamed)
    assert again.f1_Hz.to_numpy().tobytes() == expected.f1_Hz.to_numpy().tobytes()
    assert list(again.columns[:10]) == list(renamed.columns)
    # And the module's own names of them.
    named = frame.rename(columns={"L_mm": "length_mm", "b_mm": "WIDTH_MM"})
    assert beamvib.analyse_frame(named).f1_Hz.to_numpy().tobytes() == expected.f1_Hz.to_numpy().tobytes()
    # Nullable Float64 and Int64 columns; an NA is a NaN, so broken-beam.
    nullable = frame.astype({"L_mm": "Float64"})
    nullable["b_mm"] = pd.array([50] * 39 + [None], dtype="Int64")
    nullable.loc[3, "L_mm"] = pd.NA
    result = beamvib.analyse_frame(nullable)
    assert result.status[3] == "broken-beam" and result.status[39] == "broken-beam"
    plain = beamvib.analyse(frame.L_mm.to_numpy(), 50.0, frame.iloc[:, 2:10].to_numpy())
    keep = [i for i in range(40) if i not in (3, 39)]
    assert result.f1_Hz.to_numpy()[keep].tobytes() == plain.frequency_hz[keep, 0].tobytes()


def test_frame_replaces_results_of_other_settings_and_takes_empty_frames():
    frame = beam_frame(20, seed=19)
    four = beamvib.analyse_frame(frame, modes=4, shapes=True, sensitivities=True)
    three = beamvib.analyse_frame(four)
    assert list(three.columns) == list(beamvib.analyse_frame(frame).columns)
    assert "f4_Hz" not in three and "m1_w1" not in three and "df1_dH1" not in three
    # A material column under another name the header takes (E, rho, e_gpa)
    # is the echo itself, kept where it stands: no second E_GPa beside it.
    own = frame.assign(E=70.0, rho=2700.0)
    named = beamvib.analyse_frame(own)
    assert list(named.columns) == list(own.columns) + ["f1_Hz", "f2_Hz", "f3_Hz", "mass_kg", "status"]
    pd.testing.assert_frame_equal(beamvib.analyse_frame(named), named)
    half = beamvib.analyse_frame(frame.assign(e_gpa=70.0))
    assert list(half.columns[10:13]) == ["e_gpa", "rho_kg_m3", "f1_Hz"]
    assert list(beamvib.analyse_frame(half).columns) == list(half.columns)
    # An empty frame of object columns, as pd.DataFrame(columns=...) makes it.
    empty = beamvib.analyse_frame(pd.DataFrame(columns=list(frame.columns)))
    assert len(empty) == 0 and list(empty.columns) == list(beamvib.frame_meta(modes=3).columns)


FRAME = pd.DataFrame({"L_mm": [1000.0], "b_mm": [50.0], **{f"H{j}_mm": [10.0] for j in range(1, 9)}})


@pytest.mark.parametrize("frame, settings, words", [
    (FRAME.assign(L=[900.0]), {}, ["two columns", "L_mm", "'L'"]),
    (pd.concat([FRAME, FRAME[["H2_mm"]]], axis=1), {}, ["two columns", "H2_mm"]),
    (FRAME.assign(H4_mm=[True]), {}, ["H4_mm", "bool"]),
    (pd.concat([FRAME, FRAME], ignore_index=True).assign(H4_mm=np.array([10.0, True], dtype=object)), {},
     ["H4_mm", "bool"]),
    (FRAME.assign(E_GPa=["steel"]), {}, ["E_GPa", "object"]),
    # An input by a column and by a keyword: which would hold is no guess.
    (FRAME.assign(E_GPa=[70.0]), {"modulus_gpa": 100}, ["df's column E_GPa and the keyword modulus_gpa both give "
                                                         "Young's modulus E"]),
    (FRAME.assign(rho=[2700.0]), {"density_kg_m3": 2700.0}, ["column rho and the keyword density_kg_m3"]),
    (FRAME.assign(e=[70.0]), {"material": "aluminium"}, ["column e and the keyword material both give Young's"]),
    (FRAME.assign(RHO_KG_M3=[2700.0]), {"material": "steel", "modulus_gpa": 200},
     ["column RHO_KG_M3 and the keyword material both give density rho"]),
    (FRAME.assign(m_tip=[1.0]), {"tip_mass_kg": 0.5}, ["column m_tip and the keyword tip_mass_kg both give tip mass"]),
])
def test_frame_that_cannot_be_read_names_the_column(frame, settings, words):
    with pytest.raises((TypeError, ValueError)) as raised:
        beamvib.analyse_frame(frame, **settings)
    for word in words:
        assert word in str(raised.value)
    if settings:  # the meta of a Dask frame says so before any partition runs
        with pytest.raises(ValueError, match="both give"):
            beamvib.frame_meta(frame, **settings)


def test_frame_memory_is_the_input_and_the_result_only():
    """The input columns are read where they lie: the eight thicknesses of a
    frame pandas made from a dict or a file are one view of its block, not a
    copy."""
    frame = pd.DataFrame({name: column.to_numpy() for name, column in beam_frame(1000, seed=23).items()})
    columns = [frame[f"H{j}_mm"].to_numpy() for j in range(1, 9)]
    segments = beamvib._segments(columns)
    assert segments.shape == (1000, 8) and np.shares_memory(segments, columns[0])
    assert np.array_equal(segments, np.stack(columns, axis=1))
    # Columns that do not lie evenly in one block are copied, with the same values.
    scattered = [c.copy() for c in columns]
    assert np.array_equal(beamvib._segments(scattered), segments)
    # The result holds no view of the input: changing it changes nothing there.
    result = beamvib.analyse_frame(frame)
    result.loc[0, "L_mm"] = -1.0
    assert frame.loc[0, "L_mm"] != -1.0
    # The analysis within keeps no copy of the input columns, which the
    # result frame copies itself (analyse's own results own copies).
    inner = beamvib._beamvib._analyse_sharing_inputs(columns[0], 50, segments)
    assert np.shares_memory(inner.length_mm, columns[0]) and np.shares_memory(inner.thickness_mm, columns[0])
    assert not inner.length_mm.flags.writeable
    # Nor the check of the bending model, a sixth of an analysis, which no column of the frame holds.
    assert inner.bending_model_off is None and beamvib.analyse(columns[0], 50, segments).bending_model_off is not None


# None is each keyword's default: it gives no value, beside a column or not.
@pytest.mark.parametrize("keyword, column", [("tip_load_n", "tip_load_N"), ("poisson_ratio", "nu"),
                                             ("modulus_gpa", "E_GPa"), ("density_kg_m3", "rho")])
def test_a_keyword_given_as_none_is_not_given(keyword, column):
    assert beamvib.analyse_frame(FRAME, **{keyword: None}).equals(beamvib.analyse_frame(FRAME))
    assert beamvib.frame_meta(FRAME, **{keyword: None}).equals(beamvib.frame_meta(FRAME))
    own = FRAME.assign(**{column: [0.3 if column == "nu" else 70.0]})
    assert beamvib.analyse_frame(own, **{keyword: None}).equals(beamvib.analyse_frame(own))
