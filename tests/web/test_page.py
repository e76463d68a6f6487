"""The page against the executables: the same frequencies, the same bytes of
VERA01.CSV and VERA01.SVG, the same batch rows; and the page's own
behaviour: the address, typing and dragging, the failures in words, the
many-beams panel staying responsive."""

import os
import random
import shutil
import struct
import subprocess
import time
from pathlib import Path
from urllib.parse import quote

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from conftest import audit, run_design, wait_for

NAMES = ["L", "b", "H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8"]
EXAMPLE = ["1000", "50", "12", "12", "10.5", "10", "8.25", "8", "6", "5"]
EXAMPLE_QUERY = "?L=1000&b=50&H=12,12,10.5,10,8.25,8,6,5"


# ---- helpers ---------------------------------------------------------------

def address(values):
    code = lambda text: quote(text, safe="")
    return f"?L={code(values[0])}&b={code(values[1])}&H={','.join(code(v) for v in values[2:])}"


def open_page(browser, server, query=""):
    browser.get(server + query)
    wait_for(lambda: browser.execute_script("return document.body.dataset.firstResultMs"), what="the first result")


def shown_lines(browser):
    """The frequencies as the table shows them (without a note), and their
    exact values."""
    shown = browser.execute_script("""
        const cells = [...document.querySelectorAll('#frequencies td[data-mode]')];
        const exact = [...document.querySelectorAll('#frequencies td[data-hz]')];
        return [cells.map((c) => c.firstChild.textContent), exact.map((c) => c.dataset.hz)];""")
    return tuple(shown)


def console_text(browser):
    return browser.find_element(By.ID, "console").get_attribute("textContent")


def bits(text):
    return struct.unpack("<Q", struct.pack("<d", float(text)))[0]


def console_frequency_lines(stdout):
    lines = stdout.split(b"\r\n")
    at = lines.index(b" NL=8")
    return [line.decode("ascii") for line in lines[at + 1:at + 4]]


def batch_table(executables, tmp_path, beams, *options):
    """beamvib-batch's rows for beams given as lists of ten texts, each a
    dictionary by the header's column names."""
    source = tmp_path / "beams.txt"
    source.write_text("".join(" ".join(beam) + "\n" for beam in beams))
    lines = executables.run_batch(source, *options).decode("ascii").splitlines()
    header = lines[0].split(",")
    assert len(lines) == len(beams) + 1
    return [dict(zip(header, line.split(","))) for line in lines[1:]]


def batch_rows(executables, tmp_path, beams, *options):
    """Per beam its three frequency texts, as beamvib-batch writes them."""
    return [[row[f"f{k}_Hz"] for k in (1, 2, 3)] for row in batch_table(executables, tmp_path, beams, *options)]


def download(browser, downloads, link_id, name):
    """The bytes behind a download link, as the browser saves them."""
    target = downloads / name
    target.unlink(missing_ok=True)
    link = browser.find_element(By.ID, link_id)
    assert link.get_attribute("aria-disabled") is None, f"{link_id} is disabled"
    link.click()
    wait_for(lambda: target.exists() and not any(p.suffix == ".crdownload" for p in downloads.iterdir()),
             what=f"the download of {name}")
    return target.read_bytes()


def type_into(browser, name, text):
    field = browser.find_element(By.ID, name)
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(Keys.DELETE)
    if text:
        field.send_keys(text)


def settled_url(browser):
    """The address after a pause in typing."""
    time.sleep(0.4)
    return browser.current_url


def page_svg(browser):
    """The picture in the page, as the module made it (the kept design's
    curves aside)."""
    return browser.execute_script("return window.beamvib.text(1)")


def status_text(browser):
    return browser.find_element(By.ID, "status").text


def picture_text(browser):
    return browser.find_element(By.ID, "picture").get_attribute("textContent")


# ---- the example of the README -----------------------------------------------

def test_example_beam_equals_the_executables(browser, server, downloads, executables, tmp_path):
    open_page(browser, server)
    assert browser.current_url == server + EXAMPLE_QUERY
    console, csv, svg = executables.run_beamvib(tmp_path, b"1000 50\n12 12 10.5 10 8.25 8 6 5\n")

    lines, full = shown_lines(browser)
    assert console_text(browser) == "\n".join(console_frequency_lines(console))
    assert lines == [line[6:].strip() for line in console_frequency_lines(console)]
    assert [bits(v) for v in full] == [bits(v) for v in batch_rows(executables, tmp_path, [EXAMPLE])[0]]
    echo = browser.find_element(By.ID, "echo").get_attribute("textContent")
    assert echo == "\n".join(csv.decode("ascii").split("\r\n")[:2])

    assert len(csv) == 575
    assert download(browser, downloads, "download-csv", "VERA01.CSV") == csv
    assert download(browser, downloads, "download-svg", "VERA01.SVG") == svg

    # The whole page, as the README shows it.
    browser.execute_script("window.scrollTo(0, 0)")
    height = browser.execute_script("return document.documentElement.scrollHeight")
    browser.set_window_size(1200, height + 120)
    shot = Path(os.environ.get("BEAMVIB_SCREENSHOT", tmp_path / "page-example.png"))
    shot.parent.mkdir(parents=True, exist_ok=True)
    assert browser.save_screenshot(str(shot))
    browser.set_window_size(1200, 1000)


