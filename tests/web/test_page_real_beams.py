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


def design_program(*arguments, summary=False):
    """beamvib-design for the example beam: its CSV, or its summary."""
    program = os.environ.get("BEAMVIB_DESIGN_EXECUTABLE")
    if not program:
        pytest.fail("BEAMVIB_DESIGN_EXECUTABLE is not set; run these tests through ctest (make test)")
    shown = ["--summary", "--optimality"] if summary else ["--csv"]
    run = subprocess.run([program, *shown, *arguments, *EXAMPLE], capture_output=True, timeout=120)
    assert run.returncode in (0, 8), run.stderr
    return run.stdout


def batch_rows(executables, text, *options):
    with tempfile.TemporaryDirectory(prefix="beamvib-page-real-beams-") as folder:
        path = Path(folder) / "beams.txt"
        path.write_text(text)
        return executables.run_batch(path, *options)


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
    assert rows[-1] == "m_tip [kg]0.250.5"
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


def test_a_bound_of_the_whole_design_stops_it_in_the_programs_words(page):
    page.open(EXAMPLE_QUERY)
    page.design({"design-f1": "12.274", "design-max-analyses": "20"}, "not-converged")
    assert page.text("design-status") == ("Not converged: the search stopped at its limit of 20 analyses before a "
                                          "start met the limits (20 analyses).")
    assert link_bytes(page, "design-download") == design_program("--f1-min=12.274", "--bounds=2:30",
                                                                 "--max-analyses=20")


@pytest.mark.parametrize("values, words", [
    ({"design-shop": SHOP, "design-thickness-step": "0.5"}, "No design: give the shop's thicknesses or a step, not both."),
    ({"design-shop": "2, 3, x"}, "No design: the shop's thicknesses are not positive numbers of millimetres."),
    ({"design-shop": "2, 1e400"}, "No design: the shop's thicknesses are out of range: 1e400 is too large "
                                  "(beyond 1.8e308)."),
    ({"design-step-ratio": "0.5"}, "No design: the step ratio is not a number of at least 1."),
    ({"design-thickness-step": "0.0001"}, "No design: the thickness step gives H1 more than 10000 thicknesses "
                                          "within its bounds: take a coarser step."),
    ({"design-front": "1"}, "No design: the front's points are not a whole number from 2 to 1000."),
    ({"design-max-analyses": "2.5"}, "No design: the analyses of the whole design are not a whole number from 1 "
                                     "to 1000000000."),
])
def test_shop_limits_no_search_can_take_are_refused_in_words(page, values, words):
    page.open(EXAMPLE_QUERY)
    assert page.design({"design-f1": "12.274", **values}) == "refused"
    assert page.text("design-status") == words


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
    ]
    with page.at_width(width):
        for what, change in states:
            page.open(EXAMPLE_QUERY)
            change(page)
            assert page.audit(axe_source) == [], what
