"""analyse_frame with the batch's columns, and the same frames from Dask
workers in other processes."""

import os

import numpy as np
import pandas as pd
import pytest

import beamvib
from conftest import batch_frame, random_beams


def beam_frame(count, seed):
    length, width, thickness = random_beams(count, seed)
    frame = pd.DataFrame({"L_mm": length, "b_mm": width})
    for j in range(8):
        frame[f"H{j + 1}_mm"] = thickness[:, j]
    return frame


@pytest.mark.parametrize("modes, shapes, sensitivities, material",
                         [(3, False, False, None), (2, True, False, None), (2, False, True, "titanium")])
def test_frame_holds_the_batch_columns_and_values(modes, shapes, sensitivities, material):
    length, width, thickness = random_beams(200, seed=5)
    options = ["--modes", str(modes), "--mass"] + (["--shapes"] if shapes else []) \
        + (["--sensitivities"] if sensitivities else []) + (["--material", material] if material else [])
    study = batch_frame(length, width, thickness, *options)
    inputs = study[study.columns[:11]]  # line and the ten dimensions, as the batch echoes them
    chosen = beamvib.materials[material] if material else None
    given = {"modulus_gpa": chosen.modulus_gpa, "density_kg_m3": chosen.density_kg_m3} if chosen else {}

    frame = beamvib.analyse_frame(inputs, modes=modes, shapes=shapes, sensitivities=sensitivities, **given)

    assert list(frame.columns) == list(study.columns)
    pd.testing.assert_frame_equal(frame, study, check_exact=True)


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