def test_page_is_labelled_and_keyboard_usable(browser, server):
    open_page(browser, server)
    title = browser.find_element(By.TAG_NAME, "h1")
    assert title.text == "ＦＥＭによる片持ちはりの振動解析" and title.get_attribute("lang") == "ja"
    assert "Free vibration of a stepped cantilever beam" in browser.find_element(By.TAG_NAME, "header").text
    unlabelled = browser.execute_script(
        "return [...document.querySelectorAll('input, textarea, progress, select')]"
        ".filter(e => e.labels.length === 0).map(e => e.id)")
    assert unlabelled == []
    # The form's fields are those of the module's table of inputs, labelled
    # and with its units: every beam's dimension and the material's
    # constants at least (another input without a field takes its default).
    missing = browser.execute_script(
        "return window.beamvib.inputs().filter(i => document.getElementById(i.field)"
        " ? document.getElementById(i.field).labels.length === 0"
        "   || document.getElementById(`${i.field}-unit`).textContent !== i.unit"
        " : i.required || i.group === 'material').map(i => i.field)")
    assert missing == []

    # Tab from H8 through its slider reaches the material list.
    browser.find_element(By.ID, "H8").click()
    active = browser.switch_to.active_element
    active.send_keys(Keys.TAB)
    browser.switch_to.active_element.send_keys(Keys.TAB)
    assert browser.switch_to.active_element.get_attribute("id") == "material"


def at_width(browser, width):
    """The page as a screen of `width` CSS pixels shows it (a phone at 360)."""
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": width, "height": 800, "deviceScaleFactor": 2 if width < 500 else 1,
                             "mobile": width < 500})


def test_at_360_px_the_results_come_first_and_nothing_is_cut(browser, server):
    open_page(browser, server)
    at_width(browser, 360)
    try:
        assert browser.execute_script("return window.innerWidth") == 360
        assert browser.execute_script("return document.documentElement.scrollWidth") <= 360
        assert browser.find_element(By.ID, "H8-slider").is_displayed()
        top = lambda element_id: browser.execute_script(
            f"return document.getElementById('{element_id}').getBoundingClientRect().top")
        assert top("results") < top("beam-form")
        # The echo, the console lines and the table show every character.
        cut = browser.execute_script("""
            return ['echo', 'frequencies'].map((id) => document.getElementById(id))
              .filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.id);""")
        assert cut == []
    finally:
        browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


# ---- beams by address --------------------------------------------------------

def random_beams(count):
    """Beams written as a user might write them, some in the forms beamvib
    reads and JavaScript would not (1D3, 1.0+3, a long decimal)."""
    rng = random.Random(20261220)
    beams = []
    for k in range(count):
        beam = [f"{rng.uniform(200, 3000):.{rng.randint(0, 3)}f}", f"{rng.uniform(10, 120):.{rng.randint(0, 2)}f}"]
        beam += [f"{rng.uniform(1, 30):.{rng.randint(0, 4)}f}" for _ in range(8)]
        beams.append(beam)
    beams[1][0] = "1.5D3"
    beams[2][0] = "1.2+3"
    beams[3][2] = "12.000000000000000000000000000000000000000000000000001"
    beams[4][3] = "0.1e2"
    beams[5][1] = "5.0d1"
    return beams


def test_random_beams_by_address_equal_the_batch_rows(browser, server, executables, tmp_path):
    beams = random_beams(50)
    expected = batch_rows(executables, tmp_path, beams)
    for beam, row in zip(beams, expected):
        open_page(browser, server, address(beam))
        assert browser.find_element(By.ID, "address-message").text == ""
        assert [browser.find_element(By.ID, n).get_attribute("value") for n in NAMES] == beam
        _, full = shown_lines(browser)
        assert [bits(v) for v in full] == [bits(v) for v in row], beam


@pytest.mark.parametrize("query, reason", [
    ("?L=1000&b=50&H=12,12,10", "H holds 3 values"),
    ("?L=1000&H=12,12,10.5,10,8.25,8,6,5", "needs L, b and H"),
    ("?L=1000&b=50&H=12,12,10.5,10,8.25,8,6,5&material=wood", "material=wood"),
])
def test_bad_address_falls_back_to_the_example_with_a_notice_until_the_first_edit(browser, server, query, reason):
    open_page(browser, server, query)
    message = browser.find_element(By.ID, "address-message")
    assert reason in message.text and "example" in message.text
    assert "notice" in message.get_attribute("class")
    assert [browser.find_element(By.ID, n).get_attribute("value") for n in NAMES] == EXAMPLE
    assert shown_lines(browser)[1] == ["12.274149280980483", "52.38199818883763", "128.37644753392166"]
    assert browser.current_url == server + EXAMPLE_QUERY

    # The first edit clears it.
    type_into(browser, "H8", "5.5")
    assert message.text == "" and not message.is_displayed()


@pytest.mark.parametrize("field, typed, words", [
    ("L", "abc", "“abc” is not a number"),
    ("H2", "12x", "“12x” is not a number"),
    ("b", "1e400", "too large (beyond 1.8e308)"),
    ("H8", "", "is empty"),
])
def test_the_address_holds_the_fields_as_typed_at_once_and_a_reload_shows_the_same(browser, server, field,
                                                                                   typed, words):
    open_page(browser, server)
    type_into(browser, field, typed)
    # At once, without a pause: a reload right after typing finds it there.
    texts = [browser.find_element(By.ID, n).get_attribute("value") for n in NAMES]
    assert browser.current_url == server + address(texts)
    browser.refresh()
    wait_for(lambda: browser.execute_script("return document.body.dataset.firstResultMs"), what="the reload")
    assert browser.find_element(By.ID, field).get_attribute("value") == typed
    assert words in browser.find_element(By.ID, f"{field}-message").text
    assert browser.find_element(By.ID, "address-message").text == ""


