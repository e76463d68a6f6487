"""The page's behaviour in Chromium and in Firefox ESR alike: a design
belongs to the problem it was found for, every refusal of the module
reaches its field, the last change survives a reload, a field's own text
round-trips through the address, a paste is counted as the batch counts
lines, the small screen keeps the picture readable and the page narrow, and
the design, the kept design and the sliders do what a user expects. Every
new state is audited by axe-core at 1280 and 360 pixels."""

import csv
import io
import os
import subprocess

import pytest

from conftest import wait_for
from two_browsers import ChromiumPage, FirefoxPage

EXAMPLE = ["1000", "50", "12", "12", "10.5", "10", "8.25", "8", "6", "5"]
EXAMPLE_QUERY = "?L=1000&b=50&H=12,12,10.5,10,8.25,8,6,5"
SHORT_BEAM_QUERY = "?L=10&b=50&H=12,12,10.5,10,8.25,8,6,5"
FIELDS = ["L", "b", "H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8"]


@pytest.fixture(params=["chromium", "firefox"])
def page(request, server):
    if request.param == "chromium":
        return ChromiumPage(request.getfixturevalue("browser"), server)
    return FirefoxPage(request.getfixturevalue("firefox"), server)


def design_program(*arguments):
    """What beamvib-design --csv writes for the example beam with the arguments."""
    program = os.environ.get("BEAMVIB_DESIGN_EXECUTABLE")
    if not program:
        pytest.fail("BEAMVIB_DESIGN_EXECUTABLE is not set; run these tests through ctest (make test)")
    run = subprocess.run([program, "--csv", *arguments, *EXAMPLE], capture_output=True, timeout=60)
    assert run.returncode in (0, 8), run.stderr
    return run.stdout


def fields(page):
    return page.script("return arguments[0].map((id) => document.getElementById(id).value)", FIELDS)


def exact_values(page):
    return page.script("return [...document.querySelectorAll('#frequencies td[data-hz]')].map((c) => c.dataset.hz)")


def link_bytes(page, link_id):
    """The bytes behind a download link, fetched from its object URL."""
    return page.async_script("""
        const done = arguments[arguments.length - 1];
        const link = document.getElementById(arguments[0]);
        fetch(link.href).then((r) => r.text()).then(done, (e) => done('failed: ' + e));""", link_id).encode()


def design_state(page):
    return page.script("""
        const apply = document.getElementById('design-apply');
        const download = document.getElementById('design-download');
        return [document.getElementById('design').dataset.design, document.getElementById('design-status').textContent,
                apply.disabled, download.getAttribute('aria-disabled'), download.hasAttribute('href')];""")


# ---- a design belongs to its problem -----------------------------------------------

@pytest.mark.parametrize("change, undo, words", [
    (lambda p: p.type("L", "500"), lambda p: p.type("L", "1000"), "Out of date: L changed since this design was found"),
    (lambda p: p.choose("material", "aluminium"), lambda p: p.choose("material", "steel"),
     "Out of date: the material changed"),
    (lambda p: (p.type("H2", "13"), p.type("design-f1", "13")), lambda p: (p.type("H2", "12"), p.type("design-f1", "12.274")),
     "Out of date: H2 and the target f1 changed"),
    # The same value typed otherwise is given now: the design's CSV would echo it.
    (lambda p: p.type("P", "0.0"), lambda p: p.type("P", "0"), "Out of date: P changed since this design was found"),
    (lambda p: p.type("H3", "10,5"), lambda p: p.type("H3", "10.5"),
     "Out of date: H3 of the beam above does not hold a number, and this design was found for the problem as it was"),
])
def test_a_design_goes_out_of_date_when_its_problem_changes_and_back_when_it_is_the_same_again(page, change, undo,
                                                                                             words):
    page.open()
    page.design({"design-f1": "12.274"}, "optimal")
    found = design_state(page)
    assert found[0] == "optimal" and not found[2] and found[3:] == ["false", True]

    change(page)
    status, sentence, apply_disabled, *download = design_state(page)
    assert (status, apply_disabled, download) == ("out-of-date", True, ["true", False])
    assert sentence.startswith(words), sentence
    assert "stale" in page.attribute("design-profile", "class")
    # Apply does nothing for a design that is not the beam's.
    thicknesses = fields(page)[2:]
    page.click("design-apply")
    assert fields(page)[2:] == thicknesses

    undo(page)
    assert design_state(page) == found


