"""The design panel against beamvib-design: the page's design is the
program's to the bit, it applies to the beam and the address, and what is no
design is said in words, never shown as one."""

import csv
import io
import os
import subprocess

import pytest
from selenium.webdriver.common.by import By

from conftest import run_design, wait_for

EXAMPLE_QUERY = "?L=1000&b=50&H=12,12,10.5,10,8.25,8,6,5"
EXAMPLE = ["1000", "50", "12", "12", "10.5", "10", "8.25", "8", "6", "5"]
SEGMENTS = [f"H{j}" for j in range(1, 9)]


def program_design(*arguments):
    """beamvib-design's CSV row for the example beam with the arguments."""
    program = os.environ.get("BEAMVIB_DESIGN_EXECUTABLE")
    if not program:
        pytest.fail("BEAMVIB_DESIGN_EXECUTABLE is not set; run these tests through ctest (make test)")
    run = subprocess.run([program, "--csv", *arguments, *EXAMPLE], capture_output=True, timeout=60)
    assert run.returncode in (0, 8), run.stderr
    [row] = csv.DictReader(io.StringIO(run.stdout.decode()))
    return row


def open_panel(browser, server, query=EXAMPLE_QUERY):
    browser.get(server + query)
    wait_for(lambda: browser.execute_script("return document.getElementById('design').dataset.design"),
             what="the design panel")


@pytest.mark.parametrize("values, monotone, arguments", [
    ({"design-f1": "12.274"}, False, ["--f1-min=12.274", "--bounds=2:30"]),
    ({"design-f1": "", "design-band-low": "45", "design-band-high": "60", "design-lower": "3",
      "design-upper": "25"}, True,
     ["--f1-min=12.274149280980483", "--band=45:60", "--bounds=3:25", "--monotone"]),
])
def test_the_design_is_the_programs_to_the_bit(browser, server, values, monotone, arguments):
    open_panel(browser, server)
    assert run_design(browser, values, monotone) == "optimal"
    row = program_design(*arguments)
    shown = browser.find_element(By.ID, "design-profile").get_attribute("data-thickness").split(",")
    # Both the shortest texts of the same doubles.
    assert shown == [row[f"{name}_mm"] for name in SEGMENTS]
    status = browser.find_element(By.ID, "design-status").text
    assert status.startswith("Optimal: the lightest profile with f1 >= ")
    assert f"found in {row['analyses']} analyses" in status
    profile = browser.find_element(By.ID, "design-profile").text
    # The mass saved against the beam above, the program's start.
    mass, start = float(row["mass_kg"]), float(row["start_mass_kg"])
    saved = (start - mass) / start * 100
    assert f"mass     {mass:.3f} kg, {abs(saved):.1f} % {'less' if saved >= 0 else 'more'} than the beam above " \
           f"({start:.3f} kg)" in profile
    assert "active   " + row["active"].replace(";", " ") in profile
    # The design drawn beside the beam above.
    assert len(browser.find_elements(By.CSS_SELECTOR, "#design-pictures figure svg")) == 2


def test_the_design_is_of_the_material_above(browser, server):
    open_panel(browser, server, EXAMPLE_QUERY + "&material=aluminium")
    assert run_design(browser, {"design-f1": "10"}) == "optimal"
    row = program_design("--f1-min=10", "--bounds=2:30", "--material=aluminium")
    shown = browser.find_element(By.ID, "design-profile").get_attribute("data-thickness").split(",")
    assert shown == [row[f"{name}_mm"] for name in SEGMENTS]
    assert f"mass     {float(row['mass_kg']):.3f} kg" in browser.find_element(By.ID, "design-profile").text