@pytest.mark.parametrize("query, expected", [
    ("?L=10&b=50&H=12,12,10.5,10,8.25,8,6,5", {"L": "100"}),
    ("?L=1000&b=0&H=12,12,-2,10,8.25,8,6,5", {"b": "5", "H3": "0"}),
    ("?L=5000&b=50&H=12,12,10.5,10,8.25,8,6,50", {"L": "3000", "H8": "40"}),
    ("?L=1234&b=50&H=12,12,10.5,10,8.25,8,6,5", {"L": "1230"}),  # the nearest step of 10
    # Out of the range of a double: no result, and the slider at its end.
    ("?L=1000&b=50&H=1e-320,12,1e400,10,8.25,8,6,5", {"H1": "0", "H3": "40"}),
])
def test_sliders_show_their_fields_values_held_to_their_range(browser, server, query, expected):
    open_page(browser, server, query)
    for name, value in expected.items():
        assert browser.find_element(By.ID, f"{name}-slider").get_attribute("value") == value, name


def test_leaving_the_page_writes_the_last_change_after_a_burst_of_changes(browser, server):
    # A slider dragged for a while changes a field more often than a browser
    # lets a page change its address; leaving the page writes the last one.
    open_page(browser, server)
    typed, query = browser.execute_script("""
        const field = document.getElementById('H8');
        for (let i = 1; i <= 150; i++) { field.value = String(5 + i / 100); field.dispatchEvent(new Event('input')); }
        window.dispatchEvent(new Event('pagehide'));
        return [field.value, location.search];""")
    assert query == "?L=1000&b=50&H=12,12,10.5,10,8.25,8,6," + typed


def test_back_and_forward_step_through_the_designs_tried(browser, server):
    open_page(browser, server)
    type_into(browser, "H3", "9.75")
    time.sleep(1.0)  # a pause in typing settles the design
    type_into(browser, "H3", "9.5")
    time.sleep(1.0)
    field = lambda: browser.find_element(By.ID, "H3").get_attribute("value")
    exact = lambda: shown_lines(browser)[1][0]
    at_95 = exact()
    browser.back()
    wait_for(lambda: field() == "9.75", what="Back to 9.75")
    at_975 = exact()
    assert at_975 != at_95
    browser.back()
    wait_for(lambda: field() == "10.5", what="Back to the example")
    assert exact() == "12.274149280980483"
    assert browser.current_url == server + EXAMPLE_QUERY
    browser.forward()
    wait_for(lambda: field() == "9.75", what="Forward to 9.75")
    assert exact() == at_975


def test_opened_from_a_file_the_page_says_it_needs_a_web_server(browser, site):
    browser.get((site / "index.html").as_uri())
    wait_for(lambda: "web server" in status_text(browser), what="the words about a server")
    assert "make serve" in status_text(browser)


# ---- typing, dragging, and what is no result ------------------------------------

def test_typing_and_dragging_update_the_result(browser, server, executables, tmp_path):
    open_page(browser, server)
    typed = EXAMPLE.copy()
    typed[4] = "9.75"
    type_into(browser, "H3", "9.75")
    assert settled_url(browser) == server + "?L=1000&b=50&H=12,12,9.75,10,8.25,8,6,5"
    _, after_typing = shown_lines(browser)

    # A drag of the H1 slider sets the field to the slider's value.
    slider = browser.find_element(By.ID, "H1-slider")
    ActionChains(browser).click_and_hold(slider).move_by_offset(25, 0).release().perform()
    dragged = browser.find_element(By.ID, "H1").get_attribute("value")
    assert dragged != "12"
    # The arrow keys move it by one step.
    slider.send_keys(Keys.ARROW_RIGHT)
    stepped = browser.find_element(By.ID, "H1").get_attribute("value")
    assert float(stepped) == float(dragged) + 0.25
    _, after_stepping = shown_lines(browser)

    moved = typed.copy()
    moved[2] = stepped
    rows = batch_rows(executables, tmp_path, [typed, moved])
    assert [bits(v) for v in after_typing] == [bits(v) for v in rows[0]]
    assert [bits(v) for v in after_stepping] == [bits(v) for v in rows[1]]


def test_zero_thickness_shows_a_broken_beam_in_words(browser, server):
    open_page(browser, server)
    type_into(browser, "H5", "0")
    assert "Broken beam: H5 is 0 mm" in status_text(browser)
    assert shown_lines(browser) == ([], [])
    assert browser.find_element(By.ID, "frequencies").text.count("no result") == 3
    assert picture_text(browser).count("no result") == 3  # the picture's legend, mode by mode
    # beamvib's own diagnostic 954, from the module.
    assert browser.find_element(By.ID, "status-detail").text.startswith(
        "No valid result for modes 1, 2 and 3: the length, the width or a thickness is zero, negative or out of range")
    assert browser.find_element(By.ID, "mass").text == ""


@pytest.mark.parametrize("query, fault", [
    ("?L=1000&b=50&H=0,12,10.5,10,8.25,8,6,5", "H1 is 0 mm"),
    ("?L=-1000&b=50&H=12,12,10.5,10,8.25,8,-2,5", "L is -1000 mm; H7 is -2 mm"),
    ("?L=1000&b=50&H=12,12,10.5,10,8.25,8,6,5&E=0&rho=7900", "E is 0 GPa"),
])
def test_a_broken_beam_names_the_values_at_fault(browser, server, query, fault):
    open_page(browser, server, query)
    assert status_text(browser) == f"Broken beam: {fault}. No mode of it is a result."


# ---- numbers that mislead ----------------------------------------------------------

SHORT_BEAM = ["10", "50", "12", "12", "10.5", "10", "8.25", "8", "6", "5"]


