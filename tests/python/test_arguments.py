"""Wrong arguments raise TypeError or ValueError with the argument's name;
a beam the analysis fails on never raises."""

import decimal
import fractions
import inspect

import numpy as np
import pandas as pd
import pytest

import beamvib

PROFILE = [10.0] * 8

# (arguments of analyse, exception, words the message must hold)
CASES = [
    ((1000, 50, [10.0] * 7), {}, ValueError, ["thickness_mm", "(7,)"]),
    ((1000, 50, np.ones((3, 9))), {}, ValueError, ["thickness_mm", "(3, 9)"]),
    ((1000, 50, 10.0), {}, ValueError, ["thickness_mm", "()"]),
    (([1000, 500, 200], [50, 40], PROFILE), {}, ValueError, ["length_mm", "width_mm", "broadcast"]),
    ((np.ones(3), 50, np.ones((4, 8))), {}, ValueError, ["thickness_mm", "broadcast"]),
    (("1000", 50, PROFILE), {}, TypeError, ["length_mm", "string"]),
    ((1000, b"50", PROFILE), {}, TypeError, ["width_mm", "string"]),
    ((1000, ["50", "40"], PROFILE), {}, TypeError, ["width_mm", "dtype"]),
    ((1000, 50, ["ten"] * 8), {}, TypeError, ["thickness_mm"]),
    ((None, 50, PROFILE), {}, TypeError, ["length_mm", "None"]),
    ((1000 + 1j, 50, PROFILE), {}, TypeError, ["length_mm", "complex"]),
    ((1000, 50, [[10.0] * 8, [10.0] * 7]), {}, ValueError, ["thickness_mm"]),
    ((np.ones((2, 3)), np.ones((3, 2)), PROFILE), {}, ValueError, ["length_mm", "width_mm", "broadcast"]),
    ((True, 50, PROFILE), {}, TypeError, ["length_mm", "bool"]),
    ((1000, 50, [True] * 8), {}, TypeError, ["thickness_mm", "bool"]),
    ((1000, 50, [12.0, True] + [12.0] * 6), {}, TypeError, ["thickness_mm", "bool"]),
    (([1000, 500], 50, ([12] * 8, [12] * 7 + [np.True_])), {}, TypeError, ["thickness_mm", "bool"]),
    ((np.array([1000.0, False], dtype=object), 50, PROFILE), {}, TypeError, ["length_mm", "bool"]),
    ((np.ma.masked_array([1000.0, 500.0], mask=[False, True]), 50, PROFILE), {}, TypeError,
     ["length_mm", "masked", ".filled", ".compressed"]),
    ((1000, 50, PROFILE), {"modulus_gpa": "206"}, TypeError, ["modulus_gpa", "string"]),
    # Numbers no double holds: said to be out of range, not "not a number"
    # (a float 1e400 is inf already, and analysed as the batch's word inf).
    ((10**400, 50, PROFILE), {}, ValueError, ["length_mm", "out of the range of a double"]),
    ((1000, [50, -10**400], PROFILE), {}, ValueError, ["width_mm", "out of the range"]),
    ((1000, 50, [fractions.Fraction(10**400, 3)] * 8), {}, ValueError, ["thickness_mm", "out of the range"]),
    # A Decimal beyond the range, which float() makes inf without a word.
    ((1000, 50, PROFILE), {"modulus_gpa": decimal.Decimal("1e400")}, ValueError, ["modulus_gpa", "out of the range"]),
    (([decimal.Decimal(1000), decimal.Decimal("-1e400")], 50, PROFILE), {}, ValueError, ["length_mm", "out of the range"]),
    *([((np.longdouble("1e400"), 50, PROFILE), {}, ValueError, ["length_mm", "out of the range"])]
      if np.finfo(np.longdouble).maxexp > 1024 else []),  # where a long double is wider than a double
    ((1000, 50, PROFILE), {"density_kg_m3": [1.0, 2.0, 3.0], "modulus_gpa": [1.0, 2.0]}, ValueError,
     ["modulus_gpa", "density_kg_m3", "broadcast"]),
    ((1000, 50, PROFILE), {"sensitivities": 1}, TypeError, ["sensitivities", "int"]),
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


def test_decimals_are_numbers_and_an_infinite_one_is_infinity():
    exact = beamvib.analyse(decimal.Decimal("1000.5"), 50, [decimal.Decimal("10.25")] * 8)
    assert exact.frequency_hz.tobytes() == beamvib.analyse(1000.5, 50, [10.25] * 8).frequency_hz.tobytes()
    infinite = beamvib.analyse([decimal.Decimal("Infinity"), 1000], 50, PROFILE)
    assert list(infinite.status) == ["broken-beam", "ok"] and infinite.length_mm[0] == np.inf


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
    for word in list(inspect.signature(beamvib.analyse).parameters) + [
            "millimetres", "hertz", "ok", "singular-mass", "no-convergence", "broken-beam"]:
        assert word in text
    # Steel's constants come from the C++, not from a copy in the text.
    steel = beamvib.materials["steel"]
    words = " ".join(text.split())
    assert f"the material's, {steel.modulus_gpa:g} for steel" in words
    assert f"the material's, {steel.density_kg_m3:g} for steel" in words
    for function in (beamvib.analyse_frame, beamvib.frame_meta, beamvib.read_result_file):
        assert function.__doc__
    assert beamvib.__doc__


def test_every_input_of_the_table_is_an_argument_of_analyse_and_design_and_echoed():
    """The arguments of a beam's inputs are made from the table of inputs: a
    required input positional, any other keyword-only with its default (None
    for one given only when asked for, which is echoed then alone); the
    thicknesses are no argument of a design, which chooses them."""
    analyse = inspect.signature(beamvib.analyse).parameters
    design = inspect.signature(beamvib.design).parameters
    result = beamvib.analyse(1000, 50, PROFILE)
    opted = beamvib.analyse(1000, 50, PROFILE, **{row.keyword: 0.25 for row in beamvib._analysis.INPUTS if row.opt_in})
    assert any(row.opt_in for row in beamvib._analysis.INPUTS)
    for row in beamvib._analysis.INPUTS:
        for parameters, taken in ((analyse, True), (design, not row.segment)):
            assert (row.keyword in parameters) == taken, row
            if taken:
                parameter = parameters[row.keyword]
                assert (parameter.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD) == row.required, row
                assert (parameter.default is inspect.Parameter.empty) == row.required, row
                assert (parameter.default is None) == (row.opt_in or bool(row.group)), row
        echoed = getattr(opted, row.keyword)
        assert echoed.shape == ((1, 8) if row.segment else (1,)), row
        assert (getattr(result, row.keyword) is None) == row.opt_in, row
    assert list(analyse)[:3] == ["length_mm", "width_mm", "thickness_mm"]


def test_every_public_function_has_the_one_signature_of_the_compiled_arguments():
    analyse = inspect.signature(beamvib.analyse)
    assert str(analyse).startswith("(length_mm: 'numpy.typing.ArrayLike', width_mm: 'numpy.typing.ArrayLike', "
                                   "thickness_mm: 'numpy.typing.ArrayLike', *, modes: 'int' = 3, ")
    # The material by its name, steel first; its constants None: the named one's.
    assert analyse.parameters["material"].default == list(beamvib.materials)[0] == "steel"
    assert analyse.parameters["modulus_gpa"].default is None
    settings = [p for p in analyse.parameters.values() if p.kind is inspect.Parameter.KEYWORD_ONLY]
    for function, first in ((beamvib.analyse_frame, "df"), (beamvib.frame_meta, "frame")):
        signature = inspect.signature(function)
        assert list(signature.parameters) == [first] + [p.name for p in settings]
        assert list(signature.parameters.values())[1:] == settings
    assert list(inspect.signature(beamvib.read_result_file).parameters) == ["path"]
    # Calls are checked against the signature: an unknown setting is refused by name.
    with pytest.raises(TypeError, match="mode"):
        beamvib.analyse_frame(FRAME, mode=3)
