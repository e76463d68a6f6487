"""The beam's further inputs and the shop's limits in Chromium and Firefox
ESR, against the programs: a field of the table of inputs that the page has
no markup for (the tip mass) is made from the table and reaches the
analysis, the address, the kept beam, the many-beams rows and the design;
the design panel's shop thicknesses, step ratio, bound of the whole design,
each limit's margin and multiplier and the mass-frequency front are
beamvib-design's to the byte. Every new state is audited by axe-core at 1280
and 360 pixels."""

import os
import subprocess
import tempfile
from pathlib import Path

import pytest

from conftest import wait_for
from test_two_browsers import EXAMPLE, EXAMPLE_QUERY, exact_values, link_bytes, page  # noqa: F401 (the fixture)


THICK = ["300", "50"] + ["30"] * 8  # L / H = 10: slender by its ratio, yet modes 2 and 3 are more than 1 % off
THICK_QUERY = "?L=300&b=50&H=30,30,30,30,30,30,30,30"


def design_program(*arguments, summary=False, beam=EXAMPLE):
    """beamvib-design for the beam (the example's): its CSV, or its summary."""
    program = os.environ.get("BEAMVIB_DESIGN_EXECUTABLE")
    if not program:
        pytest.fail("BEAMVIB_DESIGN_EXECUTABLE is not set; run these tests through ctest (make test)")
    shown = ["--summary", "--optimality"] if summary else ["--csv"]
    run = subprocess.run([program, *shown, *arguments, *beam], capture_output=True, timeout=120)
    assert run.returncode in (0, 8), run.stderr
    return run.stdout


def batch_rows(executables, text, *options):
    with tempfile.TemporaryDirectory(prefix="beamvib-page-real-beams-") as folder:
        path = Path(folder) / "beams.txt"
        path.write_text(text)
        return executables.run_batch(path, *options)


def batch_row(executables, beam, *options):
    """beamvib-batch's row of one beam, by column, and its notices on standard error."""
    with tempfile.TemporaryDirectory(prefix="beamvib-page-real-beams-") as folder:
        path = Path(folder) / "beams.txt"
        path.write_text(" ".join(beam) + "\n")
        run = subprocess.run([executables.batch, *options, str(path)], capture_output=True, timeout=60)
        assert run.returncode == 0, run.stderr
    header, row = run.stdout.decode().splitlines()
    return dict(zip(header.split(","), row.split(","))), run.stderr.decode()


def summary_lines(output, label):
    """The lines of a summary from the one labelled `label` to the next label."""
    lines = output.decode().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(f"  {label}"))
    end = next((i for i in range(start + 1, len(lines)) if lines[i][2] != " "), len(lines))
    return [line[13:] for line in lines[start:end]]


def wait_for_batch(page):
    return wait_for(lambda: (lambda s: s if s in ("done", "failed") else None)(
        page.script("return document.body.dataset.batch || null")), what="the rows")


# ---- the tip mass: one row of the table, a field of the form --------------------------

def test_the_tip_mass_field_comes_from_the_table_and_reaches_the_analysis_the_address_and_the_rows(page,
                                                                                                 executables):
    page.open(EXAMPLE_QUERY)
    label = page.script("return document.querySelector('label[for=m_tip]').textContent")
    assert (label, page.text("m_tip-unit"), page.value("m_tip")) == ("Tip mass m_tip", "kg", "0")
    without = exact_values(page)
    page.type("m_tip", "0.5")
    [row] = batch_rows(executables, " ".join(EXAMPLE) + "\n", "--tip-mass=0.5").decode().splitlines()[1:]
    cells = row.split(",")
    assert exact_values(page) == cells[12:15] and exact_values(page) != without
    # The beam's own mass: the tip mass moves the frequencies only.
    assert page.text("mass").startswith("Mass of the beam: 3.543 kg")
    assert page.query() == f"{EXAMPLE_QUERY}&m_tip=0.5"
    page.reload()
    assert page.value("m_tip") == "0.5" and exact_values(page) == cells[12:15]

    # The kept beam lists it; the many-beams rows echo it as beamvib-batch does.
    page.click("keep")
    page.type("m_tip", "0.25")
    rows = page.script("return [...document.querySelectorAll('#kept-beam tbody tr')].map((r) => r.textContent)")
    assert "m_tip [kg]0.250.5" in rows
    page.paste("batch-input", "1000 50 12 12 10.5 10 8.25 8 6 5\n900 40 10 10 9 9 8 8 7 7\n")
    page.click("batch-run")
    assert wait_for_batch(page) == "done"
    assert page.text("batch-preview").encode() == batch_rows(
        executables, "1000 50 12 12 10.5 10 8.25 8 6 5\n900 40 10 10 9 9 8 8 7 7\n", "--tip-mass=0.25")