def test_a_frequency_too_wide_for_f10_3_is_shown_whole_with_a_note(browser, server, executables, tmp_path):
    open_page(browser, server, address(SHORT_BEAM))
    console, _, _ = executables.run_beamvib(tmp_path, b"10 50\n12 12 10.5 10 8.25 8 6 5\n")
    lines = console_frequency_lines(console)
    assert lines[2].endswith("**********")  # what beamvib prints for mode 3
    assert console_text(browser) == "\n".join(lines)

    row = batch_rows(executables, tmp_path, [SHORT_BEAM])[0]
    shown, full = shown_lines(browser)
    assert [bits(v) for v in full] == [bits(v) for v in row]
    # Ordinal and frequency in cells of their own; mode 3 in full, with the note.
    assert shown[:2] == [line[6:].strip() for line in lines[:2]]
    assert shown[2] == row[2]
    cells = browser.find_elements(By.CSS_SELECTOR, "#frequencies td[data-mode]")
    assert "print asterisks" in cells[2].text and "asterisks" not in cells[0].text
    # The status line agrees with the picture, which has no curve of mode 3.
    assert "Mode 3 is too wide" in status_text(browser)
    assert "mode 3: no result" in picture_text(browser)
    assert page_svg(browser).count('class="mode-curve"') == 2
    # Nothing reads "undefined", to the eye or to a screen reader.
    names = browser.execute_script("""
        return [...document.querySelectorAll('#results *')]
          .map((e) => (e.getAttribute('aria-label') || '') + ' ' + (e.getAttribute('title') || ''))""")
    assert not any("undefined" in n for n in names)
    assert "undefined" not in browser.find_element(By.ID, "results").text


@pytest.mark.parametrize("beam, words, curves", [
    # A 300 m beam: f1 reads 0.000 in F10.3, which beamvib-plot takes for no result.
    ({"L": "300000"}, "Three modes, lowest first. Mode 1 reads 0.000 in the console's and VERA01.CSV's F10.3 "
                      "field, which beamvib-plot takes for no result, so the picture draws no curve of it.", 2),
    # L too wide for the echo's F10.1: VERA01.CSV does not read back.
    ({"L": "1e12"}, "Three modes, lowest first. The picture cannot be drawn from VERA01.CSV: field 1 (length L) "
                    "is not a number: '**********'.", 0),
    # H1 echoes 0.0 beside f1 reading 0.000: beamvib-plot takes the beam for broken.
    ({"L": "3000", "H1": "0.04"}, "so the picture draws no curve of it. The picture, which has only VERA01.CSV, "
                                  "draws no curve of modes 2 and 3: H1 reads 0.0 mm beside a mode without a result",
     0),
])
def test_the_status_line_says_why_the_picture_draws_no_curve_of_a_result(browser, server, beam, words, curves):
    typed = EXAMPLE.copy()
    for name, value in beam.items():
        typed[NAMES.index(name)] = value
    open_page(browser, server, address(typed))
    assert len(shown_lines(browser)[1]) == 3  # every mode is a result
    assert words in status_text(browser)
    assert page_svg(browser).count('class="mode-curve"') == curves
    assert len(browser.find_elements(By.CSS_SELECTOR, "#picture svg path.mode-curve")) == curves


def test_a_short_beam_gets_a_note_beside_its_results(browser, server):
    open_page(browser, server, address(SHORT_BEAM))
    note = browser.find_element(By.ID, "slender-note")
    # beamvib-batch's words for the beam, with the page's advice.
    assert note.text == ("Modes 1, 2 and 3 of the bending-beam model lie more than 1 % above their frequencies with "
                         "shear deformation and rotary inertia (mode 3 by 315.0 %); the Timoshenko theory includes "
                         "them.")
    assert len(shown_lines(browser)[1]) == 3  # the numbers are still shown
    type_into(browser, "L", "1000")
    assert note.text == "" and not note.is_displayed()


@pytest.mark.parametrize("clamp, sound", [("0", False), ("0.04", True)])
def test_the_picture_of_a_broken_beam_draws_no_mode_and_of_a_sound_one_equals_beamvib_plot(
        browser, server, downloads, executables, tmp_path, clamp, sound):
    typed = EXAMPLE.copy()
    typed[2] = clamp
    open_page(browser, server, address(typed))
    svg = download(browser, downloads, "download-svg", "VERA01.SVG")
    assert svg.decode("utf-8") == page_svg(browser)
    if sound:
        _, _, plot_svg = executables.run_beamvib(tmp_path, f"1000 50\n{' '.join(typed[2:])}\n".encode())
        assert svg == plot_svg
        assert svg.count(b'class="mode-curve"') == 3
        assert b"the file cannot tell zero (a broken beam) from under 0.05 mm" in svg
    else:
        assert svg.count(b'class="mode-curve"') == 0
        assert svg.count(b": no result</text>") == 3
        # beamvib-plot, from that VERA01.CSV alone, draws no mode either.
        csv = download(browser, downloads, "download-csv", "VERA01.CSV")
        plotted = executables.plot_of(tmp_path, csv)
        assert plotted.count(b'class="mode-curve"') == 0


