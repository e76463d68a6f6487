"""beamvib.analyse against beamvib-batch on the same beams: the same doubles,
the same status words, and the same arrays whatever the thread count or the
form the numbers come in."""

import os
import subprocess
import sys

import numpy as np
import pytest

import beamvib
from conftest import STATUS_WORDS, assert_batch_doubles, assert_same_doubles, batch_values, random_beams, run_batch


@pytest.mark.parametrize("modes, shapes", [(3, False), (16, True)])
def test_random_beams_equal_the_batch_rows_bit_for_bit(modes, shapes):
    length, width, thickness = random_beams(1000, seed=19)
    options = ["-j", "4", "--modes", str(modes)] + (["--shapes"] if shapes else [])
    header, rows = run_batch(length, width, thickness, *options)
    result = beamvib.analyse(length, width, thickness, modes=modes, shapes=shapes)

    assert len(rows) == 1000
    first = header.index("f1_Hz")
    assert list(result.status) == [row[-1] for row in rows]
    assert_batch_doubles(result.frequency_hz, batch_values(rows, first, modes), result.status)
    if shapes:
        expected = batch_values(rows, first + modes, modes * 8).reshape(1000, modes, 8)
        assert_batch_doubles(result.shape, expected, result.status)
    else:
        assert result.shape is None
    # Both kinds of row are in the sample, whichever beams the rule fails.
    assert "ok" in set(result.status) and len(set(result.status)) > 1
    assert set(result.status) <= STATUS_WORDS


# Beams the analysis cannot give modes of, and values at the edges of a
# double (inf and nan are what the batch reads for the typed words). The
# status of each is the batch's; none of those above the line can be ok.
FAILING = {
    "zero length": (0.0, 50.0, [10.0] * 8),
    "zero width": (1000.0, 0.0, [10.0] * 8),
    "segment 8 without thickness": (1000.0, 50.0, [10.0] * 7 + [0.0]),
    "segment 1 without thickness": (1000.0, 50.0, [0.0] + [10.0] * 7),
    "no thickness at all": (1000.0, 50.0, [0.0] * 8),
    "infinite length": (np.inf, 50.0, [10.0] * 8),
    "negative infinite width": (1000.0, -np.inf, [10.0] * 8),
    "NaN thickness": (1000.0, 50.0, [10.0] * 5 + [np.nan] + [10.0] * 2),
    # ----
    "negative width": (1000.0, -50.0, [10.0] * 8),
    "negative thickness": (1000.0, 50.0, [10.0] * 3 + [-4.0] + [10.0] * 4),
    "largest double length": (1.7976931348623157e308, 50.0, [10.0] * 8),
}


def test_failing_beams_give_the_batch_status_and_no_number():
    names = list(FAILING)
    length = np.array([FAILING[n][0] for n in names])
    width = np.array([FAILING[n][1] for n in names])
    thickness = np.array([FAILING[n][2] for n in names])
    header, rows = run_batch(length, width, thickness, "--shapes", "--mass")
    result = beamvib.analyse(length, width, thickness, shapes=True, sensitivities=True)

    never_ok = names[:names.index("NaN thickness") + 1]
    for i, name in enumerate(names):
        assert result.status[i] == rows[i][-1], name
        assert result.status[i] in (STATUS_WORDS - {"ok"} if name in never_ok else STATUS_WORDS), name
    # Each is broken by a dimension: no frequency, shape, slope or mass is
    # left for np.nanmax or a sum to count, whatever the batch's cells hold
    # (a negative width has the positive width's frequencies there).
    assert set(result.status) == {"broken-beam"}
    for field in ("frequency_hz", "shape", "sensitivity", "mass_sensitivity", "material_sensitivity", "mass_kg"):
        assert np.isnan(getattr(result, field)).all(), field
    negative = names.index("negative width")
    assert float(rows[negative][header.index("f1_Hz")]) > 0 and float(rows[negative][header.index("mass_kg")]) < 0


def test_a_beam_broken_by_its_modes_keeps_the_modes_that_are_results():
    # H8 of a micrometre: the tip moves without bending, modes 1 and 2 are
    # within rounding of zero; the rest, and the mass, are the batch's.
    length, width, thickness = np.array([1000.0]), np.array([50.0]), np.array([[10.0] * 7 + [1e-6]])
    header, rows = run_batch(length, width, thickness, "--modes", "16", "--shapes", "--mass")
    result = beamvib.analyse(length, width, thickness, modes=16, shapes=True, sensitivities=True)
    assert list(result.status) == [rows[0][-1]] == ["broken-beam"]
    first = header.index("f1_Hz")
    frequency = batch_values(rows, first, 16)
    assert np.isnan(result.frequency_hz[0, :2]).all() and not np.isnan(frequency).any()
    assert_same_doubles(result.frequency_hz[0, 2:], frequency[0, 2:])
    assert np.isnan(result.shape[0, :2]).all() and np.isnan(result.sensitivity[0, :2]).all()
    assert_same_doubles(result.shape[0, 2:], batch_values(rows, first + 16, 16 * 8).reshape(16, 8)[2:])
    assert_same_doubles(result.mass_kg, batch_values(rows, header.index("mass_kg"), 1)[:, 0])
    assert not np.isnan(result.sensitivity[0, 2:]).any()

    # Below the smallest normal double the batch refuses a typed value
    # (bad-input); a float that small is analysed as it is.
    tiny = beamvib.analyse([1000.0, 5e-324], [5e-324, 50.0], [10.0] * 8)
    assert set(tiny.status) <= STATUS_WORDS