@pytest.mark.parametrize("typed, message, status", [
    ("-1", "", "Broken beam: m_tip is -1 kg. No mode of it is a result."),
    ("0,5", "“0,5” is not a number: type the tip mass m_tip in kg, such as 0.", "No result: m_tip does not hold a number."),
])
def test_a_tip_mass_the_analysis_cannot_take_is_said_in_its_field_and_the_status(page, typed, message, status):
    page.open(EXAMPLE_QUERY)
    page.type("m_tip", typed)
    assert page.text("m_tip-message") == message
    assert page.text("status") == status
    assert page.attribute("m_tip", "aria-invalid") == ("true" if message else "false")


def test_the_design_carries_the_tip_mass_and_downloads_as_the_programs_row(page):
    page.open(f"{EXAMPLE_QUERY}&m_tip=0.5")
    page.design({"design-f1": "10"}, "optimal")
    assert link_bytes(page, "design-download") == design_program("--f1-min=10", "--bounds=2:30", "--tip-mass=0.5")
    page.type("m_tip", "0.6")
    assert page.text("design-status").startswith("Out of date: m_tip changed since this design was found")


# ---- the shop's limits, the standing of each limit, the front ------------------------------

SHOP = "2, 3, 4, 5, 6, 8, 10, 12, 16"


@pytest.mark.parametrize("values, arguments", [
    ({"design-f1": "12.274", "design-shop": SHOP}, ["--f1-min=12.274", "--thicknesses=2,3,4,5,6,8,10,12,16"]),
    ({"design-f1": "12.274", "design-thickness-step": "0.5"}, ["--f1-min=12.274", "--thickness-step=0.5"]),
    ({"design-f1": "12.274", "design-step-ratio": "1.3"}, ["--f1-min=12.274", "--step-ratio=1.3"]),
    ({"design-f1": "12.274", "design-band-low": "40", "design-band-high": "60"}, ["--f1-min=12.274", "--band=40:60"]),
])
def test_the_shops_limits_and_each_limits_standing_are_the_programs(page, values, arguments):
    page.open(EXAMPLE_QUERY)
    page.design(values, "optimal")
    arguments = [*arguments, "--bounds=2:30"]
    assert link_bytes(page, "design-download") == design_program(*arguments)
    profile = page.text("design-profile").splitlines()
    summary = design_program(*arguments, summary=True)
    # Each limit's margin and multiplier as the program's summary words them.
    assert [line[9:] for line in profile if line.startswith(("limits ", "         "))] == summary_lines(summary, "limits")
    active = summary_lines(summary, "active")[0]
    assert f"active   {active}" in profile
    shop = [line for line in profile if line.startswith("shop ")]
    if "--step-ratio=1.3" in arguments:
        assert "H3/H4<=1.3" in active
    if "--thicknesses" in arguments[1] or "--thickness-step" in arguments[1]:
        assert shop == [f"shop     continuous optimum {summary_lines(summary, 'continuous')[0]}"]
        assert "check    none: a profile of the shop's thicknesses is chosen among them" in page.text("design-profile")
    else:
        assert shop == []