@pytest.mark.parametrize("value, words", [
    ("12x", "is not a number"),
    ("", "is empty"),
])
def test_a_field_without_a_number_keeps_the_last_picture_as_stale(browser, server, value, words):
    open_page(browser, server)
    picture_before = picture_text(browser)
    type_into(browser, "H2", value)
    assert words in browser.find_element(By.ID, "H2-message").text
    assert browser.find_element(By.ID, "H2").get_attribute("aria-invalid") == "true"
    assert "H2 does not hold a number" in status_text(browser)
    assert shown_lines(browser) == ([], [])
    assert "stale" in browser.find_element(By.ID, "picture-figure").get_attribute("class")
    assert browser.find_element(By.ID, "stale-note").is_displayed()
    assert picture_text(browser) == picture_before
    assert browser.find_element(By.ID, "download-csv").get_attribute("aria-disabled") == "true"
    texts = EXAMPLE.copy()
    texts[3] = value
    assert settled_url(browser) == server + address(texts)  # as typed, so that a reload says the same

    type_into(browser, "H2", "12")
    assert "stale" not in browser.find_element(By.ID, "picture-figure").get_attribute("class")
    assert shown_lines(browser)[1][0] == "12.274149280980483"


def test_a_value_beyond_the_range_of_a_double_is_no_result(browser, server):
    open_page(browser, server)
    type_into(browser, "L", "1e400")
    assert "too large (beyond 1.8e308)" in browser.find_element(By.ID, "L-message").text
    assert "double" not in browser.find_element(By.ID, "L-message").text
    assert shown_lines(browser) == ([], [])
    assert "no result" in picture_text(browser)
    assert browser.find_elements(By.CSS_SELECTOR, "#picture svg") == []


# ---- many beams ------------------------------------------------------------------

def batch_input(count):
    """A table as beamvib-batch takes it: a header, comments, empty lines,
    CR LF and LF, commas and blanks, and now and then a bad line or a broken
    beam, with `count` rows in all."""
    rng = random.Random(10000)
    lines = ["L,b,H1,H2,H3,H4,H5,H6,H7,H8", "# a study of the example beam's thicknesses"]
    for k in range(count):
        values = [f"{rng.uniform(300, 2500):.1f}", f"{rng.uniform(20, 80):.0f}"]
        values += [f"{rng.uniform(2, 25):.2f}" for _ in range(8)]
        if k % 997 == 5:
            values[4] = "abc"
        if k % 1499 == 7:
            values[6] = "0"
        lines.append((", " if k % 2 else " ").join(values))
        if k % 1000 == 3:
            lines.append("")
    return "".join(line + ("\r\n" if i % 3 == 0 else "\n") for i, line in enumerate(lines)).encode("ascii")


def test_many_beams_equal_the_batch_and_the_page_answers_meanwhile(browser, server, downloads, executables,
                                                                   tmp_path):
    source = tmp_path / "study.csv"
    source.write_bytes(batch_input(10_000))
    expected = executables.run_batch(source)
    assert expected.count(b"\n") == 10_001

    open_page(browser, server)
    browser.find_element(By.ID, "batch-file").send_keys(str(source))
    assert "study.csv" in browser.find_element(By.ID, "batch-source").text

    # While the worker runs, the form goes on answering: every few
    # milliseconds H8 changes and the frequencies follow at once.
    browser.set_script_timeout(300)
    seen = browser.execute_async_script("""
        const finish = arguments[arguments.length - 1];
        const field = document.getElementById('H8');
        const body = document.body;
        const progress = document.getElementById('batch-progress');
        let ticks = 0, whileRunning = 0;
        const frequencies = new Set(), shares = new Set();
        function tick() {
          field.value = ticks % 2 ? '5' : '5.5';
          field.dispatchEvent(new Event('input'));
          ticks++;
          if (body.dataset.batch === 'running') {
            whileRunning++;
            frequencies.add(document.querySelector('#frequencies td[data-hz]').dataset.hz);
            shares.add(progress.value);
          }
          if (body.dataset.batch === 'done' || body.dataset.batch === 'failed') {
            finish({whileRunning, frequencies: [...frequencies], shares: [...shares], state: body.dataset.batch});
          } else {
            setTimeout(tick, 2);
          }
        }
        document.getElementById('batch-run').click();
        tick();
    """)
    assert seen["state"] == "done"
    assert seen["whileRunning"] >= 3, seen
    assert len(seen["frequencies"]) == 2, seen
    assert any(0 < share < 1 for share in seen["shares"]), seen  # the bar moved on the way
    assert browser.find_element(By.ID, "batch-progress").get_attribute("value") == "1"
    assert "10000 rows" in browser.find_element(By.ID, "batch-status").text

    assert download(browser, downloads, "batch-download", "beamvib-batch.csv") == expected


def test_pasted_beams_equal_the_batch(browser, server, downloads, executables, tmp_path):
    pasted = "# two beams\n1000 50 12 12 10.5 10 8.25 8 6 5\n\n1D3,50,12,12,10.5,10,8.25,8,6\n"
    source = tmp_path / "pasted.txt"
    source.write_text(pasted)
    expected = executables.run_batch(source)

    open_page(browser, server)
    box = browser.find_element(By.ID, "batch-input")
    box.send_keys(pasted)
    browser.find_element(By.ID, "batch-run").click()
    wait_for(lambda: browser.execute_script("return document.body.dataset.batch") == "done", what="the rows")
    assert download(browser, downloads, "batch-download", "beamvib-batch.csv") == expected
    preview = browser.find_element(By.ID, "batch-preview").get_attribute("textContent")
    assert preview == expected.decode("ascii")