def test_a_design_applied_is_the_beam_until_the_beam_changes(page):
    page.open()
    page.design({"design-f1": "12.274"}, "optimal")
    page.click("design-apply")
    status, sentence, apply_disabled, *_ = design_state(page)
    assert (status, sentence, apply_disabled) == ("optimal", "Applied: the beam above is the design now.", True)
    page.type("L", "500")
    assert design_state(page)[:2] == ["out-of-date",
                                      "Out of date: L changed since this design was found. Find the lightest profile "
                                      "again for the beam as it is now."]


# ---- every refusal of the module reaches the field ---------------------------------------

def test_a_field_longer_than_the_module_reads_is_no_result_in_words_and_state(page):
    page.open()
    page.paste("L", "1" * 1_100_000)
    assert page.text("L-message") == ("The length L holds 1100000 bytes, more than the analysis reads (1048576): no "
                                      "result; type a number of millimetres, such as 1000.")
    assert page.attribute("L", "aria-invalid") == "true"
    assert page.text("status") == "No result: L is too long to read."
    assert exact_values(page) == []
    assert page.design({}) == "refused"
    assert page.text("design-status") == ("The beam above cannot be designed: L of the beam above is too long to "
                                          "read; correct it first.")

    # The design panel's own fields are read by the module too.
    page.type("L", "1000")
    page.paste("design-f1", "1" * 1_100_000)
    assert page.design({}) == "refused"
    assert page.text("design-status") == ("No design: the target f1 is out of range: the text of 1100000 bytes is "
                                          "longer than the analysis reads.")


# ---- the last change survives a reload; a field's own text round-trips --------------------------

BURST = """
    const field = document.getElementById('L');
    for (let i = 1; i <= 150; i++) { field.value = String(1000 + i); field.dispatchEvent(new Event('input')); }
    const written = location.search;
    delete document.body.dataset.firstResultMs;
    location.reload();
    return written;"""


def test_the_last_change_of_a_burst_survives_an_instant_reload_and_a_shared_address_holds_its_beam(page):
    page.open()
    written = page.script(BURST)
    assert "L=1150&" not in written  # the address was behind the fields
    page.wait_for_result()
    assert page.value("L") == "1150"
    assert page.query() == "?L=1150&b=50&H=12,12,10.5,10,8.25,8,6,5"

    # An address opened in the same tab is the beam, whatever was kept.
    page.open("?L=900&b=50&H=12,12,10.5,10,8.25,8,6,5")
    assert page.value("L") == "900"


@pytest.mark.parametrize("field, typed", [("H3", "10,5"), ("L", "1,000"), ("b", "50%2C5"), ("H8", "a&b=c")])
def test_a_fields_own_text_round_trips_through_the_address(page, field, typed):
    page.open()
    page.type(field, typed)
    before = fields(page)
    page.reload()
    assert fields(page) == before
    assert page.text("address-message") == ""
    assert page.attribute(field, "aria-invalid") == "true"
    assert f"“{typed}” is not a number" in page.text(f"{field}-message")


# ---- a paste counts its lines as the batch does ---------------------------------------------

@pytest.mark.parametrize("line_end, last_end", [("\n", "\n"), ("\r\n", "\r\n"), ("\n", "")])
def test_a_large_paste_counts_its_lines_as_the_batch_does(page, line_end, last_end):
    # A line end ends a line; the text after the last one is a line when it is there.
    page.open()
    line = "1000 50 12 12 10.5 10 8.25 8 6 5"
    page.clipboard_paste("batch-input", f"'{line}{line_end}'.repeat(199999) + '{line}{last_end}'"
                         .replace("\r", "\\r").replace("\n", "\\n"))
    assert page.text("batch-source").startswith("Input: the pasted text (200000 lines, ")