def test_the_front_is_drawn_as_the_program_draws_it_with_the_start_and_the_design_marked(page):
    page.open(EXAMPLE_QUERY)
    page.design({"design-f1": "12.274", "design-front": "6"}, "optimal")
    with tempfile.TemporaryDirectory(prefix="beamvib-page-front-") as folder:
        picture = Path(folder) / "front.svg"
        design_program("--f1-min=12.274", "--bounds=2:30", "--front=6", f"--picture={picture}")
        expected = picture.read_bytes()
    assert link_bytes(page, "design-front-download") == expected
    marks = page.script("""
        const svg = [...document.querySelectorAll('#design-pictures svg')].pop();
        return [svg.querySelectorAll('.front').length, svg.querySelectorAll('.start').length,
                svg.querySelectorAll('.design').length, svg.getAttribute('aria-label')];""")
    assert marks[:3] == [1, 1, 1] and marks[3].startswith("The mass–frequency front"), marks
    # A changed problem makes the front out of date with the design.
    page.type("design-front", "7")
    assert page.attribute("design-front-download", "aria-disabled") == "true"
    assert page.text("design-status").startswith("Out of date: the front's points changed")


@pytest.mark.parametrize("values, arguments, status", [
    ({"design-f1": "10", "design-deflection-max": "5", "design-stress-max": "60"},
     ["--f1-min=10", "--deflection-max=5", "--stress-max=60"], "optimal"),
    ({"design-f1": "10", "design-stress-max": "40"}, ["--f1-min=10", "--stress-max=40"], "optimal"),
    ({"design-f1": "10", "design-stress-max": "20"}, ["--f1-min=10", "--stress-max=20"], "infeasible"),
])
def test_the_deflection_and_stress_limits_under_the_tip_load_are_the_programs(page, values, arguments, status):
    page.open(f"{EXAMPLE_QUERY}&P=200")
    page.design(values, status)
    arguments = [*arguments, "--bounds=2:30", "--tip-load=200"]
    assert link_bytes(page, "design-download") == design_program(*arguments)
    summary = design_program(*arguments, summary=True)
    if status == "optimal":
        [load] = summary_lines(summary, "load")
        assert f"load     {load}" in page.text("design-profile").splitlines()
    else:
        reason = summary.decode().splitlines()[0].split(": ", 1)[1]
        assert page.text("design-status").startswith(f"Infeasible: {reason} (")


@pytest.mark.parametrize("values, arguments, words", [
    ({"design-max-analyses": "20"}, ["--max-analyses=20"],
     "Not converged: the search stopped at its limit of 20 analyses before a start met the limits (20 analyses)."),
    ({"design-max-analyses": "300", "design-band-low": "45", "design-band-high": "60"},
     ["--max-analyses=300", "--band=45:60"],
     "Not converged: the search stopped at its limit of 300 analyses: the profile is the best found so far, not an "
     "optimum (301 analyses). Its best profile so far is in the CSV download, not applied here."),
])
def test_a_bound_of_the_whole_design_stops_it_in_the_programs_words(page, values, arguments, words):
    page.open(EXAMPLE_QUERY)
    page.design({"design-f1": "12.274", **values}, "not-converged")
    assert page.text("design-status") == words
    # No profile is shown as a design; the program's row, with its best profile so far, downloads.
    assert page.text("design-profile") == "" and page.script("return document.getElementById('design-apply').disabled")
    assert link_bytes(page, "design-download") == design_program("--f1-min=12.274", "--bounds=2:30", *arguments)


@pytest.mark.parametrize("values, words", [
    ({"design-shop": SHOP, "design-thickness-step": "0.5"}, "No design: give the shop's thicknesses or a step, not both."),
    ({"design-shop": "2, 3, x"}, "No design: the shop's thicknesses are not positive numbers of millimetres."),
    ({"design-shop": "2, 1e400"}, "No design: the shop's thicknesses are out of range: 1e400 is too large "
                                  "(beyond 1.8e308)."),
    ({"design-step-ratio": "0.5"}, "No design: the step ratio is not a number of at least 1."),
    ({"design-thickness-step": "0.0001"}, "No design: the thickness step gives H1 more than 10000 thicknesses "
                                          "within its bounds: take a coarser step."),
    ({"design-front": "1"}, "No design: the front's points are not a whole number from 2 to 1000."),
    ({"design-deflection-max": "5"}, "No design: a deflection or stress limit needs a positive number and a tip load "
                                     "P above 0 in the beam above."),
    ({"design-stress-max": "-1"}, "No design: the stress limit is not a positive number of MPa."),
    ({"design-max-analyses": "2.5"}, "No design: the analyses of the whole design are not a whole number from 1 "
                                     "to 1000000000."),
])
def test_shop_limits_no_search_can_take_are_refused_in_words(page, values, words):
    page.open(EXAMPLE_QUERY)
    assert page.design({"design-f1": "12.274", **values}) == "refused"
    assert page.text("design-status") == words