def test_thread_count_does_not_change_a_bit():
    length, width, thickness = random_beams(5000, seed=7)  # 20 blocks of beams: every thread busy
    results = [beamvib.analyse(length, width, thickness, modes=5, shapes=True, threads=t) for t in (1, 15, 0)]
    for other in results[1:]:
        assert other.frequency_hz.tobytes() == results[0].frequency_hz.tobytes()
        assert other.shape.tobytes() == results[0].shape.tobytes()
        assert np.array_equal(other.status, results[0].status)


def test_result_arrays_have_their_shapes_and_dtypes():
    result = beamvib.analyse(1000, 50, [12, 12, 10.5, 10, 8.25, 8, 6, 5], modes=4, shapes=True)
    assert result.frequency_hz.shape == (1, 4) and result.frequency_hz.dtype == np.float64
    assert result.shape.shape == (1, 4, 8) and result.shape.dtype == np.float64
    assert result.status.shape == (1,) and result.status[0] == "ok"
    assert_same_doubles(result.positions, np.arange(1, 9) / 8)
    assert len(result) == 1
    # The example beam of beamvib's console, 12.274 52.382 128.376 Hz.
    assert np.array_equal(np.round(result.frequency_hz[0, :3], 3), [12.274, 52.382, 128.376])

    empty = beamvib.analyse(np.empty(0), 50, [10] * 8, shapes=True)
    assert empty.frequency_hz.shape == (0, 3) and empty.shape.shape == (0, 3, 8) and empty.status.shape == (0,)


def test_inputs_broadcast_and_convert_as_numpy_does():
    length, width, thickness = random_beams(50, seed=3)
    w = float(np.float32(width[0]))  # the same double as float32 and float64
    full = beamvib.analyse(length, np.full(50, w), np.tile(thickness[0], (50, 1)), shapes=True)
    cases = {
        "scalar width, one profile": (length, w, thickness[0]),
        "one-element width, one-row profile": (length, np.array([w]), thickness[:1]),
        "lists": (list(length), w, [list(thickness[0])]),
        "float32 width": (length, np.float32(w), thickness[0]),
        "object arrays": (length.astype(object), w, thickness[0].astype(object)),
        "strided length": (np.repeat(length, 2)[::2], w, thickness[0]),
        "Fortran-ordered profile": (length, w, np.asfortranarray(np.tile(thickness[0], (50, 1)))),
    }
    for name, (l, b, h) in cases.items():
        result = beamvib.analyse(l, b, h, shapes=True)
        assert result.frequency_hz.tobytes() == full.frequency_hz.tobytes(), name
        assert result.shape.tobytes() == full.shape.tobytes(), name

    whole = beamvib.analyse(np.array([1000, 500]), np.array([50, 20]), np.array([[10] * 8, [5] * 8]))
    floats = beamvib.analyse([1000.0, 500.0], [50.0, 20.0], [[10.0] * 8, [5.0] * 8])
    assert whole.frequency_hz.tobytes() == floats.frequency_hz.tobytes()


def test_arguments_of_any_shape_broadcast_as_numpy_does():
    length, width, thickness = random_beams(61 * 3, seed=43)
    L = length[:61].reshape(61, 1)
    b = width[:3].reshape(1, 3)
    H = thickness[:3]                                         # (3, 8): one profile per column
    grid = beamvib.analyse(L, b, H, modes=2, shapes=True, sensitivities=True)
    assert grid.frequency_hz.shape == (61, 3, 2) and grid.status.shape == (61, 3)
    assert grid.shape.shape == (61, 3, 2, 8) and grid.sensitivity.shape == (61, 3, 2, 10)
    assert grid.mass_kg.shape == (61, 3) and grid.thickness_mm.shape == (61, 3, 8)
    # The same beams one after another, as numpy lays the broadcast out.
    LL, bb = np.broadcast_arrays(L, b)
    flat = beamvib.analyse(LL.ravel(), bb.ravel(), np.tile(H, (61, 1)), modes=2, shapes=True, sensitivities=True)
    for field in ("frequency_hz", "shape", "sensitivity", "mass_sensitivity", "mass_kg"):
        assert getattr(grid, field).tobytes() == getattr(flat, field).tobytes(), field
    assert np.array_equal(grid.status.ravel(), flat.status)

    # A meshgrid study of 61 x 81 beams, with no reshaping.
    Lm, bm = np.meshgrid(np.linspace(500, 3000, 61), np.linspace(10, 90, 81), indexing="ij")
    study = beamvib.analyse(Lm, bm, [12, 12, 10.5, 10, 8.25, 8, 6, 5])
    assert study.frequency_hz.shape == (61, 81, 3)
    assert study.frequency_hz[7, 11].tobytes() == beamvib.analyse(Lm[7, 11], bm[7, 11], [
        12, 12, 10.5, 10, 8.25, 8, 6, 5]).frequency_hz[0].tobytes()


