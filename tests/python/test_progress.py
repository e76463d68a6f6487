"""progress=: a long call tells how far it is, through a callable or a tqdm
bar, without changing a bit of its result; a callable that raises stops it."""

import os
import sys

import numpy as np
import pandas as pd
import pytest

import beamvib

PROFILE = [12, 12, 10.5, 10, 8.25, 8, 6, 5]


def test_a_callable_is_told_the_count_as_it_grows_and_at_the_end():
    length = np.linspace(300.0, 3000.0, 150_000)  # about a second at two threads: several reports
    told = []
    result = beamvib.analyse(length, 50, PROFILE, threads=2, progress=lambda done, total: told.append((done, total)))
    assert len(told) >= 2 and told[-1] == (150_000, 150_000)
    counts = [done for done, _ in told]
    assert counts == sorted(counts) and {total for _, total in told} == {150_000}
    plain = beamvib.analyse(length, 50, PROFILE, threads=2)
    assert result.frequency_hz.tobytes() == plain.frequency_hz.tobytes()
    # A frame's analysis and a design's are told likewise, by their own count.
    frame = pd.DataFrame({"L_mm": length[:1000], "b_mm": 50.0, **{f"H{j + 1}_mm": PROFILE[j] for j in range(8)}})
    told.clear()
    beamvib.analyse_frame(frame, progress=lambda done, total: told.append((done, total)))
    assert told[-1] == (1000, 1000)
    told.clear()
    beamvib.design(np.linspace(600, 2400, 12), 50, f_min={1: 12.274}, bounds=(2, 30),
                   progress=lambda done, total: told.append((done, total)))
    assert told[-1] == (12, 12)


def test_a_callable_that_raises_stops_the_call_with_its_exception():
    threads = len(os.listdir("/proc/self/task"))

    def enough(done, total):
        if done > 0:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        beamvib.analyse(np.linspace(300.0, 3000.0, 2_000_000), 50, PROFILE, threads=4, progress=enough)
    with pytest.raises(RuntimeError, match="enough"):
        beamvib.design(np.linspace(600, 2400, 400), 50, f_min={1: 12.274}, bounds=(2, 30), threads=4,
                       progress=enough)
    assert len(os.listdir("/proc/self/task")) == threads
    assert list(beamvib.analyse(1000, 50, PROFILE, threads=4).status) == ["ok"]


def test_true_shows_a_bar_and_without_tqdm_a_line(capsys, monkeypatch):
    pytest.importorskip("tqdm")
    beamvib.analyse(np.linspace(300.0, 3000.0, 2000), 50, PROFILE, progress=True)
    shown = capsys.readouterr()
    assert shown.out == "" and "2000/2000" in shown.err and "beam/s" in shown.err
    monkeypatch.setitem(sys.modules, "tqdm.auto", None)  # as if tqdm were not installed
    beamvib.design(1000, 50, f_min={1: 12.274}, bounds=(2, 30), progress=np.True_)
    line = capsys.readouterr().err
    assert line.startswith("\rbeamvib: ") and line.endswith("\rbeamvib: 1 of 1 designs (100 %)\n")
    assert line.count("\n") == 1  # one line, written over in place
    beamvib.analyse(1000, 50, PROFILE, progress=False)
    assert capsys.readouterr().err == ""


@pytest.mark.parametrize("progress", [1, "yes", [print]])
def test_a_progress_that_is_none_of_them_is_refused_before_the_call(progress):
    with pytest.raises(TypeError, match="progress must be None, True or a callable"):
        beamvib.analyse(1000, 50, PROFILE, progress=progress)
