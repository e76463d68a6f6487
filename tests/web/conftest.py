"""The page in a real browser: Debian's chromium, headless, driven through
chromedriver by Debian's selenium, against the site served by
tools/serve_site.py (as `make serve` serves it) on 127.0.0.1. The executables the page must agree
with are the build's own; CTest names them in the environment:

    BEAMVIB_SITE              the folder holding index.html, beamvib.js, beamvib.wasm
    BEAMVIB_EXECUTABLE        beamvib
    BEAMVIB_PLOT_EXECUTABLE   beamvib-plot
    BEAMVIB_BATCH_EXECUTABLE  beamvib-batch
    BEAMVIB_SCREENSHOT        where the screenshot of the example beam goes
    BEAMVIB_CHROMIUM          the browser (default: chromium on PATH, then /usr/bin/chromium)
    BEAMVIB_CHROMEDRIVER      its driver (default: chromedriver on PATH, then /usr/bin/chromedriver)

Firefox ESR, where it is installed, is driven through Marionette
(tests/web/marionette.py).

axe-core, the accessibility audit, is the npm package that tools/deps.sh
installs into tests/web/node_modules at the version package-lock.json pins.
"""

import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest
from marionette import Firefox
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

PYTHON = "/usr/bin/python3"
AXE = Path(__file__).parent / "node_modules" / "axe-core" / "axe.min.js"
SERVE_SITE = Path(__file__).parents[2] / "tools" / "serve_site.py"


def setting(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set; run these tests through ctest (make test)")
    return value


def program(name, default):
    return os.environ.get(name) or shutil.which(default) or f"/usr/bin/{default}"


@pytest.fixture(scope="session")
def site():
    folder = Path(setting("BEAMVIB_SITE"))
    for name in ("index.html", "beamvib.js", "beamvib.wasm"):
        assert (folder / name).is_file(), f"{folder / name} is missing: the page was not built"
    return folder


@pytest.fixture(scope="session")
def server(site):
    """The site on a free port of 127.0.0.1, as `make serve` serves it
    (compressed), stopped at the end of the session."""
    process = subprocess.Popen(
        [PYTHON, "-u", str(SERVE_SITE), str(site), "0"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        # "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
        line = process.stdout.readline()
        assert " port " in line, f"http.server said: {line!r}"
        port = int(line.split(" port ")[1].split()[0])
        yield f"http://127.0.0.1:{port}/"
    finally:
        process.terminate()
        process.wait(timeout=10)


@pytest.fixture(scope="session")
def downloads():
    with tempfile.TemporaryDirectory(prefix="beamvib-page-downloads-") as folder:
        yield Path(folder)


@pytest.fixture(scope="session")
def browser(downloads):
    profile = tempfile.mkdtemp(prefix="beamvib-page-profile-")
    options = webdriver.ChromeOptions()
    options.binary_location = program("BEAMVIB_CHROMIUM", "chromium")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={profile}", "--window-size=1200,1000"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses to run as root
    options.add_experimental_option("prefs", {
        "download.default_directory": str(downloads),
        "download.prompt_for_download": False,
        "download.directory_upgrade": True,
        "safebrowsing.enabled": False,
    })
    driver = webdriver.Chrome(service=Service(program("BEAMVIB_CHROMEDRIVER", "chromedriver")), options=options)
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


FIREFOX = shutil.which("firefox-esr") or shutil.which("firefox")


@pytest.fixture(scope="session")
def firefox():
    """Firefox ESR through Marionette, for the whole session."""
    if FIREFOX is None:
        pytest.skip("Firefox ESR is not installed (Debian's firefox-esr)")
    browser = Firefox(FIREFOX, width=1280, height=1000)
    try:
        yield browser
    finally:
        browser.quit()


class Executables:
    """The build's beamvib, beamvib-plot and beamvib-batch, each run in a
    fresh temporary folder."""

    def __init__(self):
        self.beamvib = setting("BEAMVIB_EXECUTABLE")
        self.plot = setting("BEAMVIB_PLOT_EXECUTABLE")
        self.batch = setting("BEAMVIB_BATCH_EXECUTABLE")

    def plot_of(self, folder, csv):
        """The picture beamvib-plot draws of the result file `csv`, told that
        its material is steel (the file cannot say), as the page's is."""
        (folder / "VERA01.CSV").write_bytes(csv)
        plot = subprocess.run([self.plot, "--material=steel"], cwd=folder, capture_output=True, timeout=60)
        assert plot.returncode == 0, plot.stderr
        return (folder / "VERA01.SVG").read_bytes()

    def run_beamvib(self, folder, typed):
        """beamvib with `typed` on standard input; its standard output, its
        VERA01.CSV, and VERA01.SVG from beamvib-plot run after it there
        (beamvib's material, steel, given)."""
        run = subprocess.run([self.beamvib], input=typed, cwd=folder, capture_output=True, timeout=60)
        assert run.returncode == 0, run.stderr
        plot = subprocess.run([self.plot, "--material=steel"], cwd=folder, capture_output=True, timeout=60)
        assert plot.returncode == 0, plot.stderr
        return run.stdout, (folder / "VERA01.CSV").read_bytes(), (folder / "VERA01.SVG").read_bytes()

    def run_batch(self, input_path, *options):
        run = subprocess.run([self.batch, *options, str(input_path)], capture_output=True, timeout=600)
        assert run.returncode in (0, 8), run.stderr
        return run.stdout


@pytest.fixture(scope="session")
def executables():
    return Executables()


def wait_for(condition, timeout=20.0, what="the page"):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            pytest.fail(f"timed out waiting for {what}")
        time.sleep(0.02)


@pytest.fixture(scope="session")
def axe_source():
    if not AXE.is_file():
        pytest.fail(f"{AXE} is missing: run sh tools/deps.sh test (npm ci in tests/web)")
    return AXE.read_text(encoding="utf-8")


def run_design(browser, values, monotone=False):
    """Fills the design panel's fields with `values` ({id: text}, "" to
    clear one), sets its monotone box and runs it; the status word the panel
    ends with (optimal, infeasible, not-converged, refused)."""
    wait_for(lambda: browser.execute_script("return document.getElementById('design').dataset.design"),
             what="the design panel")
    for name, value in values.items():
        field = browser.find_element(By.ID, name)
        field.clear()
        if value:
            field.send_keys(value)
    box = browser.find_element(By.ID, "design-monotone")
    if box.is_selected() != monotone:
        box.click()
    browser.execute_script("document.getElementById('design').dataset.design = 'running'")
    browser.find_element(By.ID, "design-run").click()
    return wait_for(lambda: (lambda s: s if s != "running" else None)(
        browser.execute_script("return document.getElementById('design').dataset.design")), what="the design")


def audit(browser, axe_source):
    """axe-core's violations on the page as it stands: (rule, target) pairs."""
    browser.set_script_timeout(60)
    return browser.execute_async_script(axe_source + """
        const done = arguments[arguments.length - 1];
        axe.run(document).then((result) => done(result.violations.flatMap(
            (v) => v.nodes.map((n) => [v.id, n.target.join(' ')]))),
          (error) => done([['axe failed', String(error)]]));""")
