"""Wrong arguments raise TypeError or ValueError with the argument's name;
a beam the analysis fails on never raises."""

import numpy as np
import pandas as pd
import pytest

import beamvib

PROFILE = [10.0] * 8

# (arguments of analyse, exception, words the message must hold)
CASES = [
    ((1000, 50, [10.0] * 7), {}, ValueError, ["thickness_mm", "(7,)"]),
    ((1000, 50, np.ones((3, 9))), {}, ValueError, ["thickness_mm", "(3, 9)"]),
    ((1000, 50, np.ones((2, 2, 8))), {}, ValueError, ["thickness_mm"]),
    ((1000, 50, 10.0), {}, ValueError, ["thickness_mm", "()"]),
    ((np.ones((2, 2)), 50, PROFILE), {}, ValueError, ["length_mm", "(2, 2)"]),
    (([1000, 500, 200], [50, 40], PROFILE), {}, ValueError, ["length_mm", "width_mm", "broadcast"]),
    ((np.ones(3), 50, np.ones((4, 8))), {}, ValueError, ["thickness_mm", "broadcast"]),
    (("1000", 50, PROFILE), {}, TypeError, ["length_mm", "string"]),
    ((1000, b"50", PROFILE), {}, TypeError, ["width_mm", "string"]),
    ((1000, ["50", "40"], PROFILE), {}, TypeError, ["width_mm", "dtype"]),
    ((1000, 50, ["ten"] * 8), {}, TypeError, ["thickness_mm"]),
    ((None, 50, PROFILE), {}, TypeError, ["length_mm", "None"]),
    ((1000 + 1j, 50, PROFILE), {}, TypeError, ["length_mm", "complex"]),
    ((1000, 50, [[10.0] * 8, [10.0] * 7]), {}, ValueError, ["thickness_mm"]),
    ((1000, 50, PROFILE), {"modes": 0}, ValueError, ["modes", "0"]),
    ((1000, 50, PROFILE), {"modes": 17}, ValueError, ["modes", "17"]),
    ((1000, 50, PROFILE), {"modes": 3.0}, TypeError, ["modes", "float"]),
    ((1000, 50, PROFILE), {"modes": "3"}, TypeError, ["modes", "str"]),
    ((1000, 50, PROFILE), {"modes": True}, TypeError, ["modes", "bool"]),
    ((1000, 50, PROFILE), {"modes": 2**80}, ValueError, ["modes"]),
    ((1000, 50, PROFILE), {"shapes": 1}, TypeError, ["shapes", "int"]),
    ((1000, 50, PROFILE), {"shapes": "yes"}, TypeError, ["shapes", "str"]),
    ((1000, 50, PROFILE), {"threads": -1}, ValueError, ["threads", "-1"]),
    ((1000, 50, PROFILE), {"threads": 1.5}, TypeError, ["threads", "float"]),
]


@pytest.mark.parametrize("args, kwargs, error, words", CASES)
def test_wrong_argument_names_itself(args, kwargs, error, words):
    with pytest.raises(error) as raised:
        beamvib.analyse(*args, **kwargs)
    for word in words:
        assert word in str(raised.value)


def test_arguments_after_the_thicknesses_are_keywords_only():
    with pytest.raises(TypeError):
        beamvib.analyse(1000, 50, PROFILE, 3)


def test_numpy_integers_and_flags_are_accepted():
    result = beamvib.analyse(1000, 50, PROFILE, modes=np.int64(16), shapes=np.bool_(True), threads=np.uint8(2))
    assert result.frequency_hz.shape == (1, 16) and result.shape.shape == (1, 16, 8)


FRAME = pd.DataFrame({"L_mm": [1000.0], "b_mm": [50.0], **{f"H{j}_mm": [10.0] for j in range(1, 9)}})

FRAME_CASES = [
    (lambda: FRAME.drop(columns=["H3_mm", "b_mm"]), {}, ValueError, ["df", "b_mm", "H3_mm"]),
    (lambda: FRAME.assign(H5_mm=["thin"]), {}, TypeError, ["H5_mm"]),
    (lambda: FRAME.to_numpy(), {}, TypeError, ["df", "DataFrame"]),
    (lambda: FRAME, {"modes": 0}, ValueError, ["modes"]),
    (lambda: FRAME, {"shapes": None}, TypeError, ["shapes"]),
]


@pytest.mark.parametrize("frame, kwargs, error, words", FRAME_CASES)
def test_wrong_frame_argument_names_itself(frame, kwargs, error, words):
    with pytest.raises(error) as raised:
        beamvib.analyse_frame(frame(), **kwargs)
    for word in words:
        assert word in str(raised.value)


def test_documentation_names_every_argument_and_status_word():
    text = beamvib.analyse.__doc__
    for word in ["length_mm", "width_mm", "thickness_mm", "modes", "shapes", "threads", "millimetres", "hertz",
                 "ok", "singular-mass", "no-convergence", "broken-beam"]:
        assert word in text
    for function in (beamvib.analyse_frame, beamvib.frame_meta, beamvib.read_result_file):
        assert function.__doc__ and function.__name__ in function.__doc__
    assert beamvib.__doc__