# ---- a small screen ------------------------------------------------------------------------------

def test_at_360_px_the_picture_can_be_read_and_the_page_does_not_scroll_sideways(page):
    with page.at_width(360):
        page.open(SHORT_BEAM_QUERY)
        page.click("keep")
        page.type("H1", "20")
        seen = page.script("""
            const svg = document.querySelector('#picture svg');
            const frame = document.getElementById('picture');
            return {width: window.innerWidth, page: document.documentElement.scrollWidth,
                    table: document.getElementById('frequencies').getBoundingClientRect().right,
                    kept: document.getElementById('kept-beam').getBoundingClientRect().right,
                    scale: svg.getBoundingClientRect().width / 960, scrolls: frame.scrollWidth > frame.clientWidth,
                    focusable: frame.tabIndex};""")
        assert seen["width"] == 360
        assert seen["page"] <= 360 and seen["table"] <= 360 and seen["kept"] <= 360, seen
        # Its smallest words, 12 units of 960, at 9 pixels or more; the
        # picture scrolls in its own frame, which the keyboard reaches.
        assert 12 * seen["scale"] >= 9, seen
        assert seen["scrolls"] and seen["focusable"] == 0, seen


# ---- what users expect -------------------------------------------------------------------------

@pytest.mark.parametrize("material, arguments", [
    ("steel", ["--f1-min=12.274", "--bounds=2:30"]),
    ("aluminium", ["--f1-min=10", "--bounds=2:30", "--material=aluminium"]),
])
def test_the_design_downloads_as_the_row_beamvib_design_writes(page, material, arguments):
    page.open(EXAMPLE_QUERY if material == "steel" else f"{EXAMPLE_QUERY}&material={material}")
    page.design({"design-f1": arguments[0].split("=")[1]}, "optimal")
    assert page.attribute("design-download", "download") == "beamvib-design.csv"
    assert link_bytes(page, "design-download") == design_program(*arguments)


def test_f1_exactly_the_target_is_the_programs_equality_with_its_first_order_check(page):
    page.open()
    page.click("design-exactly")
    page.design({"design-f1": "12.274"}, "optimal")
    assert link_bytes(page, "design-download") == design_program("--fk=1=12.274", "--bounds=2:30")
    [row] = csv.DictReader(io.StringIO(design_program("--fk=1=12.274", "--bounds=2:30", "--optimality").decode()))
    assert page.attribute("design-profile", "data-thickness").split(",") == [row[f"{h}_mm"] for h in FIELDS[2:]]
    assert "active   f1=12.274 " in page.text("design-profile")
    # The residual as JavaScript's toExponential(1) writes it: 1.0e-5.
    mantissa, exponent = f"{float(row['kkt_residual']):.1e}".split("e")
    assert f"check    first-order (KKT) residual {mantissa}e{int(exponent)}" in page.text("design-profile")
    # Another choice is another problem.
    page.click("design-exactly")
    assert design_state(page)[:2] == ["out-of-date", "Out of date: f1 exactly the target changed since this design "
                                      "was found. Find the lightest profile again for the beam as it is now."]


def test_an_infeasible_answer_downloads_as_the_programs_row_too(page):
    page.open()
    page.design({"design-f1": "60"}, "infeasible")
    assert link_bytes(page, "design-download") == design_program("--f1-min=60", "--bounds=2:30")


def test_the_kept_design_shows_its_dimensions_and_mass_beside_the_beam(page):
    page.open()
    page.click("keep")
    page.type("H1", "20")
    rows = page.script("""
        return [...document.querySelectorAll('#kept-beam tbody tr')].map((row) => [...row.children].map(
          (c) => [c.textContent, [...c.querySelectorAll('strong')].map((s) => s.textContent)]));""")
    assert rows[0] == [["L [mm]", []], ["1000", []], ["1000", []]]
    assert rows[2] == [["H1 … H8 [mm]", []], ["20 12 10.5 10 8.25 8 6 5", []], ["12 12 10.5 10 8.25 8 6 5", ["12"]]]
    assert rows[3][1:] == [["steel, E = 206 GPa, ρ = 7900 kg/m³", []]] * 2
    assert rows[4][1][0] == "3.938" and rows[4][2] == ["3.543", ["3.543"]]
    page.click("forget")
    assert page.script("return document.getElementById('kept-beam').hidden") is True


