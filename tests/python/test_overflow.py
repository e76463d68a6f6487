"""Beams whose values are each a positive finite number, but whose products
and sums leave the range of a double (1e308 mm, 1e-300 mm, 1e154 mm whose
square overflows, a modulus of 1e300 GPa, eight masses whose sum does, a
tip load of 1e308 N whose moment does),
through beamvib-batch, beamvib-design and the module alike: a row or a beam
that says ok or optimal never holds an infinity or a NaN, and a design's
start mass is finite wherever a design was sought. A tip load joins them,
whose deflection or stress may leave that range too (1e308 N)."""

import csv
import io
import math
import os
import subprocess

import numpy as np
import pytest

import beamvib
from conftest import batch_executable

hypothesis = pytest.importorskip("hypothesis")
st = hypothesis.strategies

# Beyond what a beam's numbers survive, at both ends of the range of a double.
EXTREME = st.sampled_from([1.7976931348623157e308, 1e308, 1e200, 1e154, 1e103, 1e-103, 1e-154, 1e-200, 1e-300,
                           2.2250738585072014e-308])
LENGTH = st.one_of(st.floats(100.0, 3000.0), EXTREME)
WIDTH = st.one_of(st.floats(5.0, 200.0), EXTREME)
THICKNESS = st.one_of(st.floats(1.0, 120.0), EXTREME)
MODULUS = st.one_of(st.floats(10.0, 500.0), EXTREME)
DENSITY = st.one_of(st.floats(500.0, 20000.0), EXTREME)
TIP_LOAD = st.one_of(st.floats(0.0, 1000.0), EXTREME)
BEAM = st.tuples(LENGTH, WIDTH, st.lists(THICKNESS, min_size=8, max_size=8), MODULUS, DENSITY, TIP_LOAD)
# The designs are bounded, so that an example takes milliseconds.
DESIGN = ["--f1-min=10", "--bounds=2:30", "--max-analyses=200"]
HEADER = "L,b,H1,H2,H3,H4,H5,H6,H7,H8,E_GPa,rho_kg_m3,tip_load_N\n"


def table(beams):
    return HEADER + "".join(",".join(repr(float(v)) for v in (b[0], b[1], *b[2], *b[3:])) + "\n" for b in beams)


def rows(program, text, *options):
    done = subprocess.run([program, *options], input=text.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=300, check=False)
    assert done.returncode in (0, 8), done.stderr.decode()
    return list(csv.DictReader(io.StringIO(done.stdout.decode())))


def numbers(row, skip):
    """The numeric cells of a CSV row (an empty cell is no number)."""
    return {name: float(text) for name, text in row.items() if name not in skip and text != ""}


def design_executable():
    program = os.environ.get("BEAMVIB_DESIGN")
    if not program:
        pytest.fail("BEAMVIB_DESIGN must name the beamvib-design executable (ctest sets it)")
    return program


@hypothesis.settings(max_examples=40, deadline=None, database=None)
@hypothesis.given(beams=st.lists(BEAM, min_size=1, max_size=6))
def test_no_infinity_or_nan_where_a_row_says_ok_or_optimal(beams):
    text = table(beams)
    for row in rows(batch_executable(), text, "--mass", "--sensitivities", "-j", "2"):
        if row["status"] == "ok":
            assert all(map(math.isfinite, numbers(row, {"line", "status"}).values())), row
    for row in rows(design_executable(), text, *DESIGN, "--table=-", "-j", "2"):
        cells = numbers(row, {"line", "status", "reason", "active"})
        if row["status"] == "optimal":
            assert all(map(math.isfinite, cells.values())), row
        if not row["status"].startswith("bad-input:"):
            assert math.isfinite(cells["start_mass_kg"]), row

    length, width, thickness, modulus, density, load = (np.array([b[f] for b in beams]) for f in range(6))
    result = beamvib.analyse(length, width, thickness, modulus_gpa=modulus, density_kg_m3=density, tip_load_n=load,
                             shapes=True, sensitivities=True)
    ok = result.status == "ok"
    for name in ("frequency_hz", "mass_kg", "shape", "sensitivity", "mass_sensitivity", "material_sensitivity",
                 "tip_deflection_mm", "max_stress_MPa"):
        values = np.asarray(getattr(result, name)).reshape(len(beams), -1)
        assert np.isfinite(values[ok]).all(), name
    designs = beamvib.design(length, width, f_min={1: 10}, bounds=(2, 30), max_analyses=200, start_mm=thickness,
                             modulus_gpa=modulus, density_kg_m3=density, tip_load_n=load)
    optimal = designs.status == "optimal"
    for name in ("thickness_mm", "mass_kg", "start_mass_kg", "frequency_hz"):
        values = np.asarray(getattr(designs, name)).reshape(len(beams), -1)
        assert np.isfinite(values[optimal]).all(), name
    sought = ~np.char.startswith(designs.status.astype(str), "bad-input:")
    assert np.isfinite(designs.start_mass_kg[sought]).all()


