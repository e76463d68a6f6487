"""What the tests of the Python module share: beamvib-batch run on the same
beams, random beams from a fixed seed, and exact comparison of doubles."""

import io
import os
import subprocess

import numpy as np
import pytest

STATUS_WORDS = {"ok", "singular-mass", "no-convergence", "broken-beam"}


def batch_executable():
    path = os.environ.get("BEAMVIB_BATCH")
    if not path:
        pytest.fail("BEAMVIB_BATCH must name the beamvib-batch executable (ctest sets it)")
    return path


def beam_lines(length, width, thickness):
    """The beams as input lines, each value in its shortest round-trip form,
    so that the batch reads the very doubles the module is given."""
    n = len(length)
    return "".join(
        " ".join(repr(float(v)) for v in (length[i], width[i], *thickness[i])) + "\n" for i in range(n))


def batch_text(length, width, thickness, *options):
    """What beamvib-batch writes for the beams."""
    return batch_text_of(beam_lines(length, width, thickness), *options)


def batch_text_of(lines, *options):
    """What beamvib-batch writes for the input text `lines`."""
    done = subprocess.run([batch_executable(), *options], input=lines.encode(),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, check=False)
    assert done.returncode in (0, 8), done.stderr.decode()
    return done.stdout.decode()


def batch_frame(length, width, thickness, *options):
    """What beamvib-batch writes for the beams, as pandas reads it."""
    return batch_frame_of(beam_lines(length, width, thickness), *options)


def batch_frame_of(lines, *options):
    """What beamvib-batch writes for the input text `lines` as pandas reads
    it: the exact doubles of the shortest texts (round_trip, not pandas'
    faster guess), and the material's and the tip mass's columns as float64
    even where every value is whole."""
    import pandas as pd

    frame = pd.read_csv(io.StringIO(batch_text_of(lines, *options)), float_precision="round_trip")
    return frame.astype({name: np.float64 for name in ("E_GPa", "rho_kg_m3", "tip_mass_kg") if name in frame.columns})


def run_batch(length, width, thickness, *options):
    """beamvib-batch on the beams: the header and the rows, split at commas."""
    lines = batch_text(length, width, thickness, *options).splitlines()
    return lines[0].split(","), [line.split(",") for line in lines[1:]]


def batch_values(rows, first, count):
    """Columns first .. first + count - 1 of the rows as doubles: the batch
    writes the shortest form that reads back as the same double."""
    return np.array([[float(text) for text in row[first:first + count]] for row in rows], dtype=np.float64)


def assert_same_doubles(actual, expected):
    """Equal bit for bit; a NaN, which the batch writes as nan or -nan, by its
    sign."""
    actual = np.asarray(actual, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    assert actual.shape == expected.shape
    a_nan = np.isnan(actual)
    assert np.array_equal(a_nan, np.isnan(expected)), "NaN in different places"
    assert np.array_equal(np.signbit(actual), np.signbit(expected)), "signs differ"
    a_bits = actual.view(np.uint64)[~a_nan]
    e_bits = expected.view(np.uint64)[~a_nan]
    differ = np.flatnonzero(a_bits != e_bits)
    assert differ.size == 0, f"{differ.size} values differ, first {actual[~a_nan][differ[0]]!r} " \
                             f"against {expected[~a_nan][differ[0]]!r}"


def assert_batch_doubles(actual, expected, status):
    """The module's values against the batch's: the same doubles for every
    beam but a broken one, whose values are NaN where they are no result (the
    batch writes the numbers the arithmetic left) and the batch's elsewhere.
    `status` holds the beams' words, its shape the leading axes of both."""
    actual = np.asarray(actual, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    assert actual.shape == expected.shape
    broken = np.asarray(status) == "broken-beam"
    assert_same_doubles(actual[~broken], expected[~broken])
    kept = actual[broken]
    given = ~np.isnan(kept)
    assert_same_doubles(kept[given], expected[broken][given])


def assert_batch_frame(frame, study, **options):
    """A frame of the module against the batch's on the same beams: equal
    (pandas.testing.assert_frame_equal with `options`, exactly) but for the
    broken beams' values, which assert_batch_doubles checks."""
    import pandas as pd

    broken = (study.status.astype(str) == "broken-beam").to_numpy()
    assert broken.any() and not broken.all(), "the beams should be of both kinds"
    pd.testing.assert_frame_equal(frame[~broken], study[~broken], check_exact=True, **options)
    for name in study.columns:
        if study[name].dtype.kind == "f":
            assert_batch_doubles(frame[name].to_numpy()[broken], study[name].to_numpy()[broken],
                                 study.status.to_numpy()[broken])
    assert list(frame.status.astype(str)) == list(study.status.astype(str))


def random_beams(count, seed):
    """Beams of every kind a study holds: uniform, stepped down from the clamp
    and random profiles over wide ranges, and a few with a segment of zero or
    negative thickness, a zero width or a tiny length."""
    rng = np.random.default_rng(seed)
    length = np.exp(rng.uniform(np.log(20.0), np.log(5000.0), count))
    width = np.exp(rng.uniform(np.log(1.0), np.log(300.0), count))
    base = np.exp(rng.uniform(np.log(0.2), np.log(60.0), count))
    kind = rng.integers(0, 3, count)
    thickness = np.empty((count, 8))
    thickness[kind == 0] = base[kind == 0, None]
    steps = np.sort(rng.uniform(0.2, 1.0, (count, 8)), axis=1)[:, ::-1]
    thickness[kind == 1] = (base[:, None] * steps)[kind == 1]
    thickness[kind == 2] = (base[:, None] * rng.uniform(0.05, 1.5, (count, 8)))[kind == 2]
    odd = rng.random(count) < 0.05
    thickness[odd, rng.integers(0, 8, count)[odd]] = rng.choice([0.0, -1.0, -0.0], odd.sum())
    width[rng.random(count) < 0.01] = 0.0
    length[rng.random(count) < 0.01] = 1e-3
    return length, width, thickness
