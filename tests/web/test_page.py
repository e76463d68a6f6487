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

from conftest import wait_for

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
    """The frequency lines as shown (their text), and their full values."""
    codes = browser.find_elements(By.CSS_SELECTOR, "#frequencies code")
    return ([c.get_attribute("textContent") for c in codes], [c.get_attribute("data-hz") for c in codes])


def bits(text):
    return struct.unpack("<Q", struct.pack("<d", float(text)))[0]


def console_frequency_lines(stdout):
    lines = stdout.split(b"\r\n")
    at = lines.index(b" NL=8")
    return [line.decode("ascii") for line in lines[at + 1:at + 4]]


def batch_rows(executables, tmp_path, beams):
    """beamvib-batch's rows for beams given as lists of ten texts: per beam
    its three frequency texts."""
    source = tmp_path / "beams.txt"
    source.write_text("".join(" ".join(beam) + "\n" for beam in beams))
    rows = executables.run_batch(source).decode("ascii").splitlines()[1:]
    assert len(rows) == len(beams)
    return [row.split(",")[11:14] for row in rows]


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
    """The address once the page has written the last change into it (it
    does so at most every quarter of a second)."""
    time.sleep(0.4)
    return browser.current_url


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
    assert lines == console_frequency_lines(console)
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
    assert "Free vibration of a stepped steel cantilever beam" in browser.find_element(By.TAG_NAME, "header").text
    unlabelled = browser.execute_script(
        "return [...document.querySelectorAll('input, textarea, progress, select')]"
        ".filter(e => e.labels.length === 0).map(e => e.id)")
    assert unlabelled == []

    # Tab from H8 through its slider reaches the first frequency line, whose
    # full value is then shown.
    browser.find_element(By.ID, "H8").click()
    active = browser.switch_to.active_element
    active.send_keys(Keys.TAB)
    browser.switch_to.active_element.send_keys(Keys.TAB)
    focused = browser.switch_to.active_element
    assert focused.get_attribute("data-mode") == "1"
    assert focused.get_attribute("title") == "12.274149280980483 Hz"
    full = browser.find_element(By.CSS_SELECTOR, "#frequencies li:first-child .full")
    assert full.is_displayed() and full.text == "12.274149280980483 Hz"

    # Readable at 360 px, as a phone shows it: nothing wider than the screen.
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 360, "height": 800, "deviceScaleFactor": 2, "mobile": True})
    try:
        assert browser.execute_script("return window.innerWidth") == 360
        assert browser.execute_script("return document.documentElement.scrollWidth") <= 360
        assert browser.find_element(By.ID, "H8-slider").is_displayed()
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
    ("?L=abc&b=50&H=12,12,10.5,10,8.25,8,6,5", "L=abc"),
    ("?L=1000&b=50&H=12,12,10", "H holds 3 values"),
    ("?L=1000&H=12,12,10.5,10,8.25,8,6,5", "needs L, b and H"),
    ("?L=1000&b=1e999&H=12,12,10.5,10,8.25,8,6,5", "b=1e999"),
])
def test_bad_address_falls_back_to_the_example(browser, server, query, reason):
    open_page(browser, server, query)
    message = browser.find_element(By.ID, "address-message").text
    assert reason in message and "example" in message
    assert [browser.find_element(By.ID, n).get_attribute("value") for n in NAMES] == EXAMPLE
    assert shown_lines(browser)[1] == ["12.274149280980483", "52.38199818883763", "128.37644753392166"]
    assert browser.current_url == server + EXAMPLE_QUERY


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
    assert "Broken beam" in status_text(browser)
    assert shown_lines(browser) == ([], [])
    assert browser.find_element(By.ID, "frequencies").text.count("no result") == 3
    assert picture_text(browser).count("no result") == 3  # the picture's legend, mode by mode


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
    assert settled_url(browser) == server + EXAMPLE_QUERY

    type_into(browser, "H2", "12")
    assert "stale" not in browser.find_element(By.ID, "picture-figure").get_attribute("class")
    assert shown_lines(browser)[1][0] == "12.274149280980483"


def test_a_value_beyond_the_range_of_a_double_is_no_result(browser, server):
    open_page(browser, server)
    type_into(browser, "L", "1e400")
    assert "beyond the range of a double" in browser.find_element(By.ID, "L-message").text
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
            frequencies.add(document.querySelector('#frequencies code').dataset.hz);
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