# ---- the theory, Poisson's ratio where it matters, the tip load, the bending model's notice ----------

def frequencies(row):
    return [row["f1_Hz"], row["f2_Hz"], row["f3_Hz"]]


def test_the_theory_and_poissons_ratio_reach_the_analysis_the_address_and_the_rows(page, executables):
    page.open(THICK_QUERY)
    hidden = "return document.getElementById('nu').closest('.field').hidden"
    assert page.value("theory") == "euler-bernoulli" and page.script(hidden) is True
    page.choose("theory", "timoshenko")
    assert page.script(hidden) is False and page.value("nu") == "0.3"
    row, _ = batch_row(executables, THICK, "--theory=timoshenko")
    assert exact_values(page) == frequencies(row)
    assert page.query() == f"{THICK_QUERY}&theory=timoshenko"
    # A named material gives its own Poisson's ratio, which the address leaves to it.
    page.choose("material", "aluminium")
    assert page.value("nu") == "0.33"
    row, _ = batch_row(executables, THICK, "--theory=timoshenko", "--material=aluminium")
    assert exact_values(page) == frequencies(row)
    page.type("nu", "0.28")
    row, _ = batch_row(executables, THICK, "--theory=timoshenko", "--material=aluminium", "--poisson=0.28")
    assert exact_values(page) == frequencies(row)
    assert page.query() == f"{THICK_QUERY}&material=aluminium&theory=timoshenko&nu=0.28"
    page.reload()
    assert (page.value("theory"), page.value("nu"), exact_values(page)) == ("timoshenko", "0.28", frequencies(row))
    # The many-beams rows take the theory and echo the ratio typed, as beamvib-batch does.
    page.paste("batch-input", " ".join(THICK) + "\n")
    page.click("batch-run")
    assert wait_for_batch(page) == "done"
    assert page.text("batch-preview").encode() == batch_rows(
        executables, " ".join(THICK) + "\n", "--theory=timoshenko", "--material=aluminium", "--poisson=0.28")
    # Back to the bending model, which reads no Poisson's ratio: neither field nor address holds it.
    page.choose("theory", "euler-bernoulli")
    assert page.script(hidden) is True and page.query() == f"{THICK_QUERY}&material=aluminium"


@pytest.mark.parametrize("typed, words", [
    ("0.6", "Broken beam: ν is 0.6. No mode of it is a result."),
    ("x", "No result: ν does not hold a number."),
])
def test_a_poissons_ratio_the_theory_cannot_take_is_said(page, typed, words):
    page.open(f"{THICK_QUERY}&theory=timoshenko")
    page.type("nu", typed)
    assert page.text("status") == words


@pytest.mark.parametrize("query, options", [
    (f"{EXAMPLE_QUERY}&P=100", ["--tip-load=100"]),
    (f"{THICK_QUERY}&theory=timoshenko&P=2500", ["--tip-load=2500", "--theory=timoshenko"]),
])
def test_a_tip_load_shows_the_deflection_and_the_largest_stress_the_batch_computes(page, executables, query, options):
    page.open(query)
    beam = EXAMPLE if query.startswith(EXAMPLE_QUERY) else THICK
    row, _ = batch_row(executables, beam, *options)
    shown = page.script("const d = document.getElementById('load').dataset; return [d.deflection, d.stress, d.segment]")
    assert shown == [row["tip_deflection_mm"], row["max_stress_MPa"], row["max_stress_segment"]]
    assert page.text("load").startswith(f"Under the tip load P = {options[0].split('=')[1]} N: the tip deflects ")
    assert f"at the clamped end of H{row['max_stress_segment']}." in page.text("load")
    page.type("P", "0")
    assert page.text("load") == ""