@pytest.mark.parametrize("beam, values, words", [
    ({}, {"design-upper": "1e300"},
     "No design: a thickness bound of 1e+300 mm is more than the beam's length (1000 mm): take bounds below the "
     "length."),
    ({"L": "1e400"}, {}, "The beam above cannot be designed: L of the beam above is out of range; correct it first."),
    ({}, {"design-f1": "1e400"}, "No design: the target f1 is out of range: 1e400 is too large (beyond 1.8e308)."),
    ({}, {"design-lower": "1e-400"},
     "No design: the bounds are out of range: 1e-400 is too close to zero (below 2.2e-308)."),
])
def test_bounds_and_values_no_search_can_take_are_refused_in_words(page, beam, values, words):
    page.open()
    for name, text in beam.items():
        page.type(name, text)
    assert page.design(values) == "refused"
    assert page.text("design-status") == words


@pytest.mark.parametrize("query, field, typed, words", [
    (EXAMPLE_QUERY, "m_tip", "1e400", "No rows: the tip mass m_tip above is out of range."),
    (EXAMPLE_QUERY, "P", "1" * 1_100_000, "No rows: the tip load P above is too long to read."),
    (EXAMPLE_QUERY, "m_tip", "x", "No rows: the tip mass m_tip above needs a number."),
    (f"{EXAMPLE_QUERY}&E=70&rho=2700", "E", "1e-400", "No rows: E of the material above is out of range."),
    (f"{EXAMPLE_QUERY}&E=70&rho=2700", "rho", "", "No rows: the material above needs E and ρ as numbers."),
])
def test_the_many_beams_panel_says_why_a_field_above_gives_no_rows(page, query, field, typed, words):
    # As the status line says it: a value out of range or too long to read is not "no number".
    page.open(query)
    page.paste(field, typed)
    page.paste("batch-input", " ".join(EXAMPLE) + "\n")
    page.click("batch-run")
    wait_for(lambda: page.script("return document.body.dataset.batch") == "failed", what="the refusal")
    assert page.text("batch-status") == words


@pytest.mark.parametrize("width, least", [(1280, 200), (360, 280)])
def test_sliders_are_wide_enough_for_their_steps(page, width, least):
    with page.at_width(width):
        page.open()
        widths = page.script("return arguments[0].map((id) => "
                             "document.getElementById(id + '-slider').getBoundingClientRect().width)", FIELDS)
        assert min(widths) >= least, widths


# ---- accessibility of every new state ------------------------------------------------------------

def kept_and_changed(page):
    page.click("keep")
    page.type("H1", "20")


def designed_then_changed(page):
    page.design({"design-f1": "12.274"}, "optimal")
    page.type("L", "500")


@pytest.mark.parametrize("width", [1280, 360])
def test_axe_finds_no_violation_in_the_new_states(page, axe_source, width):
    states = [
        ("a design out of date", EXAMPLE_QUERY, designed_then_changed),
        ("a field too long to read", EXAMPLE_QUERY, lambda p: p.paste("L", "1" * 1_100_000)),
        ("a comma in a field", EXAMPLE_QUERY, lambda p: p.type("H3", "10,5")),
        ("the kept design beside the beam", SHORT_BEAM_QUERY, kept_and_changed),
        ("bounds refused", EXAMPLE_QUERY, lambda p: p.design({"design-upper": "1e300"}, "refused")),
        ("an infeasible design to download", EXAMPLE_QUERY, lambda p: p.design({"design-f1": "60"}, "infeasible")),
        ("f1 exactly, with its check", EXAMPLE_QUERY,
         lambda p: (p.click("design-exactly"), p.design({"design-f1": "12.274"}, "optimal"))),
    ]
    with page.at_width(width):
        for what, query, change in states:
            page.open(query)
            change(page)
            assert page.audit(axe_source) == [], what