def test_a_header_without_a_column_gives_no_rows_as_the_batch(browser, server, executables, tmp_path):
    pasted = "L b H1 H2 H3 H4 H5 H6 H7\n1000 50 12 12 10.5 10 8.25 8 6 5\n"
    source = tmp_path / "no-h8.txt"
    source.write_text(pasted)
    run = subprocess.run([executables.batch, str(source)], capture_output=True, timeout=60)
    assert (run.returncode, run.stdout) == (2, b"")
    assert b"has no column H8" in run.stderr

    open_page(browser, server)
    browser.find_element(By.ID, "batch-input").send_keys(pasted)
    browser.find_element(By.ID, "batch-run").click()
    wait_for(lambda: browser.execute_script("return document.body.dataset.batch") == "failed", what="the verdict")
    assert "the header on line 1 has no column H8" in browser.find_element(By.ID, "batch-status").text
    assert browser.find_element(By.ID, "batch-download").get_attribute("aria-disabled") == "true"
    assert browser.find_element(By.ID, "batch-preview").get_attribute("textContent") == ""


# ---- units, words and comparing ----------------------------------------------------

def test_every_field_shows_its_unit_and_the_echo_explains_its_rounding(browser, server):
    open_page(browser, server)
    units = browser.execute_script("""
        return [...document.querySelectorAll('input[type=text]')].map((f) => {
          const unit = document.getElementById(f.id + '-unit');
          return [f.id, unit ? unit.textContent : null, f.getAttribute('aria-describedby') || ''];
        });""")
    # The design panel's targets are frequencies; its bounds, the shop's
    # thicknesses and its step are thicknesses; a search's length is a count
    # of evaluations, a whole design's of analyses.
    hertz = {"design-f1", "design-band-low", "design-band-high"}
    other = {"E": "GPa", "rho": "kg/m³", "m_tip": "kg", "nu": "1", "P": "N", "design-evaluations": "evaluations",
             "design-step-ratio": "times its neighbours", "design-max-analyses": "analyses",
             "design-front": "points", "design-stress-max": "MPa"}
    for name, unit, described in units:
        assert unit == other.get(name, "Hz" if name in hertz else "mm"), name
        assert f"{name}-unit" in described.split(), name
    words = browser.find_element(By.ID, "echo-words").text
    assert "one decimal" in words and "8.25 → 8.2" in words and "even" in words


def test_keep_this_design_pins_its_frequencies_and_curves_beside_the_current_ones(browser, server):
    open_page(browser, server)
    before, _ = shown_lines(browser)
    browser.find_element(By.ID, "keep").click()
    type_into(browser, "H1", "20")
    after, _ = shown_lines(browser)
    assert after != before
    kept = [c.text for c in browser.find_elements(By.CSS_SELECTOR, "#frequencies td.kept")]
    assert kept == before
    assert browser.find_element(By.CSS_SELECTOR, "#frequencies th.kept").text == "Kept design [Hz]"
    grey = browser.find_elements(By.CSS_SELECTOR, "#picture svg path.kept-curve")
    current = browser.find_elements(By.CSS_SELECTOR, "#picture svg path.mode-curve")
    assert len(grey) == 3 and len(current) == 3
    assert all(path.get_attribute("stroke") == "#9a9a9a" for path in grey)
    assert {p.get_attribute("d") for p in grey} != {p.get_attribute("d") for p in current}
    # The download stays the picture beamvib-plot draws.
    assert "kept-curve" not in page_svg(browser)

    browser.find_element(By.ID, "forget").click()
    assert browser.find_elements(By.CSS_SELECTOR, "#picture svg path.kept-curve") == []
    assert browser.find_elements(By.CSS_SELECTOR, "#frequencies .kept") == []


# ---- accessibility ---------------------------------------------------------------

A_FEW_BEAMS = "L b H1 H2 H3 H4 H5 H6 H7 H8\n1000 50 12 12 10.5 10 8.25 8 6 5\n1000 50 12 x 10.5 10 8.25 8 6 5\n"


@pytest.mark.parametrize("width", [1280, 360])
def test_axe_finds_no_violation_in_any_state(browser, server, axe_source, width):
    def designed(values, status):
        def run():
            assert run_design(browser, values) == status
        return run

    states = [
        ("the example", lambda: None),
        ("a broken beam", lambda: type_into(browser, "H1", "0")),
        ("letters in a field", lambda: type_into(browser, "H2", "12x")),
        ("an empty field", lambda: type_into(browser, "b", "")),
        ("1e400", lambda: type_into(browser, "L", "1e400")),
        ("another material", lambda: Select(browser.find_element(By.ID, "material")).select_by_value("other")),
        # The design panel before a run, with a design shown, with an
        # infeasible answer and with searches stopped unconverged.
        ("the design panel", lambda: wait_for(lambda: browser.execute_script(
            "return document.getElementById('design').dataset.design === 'ready'"), what="the design panel")),
        ("a design", designed({"design-f1": "12.274"}, "optimal")),
        ("an infeasible design", designed({"design-f1": "60"}, "infeasible")),
        ("a design not converged", designed({"design-f1": "12.274", "design-evaluations": "5"}, "not-converged")),
    ]
    open_page(browser, server)
    at_width(browser, width)
    try:
        for what, change in states:
            open_page(browser, server)
            change()
            assert audit(browser, axe_source) == [], what
        open_page(browser, server)
        browser.find_element(By.ID, "batch-input").send_keys(A_FEW_BEAMS)
        browser.find_element(By.ID, "batch-run").click()
        wait_for(lambda: browser.execute_script("return document.body.dataset.batch") == "done", what="the rows")
        assert audit(browser, axe_source) == [], "after a batch"
    finally:
        browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


# ---- materials and the mass --------------------------------------------------------