def test_arrays_are_read_where_they_lie_in_any_layout():
    length, width, thickness = random_beams(40, seed=47)
    expected = beamvib.analyse(length, width, thickness)
    layouts = {
        "reversed": (length[::-1].copy()[::-1], width, thickness[::-1].copy()[::-1]),
        "big-endian": (length.astype(">f8"), width.astype(">f8"), thickness.astype(">f8")),
        "broadcast_to view": (length, np.broadcast_to(width[:, None], (40, 1))[:, 0], thickness),
        "Fortran order": (length, width, np.asfortranarray(thickness)),
        "every other column of a wider array": (length, width, np.stack([thickness, thickness], axis=2).reshape(
            40, 16)[:, ::2]),
    }
    for name, (l, b, h) in layouts.items():
        assert beamvib.analyse(l, b, h).frequency_hz.tobytes() == expected.frequency_hz.tobytes(), name


def test_a_result_owns_the_inputs_it_echoes():
    # A study that changes its arrays between calls: each result keeps its own beams.
    profile = np.array([[12, 12, 10.5, 10, 8.25, 8, 6, 5.0]])
    length = np.array([1000.0])
    results = []
    for h1 in (4.0, 8.0, 12.0):
        profile[0, 0] = h1
        length[0] = 1000 + h1
        results.append(beamvib.analyse(length, 50, profile))
    for h1, result in zip((4.0, 8.0, 12.0), results):
        alone = beamvib.analyse(1000 + h1, 50, [h1, 12, 10.5, 10, 8.25, 8, 6, 5])
        assert result.frequency_hz.tobytes() == alone.frequency_hz.tobytes()
        frame = result.to_frame()
        assert (frame.L_mm[0], frame.H1_mm[0], frame.f1_Hz[0]) == (1000 + h1, h1, alone.frequency_hz[0, 0])
    # Memory of the caller's in any form is copied, read-only; what the
    # conversion made (a list, ints) is the result's own already.
    pd = pytest.importorskip("pandas")
    given = np.linspace(500, 1500, 8)
    for name, value in {"array": given, "strided view": np.repeat(given, 2)[::2], "memoryview": memoryview(given),
                        "Series": pd.Series(given), "list": list(given), "ints": given.astype(int)}.items():
        result = beamvib.analyse(value, given[:, None], given[:, None] / 50 + np.zeros(8), modulus_gpa=given[:, None])
        for field in ("length_mm", "width_mm", "thickness_mm", "modulus_gpa"):
            echo = getattr(result, field)
            assert not echo.flags.writeable and not np.shares_memory(echo, given), (name, field)
        assert result.length_mm.shape == (8, 8) and np.array_equal(result.length_mm[3], np.asarray(value, dtype=float))


def test_a_result_too_large_for_memory_is_a_memory_error():
    huge = np.broadcast_to(1000.0, (10**11,))  # no memory of its own
    with pytest.raises(MemoryError):
        beamvib.analyse(huge, 50, [12] * 8)
    with pytest.raises(MemoryError):
        beamvib.analyse(np.broadcast_to(1000, (10**11,)), 50, [12] * 8)  # int: its float64 copy cannot be had


def test_every_core_means_the_cpus_the_process_may_run_on(tmp_path):
    """threads=0 under a narrowed affinity (as taskset or a cluster's job
    narrows it) starts one thread per CPU of the mask, no more."""
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 3:
        pytest.skip("needs three CPUs to narrow the mask to two")
    code = f"""
import os, threading, time, numpy as np, beamvib
os.sched_setaffinity(0, {cpus[:2]!r})
before = len(os.listdir("/proc/self/task"))
most = [before]
done = threading.Event()
def watch():
    while not done.is_set():
        most[0] = max(most[0], len(os.listdir("/proc/self/task")))
        time.sleep(0.005)
watcher = threading.Thread(target=watch)
watcher.start()
beamvib.analyse(np.linspace(300, 3000, 40000), 50, [10.0] * 8, threads=0)
done.set()
watcher.join()
print(most[0] - before - 1)  # the threads the call started, beside the watcher
"""
    done = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True, check=True, timeout=120,
                          env={**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"})
    # Two CPUs: the calling thread and one more.
    assert int(done.stdout) == 1