@pytest.mark.parametrize("typed, fault", [("-50", "P is -50 N"), ("nan", "P is nan N")])
def test_a_tip_load_beyond_its_rule_is_a_broken_beam_and_gives_no_rows_in_words(page, typed, fault):
    # As the module calls such a beam broken and the batch refuses its row:
    # no frequency shown as a result beside a load that has no response.
    page.open(EXAMPLE_QUERY)
    page.type("P", typed)
    assert page.text("status") == f"Broken beam: {fault}. No mode of it is a result."
    assert exact_values(page) == [] and page.text("load") == ""
    page.paste("batch-input", " ".join(EXAMPLE) + "\n")
    page.click("batch-run")
    assert wait_for_batch(page) == "failed"
    assert page.text("batch-status") == f"No rows: the beam above is no beam ({fault}); correct it first."


@pytest.mark.parametrize("query, beam, options", [
    (THICK_QUERY, THICK, []),
    (f"{THICK_QUERY}&theory=timoshenko", THICK, ["--theory=timoshenko"]),
    (EXAMPLE_QUERY, EXAMPLE, []),
    (f"{THICK_QUERY}&material=titanium&m_tip=2", THICK, ["--material=titanium", "--tip-mass=2"]),
])
def test_the_bending_models_notice_follows_the_programs_rule(page, executables, query, beam, options):
    page.open(query)
    _, notices = batch_row(executables, beam, *options)
    # "beamvib-batch: line 1: modes 2 and 3 ...; --theory=timoshenko includes them"
    words = notices.split("line 1: ", 1)[1].split("; --theory=")[0] if notices else ""
    note = page.text("slender-note")
    assert note == (f"{words[0].upper()}{words[1:]}; the Timoshenko theory includes them." if words else "")


def test_the_design_takes_the_theory_the_tip_load_and_says_where_the_bending_model_does_not_hold(page):
    page.open(f"{EXAMPLE_QUERY}&theory=timoshenko&P=100")
    page.design({"design-f1": "12.274"}, "optimal")
    assert link_bytes(page, "design-download") == design_program("--f1-min=12.274", "--bounds=2:30",
                                                                 "--theory=timoshenko", "--tip-load=100")
    page.choose("theory", "euler-bernoulli")
    assert page.text("design-status").startswith("Out of date: the theory changed")

    page.open(THICK_QUERY)
    page.design({"design-f1": "300", "design-upper": "60"}, "optimal")
    summary = design_program("--f1-min=300", "--bounds=2:60", summary=True, beam=THICK)
    words = " ".join(summary_lines(summary, "model")).split("; --theory=")[0]
    assert f"model    {words}; the Timoshenko theory includes them" in page.text("design-profile")


# ---- accessibility of every new state ------------------------------------------------------------

@pytest.mark.parametrize("width", [1280, 360])
def test_axe_finds_no_violation_in_the_new_states(page, axe_source, width):
    states = [
        ("a tip mass typed", lambda p: p.type("m_tip", "0.5")),
        ("a tip mass refused", lambda p: p.type("m_tip", "0,5")),
        ("a shop's design with its standing", lambda p: p.design({"design-f1": "12.274", "design-shop": SHOP},
                                                                 "optimal")),
        ("a design and its front", lambda p: p.design({"design-f1": "12.274", "design-step-ratio": "1.3",
                                                       "design-front": "4"}, "optimal")),
        ("shop limits refused", lambda p: p.design({"design-shop": SHOP, "design-thickness-step": "0.5"}, "refused")),
        ("Timoshenko with its Poisson's ratio", lambda p: p.choose("theory", "timoshenko")),
        ("a Poisson's ratio refused", lambda p: (p.choose("theory", "timoshenko"), p.type("nu", "x"))),
        ("a tip load with its response", lambda p: p.type("P", "100")),
        ("the bending model's notice", lambda p: p.type("L", "300")),
        ("a design under a tip load with its limits",
         lambda p: (p.type("P", "200"), p.design({"design-f1": "10", "design-deflection-max": "5"}, "optimal"))),
        ("a design where the bending model does not hold",
         lambda p: (p.type("L", "300"), p.design({"design-f1": "200"}, "optimal"))),
    ]
    with page.at_width(width):
        for what, change in states:
            page.open(EXAMPLE_QUERY)
            change(page)
            assert page.audit(axe_source) == [], what