def test_the_material_list_is_the_modules_and_a_material_goes_into_the_address_and_the_caption(
        browser, server, executables, tmp_path):
    open_page(browser, server)
    options = [o.get_attribute("value") for o in browser.find_elements(By.CSS_SELECTOR, "#material option")]
    assert options == ["steel", "aluminium", "titanium", "brass", "other"]
    assert browser.find_element(By.ID, "material-words").text == "steel, E = 206 GPa, ρ = 7900 kg/m³"
    assert not browser.find_element(By.ID, "E").is_displayed()

    Select(browser.find_element(By.ID, "material")).select_by_value("aluminium")
    assert browser.current_url == server + EXAMPLE_QUERY + "&material=aluminium"
    assert "aluminium, E = 68.9 GPa, ρ = 2700 kg/m³" in picture_text(browser)
    rows = batch_table(executables, tmp_path, [EXAMPLE], "--material", "aluminium", "--mass")
    assert [bits(v) for v in shown_lines(browser)[1]] == [bits(rows[0][f"f{k}_Hz"]) for k in (1, 2, 3)]
    assert f"exactly {rows[0]['mass_kg']} kg" in browser.find_element(By.ID, "mass").text

    # Back to steel: the address has no material again.
    Select(browser.find_element(By.ID, "material")).select_by_value("steel")
    assert browser.current_url == server + EXAMPLE_QUERY


def test_steel_given_as_other_gives_the_bits_of_the_default(browser, server, executables, tmp_path):
    open_page(browser, server)
    steel = shown_lines(browser)[1]
    mass = browser.find_element(By.ID, "mass").text
    Select(browser.find_element(By.ID, "material")).select_by_value("other")
    assert browser.find_element(By.ID, "E").get_attribute("value") == "206"
    type_into(browser, "rho", "7900.0")
    type_into(browser, "E", "2.06e2")
    assert browser.current_url == server + EXAMPLE_QUERY + "&E=2.06e2&rho=7900.0"
    assert [bits(v) for v in shown_lines(browser)[1]] == [bits(v) for v in steel]
    assert browser.find_element(By.ID, "mass").text == mass

    # A material of its own, from the address, as beamvib-batch analyses it.
    typed = EXAMPLE.copy()
    open_page(browser, server, address(typed) + "&E=100&rho=5000")
    rows = batch_rows(executables, tmp_path, [typed], "--modulus", "100", "--density", "5000")
    assert [bits(v) for v in shown_lines(browser)[1]] == [bits(v) for v in rows[0]]
    assert "E = 100 GPa, ρ = 5000 kg/m³" in picture_text(browser)


def test_many_beams_take_the_material_of_the_form(browser, server, downloads, executables, tmp_path):
    source = tmp_path / "few.txt"
    source.write_text(A_FEW_BEAMS)
    expected = executables.run_batch(source, "--material", "brass")
    assert b"E_GPa" in expected

    open_page(browser, server, EXAMPLE_QUERY + "&material=brass")
    browser.find_element(By.ID, "batch-input").send_keys(A_FEW_BEAMS)
    browser.find_element(By.ID, "batch-run").click()
    wait_for(lambda: browser.execute_script("return document.body.dataset.batch") == "done", what="the rows")
    assert download(browser, downloads, "batch-download", "beamvib-batch.csv") == expected

    # A material of its own that is a number but no positive one gives no
    # rows, in words, as the batch refuses --modulus=0.
    Select(browser.find_element(By.ID, "material")).select_by_value("other")
    type_into(browser, "E", "0")
    browser.find_element(By.ID, "batch-run").click()
    wait_for(lambda: browser.execute_script("return document.body.dataset.batch") == "failed", what="the refusal")
    assert browser.find_element(By.ID, "batch-status").text == \
        "No rows: the beam above is no beam (E is 0 GPa); correct it first."
    assert browser.find_element(By.ID, "batch-download").get_attribute("aria-disabled") == "true"


# ---- where mass moves a frequency ----------------------------------------------

def test_bars_of_df_dm_per_segment_with_words_and_values_on_focus(browser, server, executables, tmp_path):
    open_page(browser, server)
    row = batch_table(executables, tmp_path, [EXAMPLE], "--sensitivities")[0]
    # df/dm_j = df/dH_j / (rho b L/8), per kilogram: H in mm, so 1000 mm a metre.
    per_mm_kg = 7900 * 0.050 * 0.125 / 1000
    expected = [float(row[f"df1_dH{j}"]) / per_mm_kg for j in range(1, 9)]
    bars = browser.find_elements(By.CSS_SELECTOR, "#bars g.bar")
    assert len(bars) == 8
    for j, (bar, value) in enumerate(zip(bars, expected), start=1):
        label = bar.get_attribute("aria-label")
        name, number = label.split(": ")
        assert name == f"H{j}" and number.endswith(" Hz/kg")
        shown = float(number[:-6].replace("\u2212", "-"))
        assert abs(shown - value) <= 0.005 * abs(value), (label, value)
        rect = bar.find_element(By.CSS_SELECTOR, "rect")
        y, height = float(rect.get_attribute("y")), float(rect.get_attribute("height"))
        if value > 0:
            assert y + height == 96  # up from the zero line
        else:
            assert y == 96  # down from it
    assert browser.find_element(By.ID, "bars-words").text == \
        "thicken H1: +10.9 Hz/kg; thinning H8 raises f1 (\u22129.23 Hz/kg)"

    value = bars[7].find_element(By.CSS_SELECTOR, "text.value")
    assert not value.is_displayed()
    browser.execute_script("arguments[0].focus()", bars[7])
    assert value.is_displayed() and value.text == "\u22129.23"
    # Pointing at a bar shows its value too.
    first = bars[0].find_element(By.CSS_SELECTOR, "text.value")
    assert not first.is_displayed()
    ActionChains(browser).move_to_element(bars[0].find_element(By.CSS_SELECTOR, "rect")).perform()
    assert first.is_displayed() and first.text == "+10.9"

    words_of_f1 = browser.find_element(By.ID, "bars-words").text
    Select(browser.find_element(By.ID, "sensitivity-mode")).select_by_value("2")
    assert browser.find_element(By.ID, "bars-words").text not in ("", words_of_f1)
    assert browser.find_element(By.CSS_SELECTOR, "#bars svg").get_attribute("aria-label").startswith("df2/dm")

    type_into(browser, "H5", "0")
    assert not browser.find_element(By.ID, "sensitivity").is_displayed()


