"""beamvib.design against beamvib-design on the same problems: the same
designs to the bit, problems broadcast as numpy does, the same answers whatever
the thread count, and what is no design never shown as one."""

import csv
import io
import os
import subprocess

import numpy as np
import pytest

import beamvib
from conftest import assert_same_doubles

EXAMPLE = [12, 12, 10.5, 10, 8.25, 8, 6, 5]


def design_rows(*arguments):
    """beamvib-design's CSV for the arguments, as dictionaries by column name."""
    program = os.environ.get("BEAMVIB_DESIGN")
    if not program:
        pytest.fail("BEAMVIB_DESIGN must name the beamvib-design executable (ctest sets it)")
    done = subprocess.run([program, "--csv", *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=120, check=False)
    assert done.returncode in (0, 8), done.stderr.decode()
    return list(csv.DictReader(io.StringIO(done.stdout.decode())))


def design_frame(lines, *arguments):
    """beamvib-design --table on the lines, as pandas reads its CSV."""
    import pandas as pd

    program = os.environ["BEAMVIB_DESIGN"]
    done = subprocess.run([program, "--csv", "--table=-", *arguments], input=lines.encode(), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120, check=False)
    assert done.returncode in (0, 8), done.stderr.decode()
    return pd.read_csv(io.StringIO(done.stdout.decode()), float_precision="round_trip", keep_default_na=False,
                       na_values=[""])


def values(rows, names):
    return np.array([[float(row[name]) if row[name] else np.nan for name in names] for row in rows])


THICKNESS = [f"H{j}_mm" for j in range(1, 9)]
FREQUENCY = ["f1_Hz", "f2_Hz", "f3_Hz"]


# The module takes the limits of f_min, then those of f_max; the program's
# options stand in that order too, so that both solve the same problem.
@pytest.mark.parametrize("arguments, keywords", [
    (["--f1-min=12.274", "--bounds=2:30"], dict(f_min={1: 12.274}, bounds=(2, 30))),
    (["--f1-min=12.274", "--band=45:60", "--monotone", "--bounds=2:30"],
     dict(f_min={1: 12.274}, bands=[(45, 60)], monotone=True, bounds=(2, 30))),
    (["--max-f1", "--mass=3", "--fix=H2=10", "--bounds=2:30", "--material=aluminium"],
     dict(max_f1_at_mass=3, fixed={2: 10}, bounds=(2, 30), modulus_gpa=68.9, density_kg_m3=2700)),
    (["--f1-min=10", "--fk-max=f2=20", "--bounds=2:30", "--bounds=H1=8:30"],
     dict(f_max={2: 20}, f_min={1: 10}, bounds=[(8, 30)] + [(2, 30)] * 7)),
    (["--f1-min=12.274", "--bounds=2:30", "--step-ratio=1.3"], dict(f_min={1: 12.274}, bounds=(2, 30), step_ratio=1.3)),
    # A material by its name, and a constant over the named one's.
    (["--f1-min=12.274", "--bounds=2:30", "--material=titanium"], dict(f_min={1: 12.274}, bounds=(2, 30),
                                                                      material="titanium")),
    (["--f1-min=12.274", "--bounds=2:30", "--material=aluminium", "--modulus=70"],
     dict(f_min={1: 12.274}, bounds=(2, 30), material="aluminium", modulus_gpa=70)),
    # More modes than the limits name: each of them the design's.
    (["--f1-min=12.274", "--bounds=2:30", "--modes=5"], dict(f_min={1: 12.274}, bounds=(2, 30), modes=5)),
])
def test_designs_equal_the_programs_bit_for_bit(arguments, keywords):
    [row] = design_rows(*arguments, "1000", "50", *map(str, EXAMPLE))
    result = beamvib.design(1000, 50, start_mm=EXAMPLE, **keywords)
    assert list(result.status) == [row["status"]] == ["optimal"]
    assert_same_doubles(result.thickness_mm, values([row], THICKNESS))
    modes = result.frequency_hz.shape[-1]
    assert modes == keywords.get("modes", 3) and np.isfinite(result.frequency_hz).all()
    assert_same_doubles(result.frequency_hz, values([row], [f"f{k}_Hz" for k in range(1, modes + 1)]))
    assert_same_doubles(result.mass_kg, values([row], ["mass_kg"])[:, 0])
    assert_same_doubles(result.start_mass_kg, values([row], ["start_mass_kg"])[:, 0])
    assert result.active[0] == tuple(row["active"].split(";"))
    assert result.analyses[0] == int(row["analyses"])


# The shop's thicknesses: the same profile, its continuous optimum and what
# the list costs against it, as the program's columns give them.
@pytest.mark.parametrize("arguments, keywords", [
    (["--f1-min=12.274", "--bounds=2:30", "--thicknesses=2,2.5,3,4,5,6,8,10,12"],
     dict(f_min={1: 12.274}, bounds=(2, 30), thicknesses=[2, 2.5, 3, 4, 5, 6, 8, 10, 12])),
    (["--max-f1", "--mass=2.5", "--bounds=2:30", "--thickness-step=0.5", "--step-ratio=1.5"],
     dict(max_f1_at_mass=2.5, bounds=(2, 30), thickness_step=0.5, step_ratio=1.5)),
])
def test_the_shops_thicknesses_equal_the_programs(arguments, keywords):
    [row] = design_rows(*arguments, "1000", "50", *map(str, EXAMPLE))
    result = beamvib.design(1000, 50, start_mm=EXAMPLE, **keywords)
    assert list(result.status) == [row["status"]] == ["optimal"]
    assert_same_doubles(result.thickness_mm, values([row], THICKNESS))
    assert_same_doubles(result.frequency_hz, values([row], FREQUENCY))
    for name, column in (("continuous_mass_kg", "continuous_mass_kg"), ("continuous_f1_hz", "continuous_f1_Hz"),
                         ("gap_percent", "gap_percent")):
        assert_same_doubles(getattr(result, name), values([row], [column])[:, 0])
    assert result.gap_percent[0] > 0
    # A profile of the shop's thicknesses has no first-order residual.
    assert np.isnan(result.kkt_residual[0])
    # Without them, the columns are NaN.
    plain = beamvib.design(1000, 50, f_min={1: 12.274}, bounds=(2, 30))
    assert np.isnan(plain.continuous_mass_kg[0]) and np.isnan(plain.gap_percent[0])


# The front: the program's points to the bit, rising in mass and f1, each
# point's first-order conditions met; the design and the start beside them.
def test_the_front_equals_the_programs_and_rises():
    rows = design_rows("--front=5", "--f1-min=12.274", "--bounds=2:30", "1000", "50", *map(str, EXAMPLE))
    points = [row for row in rows if row["point"] not in ("start", "design")]
    front = beamvib.design_front(1000, 50, 5, f_min={1: 12.274}, bounds=(2, 30), start_mm=EXAMPLE)
    assert len(front) == 5 and front.points.thickness_mm.shape == (5, 8)
    assert list(front.points.status) == [row["status"] for row in points] == ["optimal"] * 5
    assert_same_doubles(front.target_f1_hz, values(points, ["target_f1_Hz"])[:, 0])
    assert_same_doubles(front.points.thickness_mm, values(points, THICKNESS))
    assert_same_doubles(front.points.mass_kg, values(points, ["mass_kg"])[:, 0])
    [design] = [row for row in rows if row["point"] == "design"]
    assert_same_doubles(front.design.mass_kg, values([design], ["mass_kg"])[:, 0])
    [start] = [row for row in rows if row["point"] == "start"]
    assert front.start_mass_kg == float(start["mass_kg"]) and front.start_f1_hz == float(start["f1_Hz"])
    assert np.all(np.diff(front.points.mass_kg) > 0) and np.all(np.diff(front.points.frequency_hz[:, 0]) > 0)
    assert np.all(front.points.frequency_hz[:, 0] >= front.target_f1_hz)
    assert np.all(front.points.kkt_residual < 1e-3)
    assert front.target_f1_hz[0] == 12.274


@pytest.mark.parametrize("keywords, error, words", [
    (dict(count=1), ValueError, "count must be 2 .. 1000"),
    (dict(length_mm=[1000, 2000]), ValueError, "a front is of one beam"),
    (dict(thicknesses=[2, 3], thickness_step=0.5), ValueError, "exclude each other"),
    (dict(step_ratio=0.5), ValueError, "step_ratio must be a finite number of at least 1"),
    (dict(thickness_step=0.001), ValueError, "thickness_step gives H1 more than 10000"),
    (dict(thicknesses=[2, -3]), ValueError, "thicknesses needs positive finite"),
    (dict(width_mm=0), ValueError, "width_mm is not a positive finite number"),
])
def test_a_front_that_cannot_be_asked_is_refused_naming_the_argument(keywords, error, words):
    arguments = dict(length_mm=1000, width_mm=50, count=4, f_min={1: 12}, bounds=(2, 30)) | keywords
    with pytest.raises(error, match=words):
        beamvib.design_front(**arguments)
# The first-order check and each limit's standing, as the program's
# --optimality columns give them, to the bit; f_equal as --fk, and f_min and
# f_max at one value as the same equality.
@pytest.mark.parametrize("arguments, keywords, limits", [
    (["--fk=1=12.274", "--band=45:60", "--bounds=2:30"], dict(f_equal={1: 12.274}, bands=[(45, 60)], bounds=(2, 30)),
     ("f1_eq", "band1_low", "band1_high")),
    (["--f1-min=12.274", "--fk-max=1=12.274", "--fk-max=2=40", "--bounds=2:30"],
     dict(f_min={1: 12.274}, f_max={1: 12.274, 2: 40}, bounds=(2, 30)), ("f1_min", "f1_max", "f2_max")),
    (["--max-f1", "--mass=2.5", "--fk-max=2=40", "--bounds=2:30"],
     dict(max_f1_at_mass=2.5, f_max={2: 40}, bounds=(2, 30)), ("f2_max", "mass_max")),
])
def test_the_optimality_check_equals_the_programs(arguments, keywords, limits):
    [row] = design_rows("--optimality", *arguments, "1000", "50", *map(str, EXAMPLE))
    result = beamvib.design([1000, 1000], 50, start_mm=EXAMPLE, **keywords)
    assert list(result.status) == [row["status"]] * 2 == ["optimal"] * 2
    assert result.limits == limits
    assert_same_doubles(result.kkt_residual, values([row] * 2, ["kkt_residual"])[:, 0])
    assert result.kkt_residual[0] < 1e-3
    margins = [f"{name}_margin_{unit}" for name, unit in zip(result.limits, result.margin_unit)]
    multipliers = [f"{name}_multiplier_{unit}" for name, unit in zip(result.limits, result.multiplier_unit)]
    assert_same_doubles(result.margin, values([row] * 2, margins))
    assert_same_doubles(result.multiplier, values([row] * 2, multipliers))
    assert result.margin.shape == result.multiplier.shape == (2, len(limits))


def test_no_design_has_no_optimality_figures():
    result = beamvib.design([1000, -5], 50, f_min={1: 60}, f_equal={2: 40}, bounds=(2, 30))
    assert list(result.status) == ["infeasible", "bad-input:length_mm"]
    assert result.limits == ("f1_min", "f2_eq")
    assert np.isnan(result.kkt_residual).all() and np.isnan(result.margin).all() and np.isnan(result.multiplier).all()


def test_problems_broadcast_and_do_not_depend_on_the_threads():
    rng = np.random.default_rng(26)
    length = rng.uniform(500, 1500, 40)
    start = rng.uniform(2, 30, (40, 8))
    many = beamvib.design(length, 50, f_min={1: 10}, bounds=(2, 30), start_mm=start, threads=0)
    assert many.thickness_mm.shape == (40, 8) and many.frequency_hz.shape == (40, 3)
    one = beamvib.design(length, 50, f_min={1: 10}, bounds=(2, 30), start_mm=start, threads=1)
    for name in ("thickness_mm", "mass_kg", "start_mass_kg", "frequency_hz"):
        assert_same_doubles(getattr(many, name), getattr(one, name))
    assert list(many.status) == list(one.status)
    # A grid of problems keeps its shape, as analyse's beams do.
    grid = beamvib.design(length[:6].reshape(2, 3), [[40], [60]], f_min={1: 10}, bounds=(2, 30))
    assert grid.thickness_mm.shape == (2, 3, 8) and grid.status.shape == (2, 3)
    assert_same_doubles(grid.mass_kg[1, 2], beamvib.design(length[5], 60, f_min={1: 10}, bounds=(2, 30)).mass_kg[0])
    # Each problem is the one designed alone.
    for i in (0, 17, 39):
        alone = beamvib.design(length[i], 50, f_min={1: 10}, bounds=(2, 30), start_mm=start[i])
        assert_same_doubles(alone.thickness_mm[0], many.thickness_mm[i])


@pytest.mark.parametrize("arguments, keywords, status, reason", [
    (["--f1-min=60", "--bounds=2:30"], dict(f_min={1: 60}, bounds=(2, 30)), "infeasible",
     "f1 >= 60 Hz cannot be met: at most 45.600 Hz within 2-30 mm"),
    # Every local search stopped after five evaluations: no start converged.
    (["--f1-min=12.274", "--bounds=2:30", "--max-evaluations=5"],
     dict(f_min={1: 12.274}, bounds=(2, 30), max_evaluations=5), "not-converged",
     "no start converged to a profile that meets the limits (NLopt: maxeval-reached)"),
])
def test_no_design_is_never_shown_as_one(arguments, keywords, status, reason):
    [row] = design_rows(*arguments, "1000", "50", *map(str, EXAMPLE))
    result = beamvib.design([1000, 1000, -5], 50, start_mm=EXAMPLE, **keywords)
    assert list(result.status) == [status, status, "bad-input:length_mm"] and row["status"] == status
    assert result.reason[0] == row["reason"] == reason
    assert result.analyses[0] == int(row["analyses"])
    assert np.isnan(result.thickness_mm).all() and np.isnan(result.frequency_hz).all()
    assert np.isnan(result.mass_kg).all()
    assert result.active[0] == ()


def test_a_bound_of_the_whole_design_gives_the_programs_best_profile_so_far():
    [row] = design_rows("--f1-min=12.274", "--band=45:60", "--bounds=2:30", "--max-analyses=300",
                        "1000", "50", *map(str, EXAMPLE))
    result = beamvib.design([1000, 1000], 50, f_min={1: 12.274}, bands=[(45, 60)], bounds=(2, 30), max_analyses=300,
                            start_mm=EXAMPLE, threads=2)
    assert list(result.status) == [row["status"]] * 2 == ["not-converged"] * 2
    assert result.reason[0] == row["reason"] == (
        "the search stopped at its limit of 300 analyses: the profile is the best found so far, not an optimum")
    for i in (0, 1):
        assert_same_doubles(result.thickness_mm[i], values([row], THICKNESS)[0])
        assert_same_doubles(result.frequency_hz[i], values([row], FREQUENCY)[0])
    assert result.analyses[0] == int(row["analyses"]) == 301
    timed = beamvib.design(1000, 50, f_min={1: 10}, bands=[(20, 25), (45, 60), (100, 120), (200, 230)],
                           bounds=(2, 30), starts=1000, max_evaluations=100000, time_limit_s=0.2)
    assert timed.status[0] == "not-converged"
    assert timed.reason[0].startswith("the search stopped at its time limit of 0.2 s")


def test_a_problems_bad_material_names_the_one_constant_at_fault():
    result = beamvib.design(1000, 50, f_min={1: 10}, bounds=(2, 30), modulus_gpa=[206, -1, 206, 0],
                            density_kg_m3=[7900, 7900, float("nan"), -5])
    assert list(result.status) == ["optimal", "bad-input:modulus_gpa", "bad-input:density_kg_m3",
                                   "bad-input:modulus_gpa"]
    assert list(result.reason[1:]) == ["modulus_gpa is not a positive finite number",
                                       "density_kg_m3 is not a positive finite number",
                                       "modulus_gpa is not a positive finite number"]


@pytest.mark.parametrize("keywords, error, words", [
    (dict(f_min={1: 10}), ValueError, "bounds is required"),
    (dict(bounds=(2, 30)), ValueError, "needs a limit"),
    (dict(f_min={17: 10}, bounds=(2, 30)), ValueError, "f_min names 17; modes are 1 .. 16"),
    (dict(bands=[(60, 40)], bounds=(2, 30)), ValueError, "bands"),
    (dict(f_min={1: 10}, bounds=(30, 2)), ValueError, "bounds"),
    (dict(f_min={1: 10}, bounds=(2, 30, 4)), ValueError, "bounds must be"),
    (dict(f_min={1: 10}, bounds=(2, 30), fixed={9: 3}), ValueError, "fixed names 9; segments are 1 .. 8"),
    (dict(min_mass=False, bounds=(2, 30)), ValueError, "max_f1_at_mass"),
    (dict(f_min={1: 10}, bounds=(2, 30), starts=-1), ValueError, "starts"),
    (dict(f_min={1: 10}, bounds=(2, 30), max_evaluations=0), ValueError, "max_evaluations must be 1 .. 100000"),
    (dict(f_min={1: 10}, bounds=(2, 30), max_analyses=0), ValueError, "max_analyses must be None"),
    (dict(f_min={1: 10}, bounds=(2, 30), max_analyses=2.5), TypeError, "max_analyses"),
    (dict(f_min={1: 10}, bounds=(2, 30), time_limit_s=float("inf")), ValueError, "time_limit_s must be None"),
    (dict(f_min={1: 10}, bounds=(2, 30), time_limit_s=[1, 2]), ValueError, "time_limit_s"),
    (dict(f_min={1: 10}, bounds=(2, 30), start_mm=[1, 2, 3]), ValueError, "start_mm"),
    (dict(f_equal={0: 10}, bounds=(2, 30)), ValueError, "f_equal names 0; modes are 1 .. 16"),
    (dict(f_min={1: "ten"}, bounds=(2, 30)), TypeError, "f_min"),
    (dict(f_min=[(1, 10)], bounds=(2, 30)), TypeError, "f_min must be a dict"),
])
def test_arguments_that_cannot_be_are_refused_naming_them(keywords, error, words):
    with pytest.raises(error, match=words):
        beamvib.design(1000, 50, **keywords)


def test_a_design_is_selected_and_framed_as_the_program_writes_it():
    import pandas as pd

    lengths = np.array([600.0, 1000.0, 1400.0, -5.0])
    widths = np.array([50.0, 50.0, 40.0, 50.0])
    limits = ["--f1-min=30", "--band=90:120", "--bounds=2:30", "--material=steel", "--tip-mass=0", "--optimality"]
    start = " ".join(map(str, EXAMPLE))
    study = design_frame("".join(f"{l!r} {b!r} {start}\n" for l, b in zip(lengths, widths)), *limits)
    result = beamvib.design(lengths, widths, f_min={1: 30}, bands=[(90, 120)], bounds=(2, 30), start_mm=EXAMPLE)
    assert set(result.status) >= {"optimal", "bad-input:length_mm"} and len(set(result.status)) > 2
    frame = result.to_frame()
    # The program's bad-input row has its own word and empty cells; the
    # module's echoes the problem it was given.
    answers = ~frame.status.str.startswith("bad-input").to_numpy()
    assert study.status[3] == "bad-input:L" and frame.L_mm[3] == -5.0 and np.isnan(frame.mass_kg[3])
    expected = study.drop(columns="line")[answers].astype({"E_GPa": float, "rho_kg_m3": float, "tip_mass_kg": float,
                                                           "analyses": np.int64})
    for column in ("active", "reason"):
        expected[column] = expected[column].fillna("").astype(object)
    assert list(frame.columns) == list(expected.columns)
    pd.testing.assert_frame_equal(frame[answers], expected, check_exact=True, check_index_type=False,
                                  check_names=False)
    # Problems are selected as an array's elements are, with their own inputs.
    designed = result[result.status == "optimal"]
    assert list(designed.length_mm) == list(lengths[result.status == "optimal"])
    assert designed.to_frame().mass_kg.tolist() == frame.mass_kg[result.status == "optimal"].tolist()


def test_the_shops_columns_are_there_whenever_the_shops_thicknesses_are_asked_for():
    # Every problem infeasible, and no problem at all (a Dask partition's meta).
    shop = dict(f_min={1: 12.274}, bounds=(2, 30), thicknesses=[2, 4, 8, 12, 16, 20, 30])
    study = design_frame(f"2400 50 {' '.join(map(str, EXAMPLE))}\n", "--f1-min=12.274", "--bounds=2:30",
                         "--thicknesses=2,4,8,12,16,20,30", "--material=steel", "--tip-mass=0", "--optimality")
    assert list(study.status) == ["infeasible"]
    lost = beamvib.design(2400, 50, start_mm=EXAMPLE, **shop)
    assert list(lost.to_frame().columns) == list(study.columns[1:])
    none = beamvib.design(np.empty(0), 50, **shop)
    assert list(none.to_frame().columns) == list(study.columns[1:])
    found = beamvib.design([1000, 2400], 50, **shop)
    assert list(found[found.status == "infeasible"].to_frame().columns) == list(study.columns[1:])
    assert not beamvib.design(1000, 50, f_min={1: 12.274}, bounds=(2, 30)).shop_thicknesses


def test_a_design_owns_the_problems_it_echoes():
    lengths, widths, tip = np.array([800.0, 1000.0]), np.array([50.0, 40.0]), np.array([0.5])
    designs = beamvib.design(lengths, widths, f_min={1: 12.274}, bounds=(2, 30), tip_mass_kg=tip)
    front = beamvib.design_front(lengths[1:], widths[1:], 3, f_min={1: 12.274}, bounds=(2, 30))
    lengths[:], widths[:], tip[:] = -1.0, -1.0, -1.0
    assert list(designs.length_mm) == [800.0, 1000.0] and list(designs.width_mm) == [50.0, 40.0]
    assert list(designs.tip_mass_kg) == [0.5, 0.5] and list(front.points.length_mm) == [1000.0] * 3
    assert not designs.length_mm.flags.writeable and not front.design.width_mm.flags.writeable