def test_apply_loads_the_design_into_the_beam_and_the_address(browser, server):
    open_panel(browser, server)
    assert run_design(browser, {"design-f1": "12.274"}) == "optimal"
    thickness = browser.find_element(By.ID, "design-profile").get_attribute("data-thickness").split(",")
    browser.find_element(By.ID, "design-apply").click()
    assert [browser.find_element(By.ID, name).get_attribute("value") for name in SEGMENTS] == thickness
    wanted = "?L=1000&b=50&H=" + ",".join(thickness)
    wait_for(lambda: browser.execute_script("return location.search") == wanted, what="the address")
    # The page analyses the design as beamvib would: f1 is the target, kept.
    first = wait_for(lambda: browser.execute_script(
        "const c = document.querySelector('#frequencies td[data-mode]'); return c && c.firstChild.textContent"),
        what="the frequencies")
    assert first.strip() == "12.274"
    assert browser.find_element(By.ID, "design-apply").get_attribute("disabled") == "true"


@pytest.mark.parametrize("values, words", [
    ({"design-f1": "60"}, "Infeasible: f1 >= 60 Hz cannot be met: at most 45.600 Hz within 2-30 mm"),
    ({"design-f1": "12", "design-band-low": "20", "design-band-high": "40", "design-lower": "28"},
     "Infeasible: no mode in 20-40 Hz cannot be met: f1 stays in it, from 22.446 to 25.452 Hz, within 28-30 mm"),
    ({"design-f1": "12.274", "design-evaluations": "5"},
     "Not converged: no start converged to a profile that meets the limits (NLopt: maxeval-reached) ("),
    ({"design-f1": "ten"}, "No design: the target f1 is not a positive number of hertz."),
    ({"design-f1": "12.274", "design-evaluations": "2.5"},
     "No design: the evaluations of a search are not a whole number from 1 to 100000."),
    ({"design-f1": "12", "design-lower": "30", "design-upper": "2"},
     "No design: the bounds need two positive numbers of millimetres, the lower first."),
])
def test_what_is_no_design_is_said_in_words(browser, server, values, words):
    open_panel(browser, server)
    values = {"design-band-low": "", "design-band-high": "", "design-lower": "2", "design-upper": "30",
              "design-evaluations": "", **values}
    run_design(browser, values)
    assert browser.find_element(By.ID, "design-status").text.startswith(words)
    assert browser.find_element(By.ID, "design-profile").text == ""
    assert browser.find_elements(By.CSS_SELECTOR, "#design-pictures figure") == []
    assert browser.find_element(By.ID, "design-apply").get_attribute("disabled") == "true"


def test_a_search_stopped_unconverged_is_the_programs_answer(browser, server):
    open_panel(browser, server)
    assert run_design(browser, {"design-f1": "12.274", "design-evaluations": "5"}) == "not-converged"
    row = program_design("--f1-min=12.274", "--bounds=2:30", "--max-evaluations=5")
    assert row["status"] == "not-converged"
    assert browser.find_element(By.ID, "design-status").text == \
        f"Not converged: {row['reason']} ({row['analyses']} analyses)."


def test_the_design_exports_refuse_lengths_other_than_what_was_written(browser, server):
    open_panel(browser, server)
    seen = browser.execute_script("""
        const x = window.beamvib.x;
        const put = (s) => window.beamvib.put(new TextEncoder().encode(s));
        const out = {};
        put('12345678'); out.first = x.bv_design_convert(8); out.value = x.bv_design_converted();
        put('99'); out.stale = x.bv_design_convert(8); out.kept = x.bv_design_converted();
        out.second = x.bv_design_convert(put('99')); out.again = x.bv_design_convert(2);
        out.unknown = x.bv_design_position(put('problem.nothing'));
        const count = x.bv_design_problem_length();
        out.wrongCount = x.bv_design_problem(count + 1);
        out.notHandedOut = x.bv_design_run(count);
        return out;""")
    assert seen == {"first": 1, "value": 12345678, "stale": -1, "kept": 12345678, "second": 1, "again": -1,
                    "unknown": -1, "wrongCount": 0, "notHandedOut": -1}


def test_every_field_of_the_panel_is_labelled(browser, server):
    open_panel(browser, server)
    for field in browser.find_elements(By.CSS_SELECTOR, "#design input"):
        labels = browser.find_elements(By.CSS_SELECTOR, f"label[for='{field.get_attribute('id')}']")
        assert labels and labels[0].text.strip(), field.get_attribute("id")