# ---- the exports --------------------------------------------------------------------

def test_the_exports_refuse_lengths_other_than_what_was_written(browser, server):
    open_page(browser, server)
    seen = browser.execute_script("""
        const x = window.beamvib.x;
        const put = (s) => { const p = x.bv_input(s.length);
          new Uint8Array(x.memory.buffer, p, s.length).set(new TextEncoder().encode(s)); return s.length; };
        const values = () => new Float64Array(x.memory.buffer, x.bv_values(), x.bv_value_count());
        const out = {};
        out.negative = x.bv_input(-1);
        out.huge = x.bv_input(1 << 30);
        put('12345678'); out.first = x.bv_convert_field(8, 2); out.h1 = values()[2];
        put('99'); out.stale = x.bv_convert_field(8, 2); out.kept = values()[2];
        put('99'); out.second = x.bv_convert_field(2, 2); out.h1again = values()[2];
        out.again = x.bv_convert_field(2, 2);
        out.badIndex = x.bv_convert_field(put('1'), x.bv_value_count());
        out.begin = x.bv_table_begin(0);
        out.feedStale = x.bv_table_feed(5, 1);
        const modulus = values()[10];
        values()[10] = 0; out.badMaterial = x.bv_table_begin(0); values()[10] = modulus;
        return out;""")
    assert seen == {"negative": 0, "huge": 0, "first": 0, "h1": 12345678, "stale": -1, "kept": 12345678,
                    "second": 0, "h1again": 99, "again": -1, "badIndex": -1, "begin": 0, "feedStale": -1,
                    "badMaterial": -1}


# ---- many beams: a new input, cancelling, a large paste ---------------------------------

def test_a_new_file_clears_the_old_rows_at_once_and_a_run_can_be_cancelled(browser, server, tmp_path):
    small = tmp_path / "small.txt"
    small.write_text(A_FEW_BEAMS)
    large = tmp_path / "large.csv"
    large.write_bytes(batch_input(10_000))
    open_page(browser, server)
    browser.find_element(By.ID, "batch-file").send_keys(str(small))
    browser.find_element(By.ID, "batch-run").click()
    wait_for(lambda: browser.execute_script("return document.body.dataset.batch") == "done", what="the rows")
    assert browser.find_element(By.ID, "batch-preview").get_attribute("textContent") != ""

    # Choosing another file takes the old status, preview and download away at once.
    browser.find_element(By.ID, "batch-file").send_keys(str(large))
    assert browser.find_element(By.ID, "batch-status").text == ""
    assert browser.find_element(By.ID, "batch-preview").get_attribute("textContent") == ""
    assert browser.find_element(By.ID, "batch-download").get_attribute("aria-disabled") == "true"

    browser.set_script_timeout(120)
    seen = browser.execute_async_script("""
        const finish = arguments[arguments.length - 1];
        const left = document.getElementById('batch-left');
        const cancel = document.getElementById('batch-cancel');
        document.getElementById('batch-run').click();
        const look = () => {
          if (/about \\d+ s left/.test(left.textContent)) {
            const words = left.textContent;
            cancel.click();
            finish({words, state: document.body.dataset.batch});
          } else if (document.body.dataset.batch === 'done') {
            finish({words: '', state: 'done'});
          } else setTimeout(look, 5);
        };
        look();""")
    assert seen["state"] == "cancelled", seen
    assert "%" in seen["words"]
    assert "Cancelled" in browser.find_element(By.ID, "batch-status").text
    assert browser.find_element(By.ID, "batch-cancel").get_attribute("disabled") == "true"
    assert browser.find_element(By.ID, "batch-download").get_attribute("aria-disabled") == "true"
    time.sleep(0.5)  # a cancelled worker sends nothing more
    assert browser.execute_script("return document.body.dataset.batch") == "cancelled"


def test_a_large_paste_goes_to_the_worker_and_the_box_keeps_a_preview(browser, server, downloads, executables,
                                                                       tmp_path):
    pasted = batch_input(10_000)
    source = tmp_path / "pasted.csv"
    source.write_bytes(pasted)
    expected = executables.run_batch(source)
    open_page(browser, server)
    browser.execute_script("""
        const box = document.getElementById('batch-input');
        const data = new DataTransfer();
        data.setData('text/plain', arguments[0]);
        box.focus();
        box.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    """, pasted.decode("ascii"))
    box = browser.find_element(By.ID, "batch-input").get_attribute("value")
    assert len(box) < 4096 and box.startswith("L,b,H1")
    assert "pasted text" in browser.find_element(By.ID, "batch-source").text
    browser.find_element(By.ID, "batch-run").click()
    wait_for(lambda: browser.execute_script("return document.body.dataset.batch") == "done", timeout=120,
             what="the rows")
    assert download(browser, downloads, "batch-download", "beamvib-batch.csv") == expected


def test_the_panel_explains_its_status_words(browser, server):
    open_page(browser, server)
    terms = [dt.text for dt in browser.find_elements(By.CSS_SELECTOR, "#batch dl.legend dt")]
    for word in ("ok", "broken-beam", "singular-mass", "no-convergence", "bad-input:H3", "-nan, nan"):
        assert word in terms