def test_a_load_whose_response_leaves_the_range_is_no_result():
    # A sound beam under loads up to the largest double: 1e308 N overflows
    # the stress (and the largest double the deflection), so those beams are
    # no result and a design of them names the load; the others stay ok.
    loads = [0.0, 100.0, 1e200, 1e303, 1e308, 1.7976931348623157e308]
    beams = [(1000.0, 50.0, [10.0] * 8, 206.0, 7900.0, p) for p in loads]
    beyond = [p >= 1e308 for p in loads]
    batch = rows(batch_executable(), table(beams))
    assert [row["status"] for row in batch] == ["broken-beam" if b else "ok" for b in beyond]
    for row in batch:
        if row["status"] == "ok":
            assert all(map(math.isfinite, numbers(row, {"line", "status"}).values())), row
    result = beamvib.analyse(1000, 50, [10] * 8, tip_load_n=loads)
    assert list(result.status) == [row["status"] for row in batch]
    assert np.isfinite(result.tip_deflection_mm[~np.array(beyond)]).all()
    designs = rows(design_executable(), table(beams), *DESIGN, "--table=-")
    assert [row["status"] for row in designs] == ["bad-input:tip_load_N" if b else "optimal" for b in beyond]
    answer = beamvib.design(1000, 50, f_min={1: 10}, bounds=(2, 30), tip_load_n=1e308, deflection_max_mm=10)
    assert list(answer.reason) == ["tip_load_n = 1e+308 N puts the beam's static response beyond the range of a "
                                   "double"]


# The values that put a beam out of range are named, in the module's words.
@pytest.mark.parametrize("keywords, status, reason", [
    (dict(width_mm=1e308), "bad-input:width_mm",
     "width_mm = 1e+308 mm puts the beam's mass or matrices beyond the range of a double"),
    (dict(start_mm=[12, 12, 1e200, 10, 8, 8, 6, 5]), "bad-input:start_mm",
     "start_mm[2] = 1e+200 mm puts the beam's mass or matrices beyond the range of a double"),
    (dict(modulus_gpa=1e300), "bad-input:modulus_gpa",
     "modulus_gpa = 1e+300 GPa puts the beam's mass or matrices beyond the range of a double"),
    (dict(tip_load_n=1e308), "bad-input:tip_load_n",
     "tip_load_n = 1e+308 N puts the beam's static response beyond the range of a double"),
    (dict(modulus_gpa=1e200), "bad-input:modulus_gpa",
     "modulus_gpa = 1e+200 GPa is out of range: the analysis finds no frequencies of the beam with it"),
    (dict(tip_mass_kg=1e30), "bad-input:tip_mass_kg",
     "tip_mass_kg = 1e+30 kg is out of range: the analysis finds no frequencies of the beam with it"),
])
def test_a_design_out_of_range_names_the_argument(keywords, status, reason):
    arguments = dict(length_mm=1000, width_mm=50, f_min={1: 10}, bounds=(2, 30),
                     start_mm=[12, 12, 10.5, 10, 8.25, 8, 6, 5]) | keywords
    result = beamvib.design(**arguments)
    assert list(result.status) == [status]
    assert list(result.reason) == [reason]
    assert np.isnan(result.mass_kg).all() and np.isnan(result.start_mass_kg).all()


def test_a_tip_load_out_of_range_leaves_no_result():
    """An ordinary beam under 1e308 N: its moment is infinite, so the beam is
    broken, the batch's row as the module's, and no cell says ok beside NaN."""
    result = beamvib.analyse(1000, 50, [12, 12, 10.5, 10, 8.25, 8, 6, 5], tip_load_n=[1e308, 100])
    assert list(result.status) == ["broken-beam", "ok"]
    rows = list(csv.DictReader(io.StringIO(subprocess.run(
        [batch_executable(), "--tip-load=1e308"], input=b"1000 50 12 12 10.5 10 8.25 8 6 5\n", stdout=subprocess.PIPE,
        timeout=60, check=False).stdout.decode())))
    assert [row["status"] for row in rows] == ["broken-beam"]


def test_each_beam_names_the_input_at_fault_as_the_batch_does():
    """bad_input: the argument that alone leaves a beam without a result,
    "" for a sound beam and for one whose thin segment is no input's fault;
    beamvib-batch names the same inputs on standard error."""
    beams = [  # width, H1, modulus, tip mass, tip load: the input at fault
        (50, 12, 206, 0, 0, ""),
        (1e308, 12, 206, 0, 0, "width_mm"),
        (50, 12, 1e200, 0, 0, "modulus_gpa"),
        (50, 12, 206, 1e30, 0, "tip_mass_kg"),
        (50, 12, 206, 0, 1e308, "tip_load_n"),
        (50, 12, 206, 0, -1, "tip_load_n"),
        (50, 1e-5, 206, 0, 0, ""),
    ]
    width, h1, modulus, mass, load, fault = (list(column) for column in zip(*beams))
    thickness = [[h, 12, 10, 10, 8, 8, 6, 5] for h in h1]
    result = beamvib.analyse(1000, width, thickness, modulus_gpa=modulus, tip_mass_kg=mass, tip_load_n=load)
    assert list(result.bad_input) == fault
    assert list(result.status == "ok") == [f == "" and h == 12 for f, h in zip(fault, h1)]
    assert list(result[1:3].bad_input) == fault[1:3]

    # The batch refuses the load of -1 N as a bad row; the others' notices
    # name the input of the same row of the table of inputs.
    text = "L,b,H1,H2,H3,H4,H5,H6,H7,H8,E_GPa,tip_mass_kg,tip_load_N\n" + "".join(
        f"1000,{b},{','.join(map(repr, t))},{e},{m},{p}\n" for b, t, e, m, p in zip(width, thickness, modulus, mass, load))
    done = subprocess.run([batch_executable()], input=text.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60, check=False)
    named = {int(line.split()[2].rstrip(":")) - 2: line.split()[3] for line in done.stderr.decode().splitlines()}
    symbols = {"width_mm": "b", "modulus_gpa": "E", "tip_mass_kg": "m_tip", "tip_load_n": "P"}
    assert named == {i: symbols[f] for i, f in enumerate(fault) if f and load[i] >= 0}
