#!/usr/bin/python3
"""The page's figures in headless chromium: what the browser transfers, the
time from the start of the load to the first result drawn, one analysis
inside the page beside the native one, and a design of the design panel.

    /usr/bin/python3 tools/web_bench.py SITE [ANALYSIS_TIMER]

SITE is the folder of the site (make web: build-web/site): index.html,
beamvib.js, design_panel.js and beamvib.wasm, every one of which a load
fetches; ANALYSIS_TIMER the native bench/analysis_timer, whose line
is printed beside the page's. LOADS (default 15) sets the number of timed
loads, each with the browser's cache off.
"""

import gzip
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

PER_ROUND = 20000
ROUNDS = 7
DESIGN_RUNS = 21

# A large paste into the many-beams box, then 50 values typed into H8, each
# timed from its input event to the next frame.
PASTE_AND_TYPE = """
    const done = arguments[arguments.length - 1];
    const box = document.getElementById('batch-input');
    const data = new DataTransfer();
    data.setData('text/plain', arguments[0]);
    box.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    const field = document.getElementById('H8');
    const times = [];
    const step = (r) => {
      if (r === 50) { times.sort((a, b) => a - b); done({times, box: box.value.length}); return; }
      field.value = r % 2 ? '5' : '5.5';
      const start = performance.now();
      field.dispatchEvent(new Event('input'));
      requestAnimationFrame(() => { times.push(performance.now() - start); setTimeout(() => step(r + 1), 10); });
    };
    step(0);"""


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    site = Path(sys.argv[1])
    timer = sys.argv[2] if len(sys.argv) > 2 else None
    loads = int(os.environ.get("LOADS", "15"))

    files = {path.name: path.read_bytes() for path in sorted(site.iterdir()) if path.is_file()}
    packed = {name: len(gzip.compress(data, compresslevel=9, mtime=0)) for name, data in files.items()}
    print("== the site: its bytes, and gzip -9 as make serve sends them")
    for name, data in files.items():
        print(f"{name:14} {len(data):7d} bytes, {packed[name]:7d} compressed")
    total = sum(len(data) for data in files.values())
    print(f"{'total':14} {total:7d} bytes ({total / 1024:.1f} KiB), {sum(packed.values())} compressed "
          f"({sum(packed.values()) / 1024:.1f} KiB)")

    # Served as `make serve` serves it: compressed.
    server = subprocess.Popen(["/usr/bin/python3", "-u", str(Path(__file__).parent / "serve_site.py"), str(site), "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    profile = tempfile.mkdtemp(prefix="beamvib-bench-profile-")
    driver = None
    try:
        port = int(server.stdout.readline().split(" port ")[1].split()[0])
        url = f"http://127.0.0.1:{port}/"
        options = webdriver.ChromeOptions()
        options.binary_location = os.environ.get("BEAMVIB_CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     f"--user-data-dir={profile}", "--window-size=1200,1000"):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        driver_path = os.environ.get("BEAMVIB_CHROMEDRIVER") or shutil.which("chromedriver") or "/usr/bin/chromedriver"
        driver = webdriver.Chrome(service=Service(driver_path), options=options)
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        print(f"\n== {loads} loads of {url} (cache off), chromium {driver.capabilities.get('browserVersion')}")

        first_results, transfers = [], []
        for _ in range(loads):
            driver.get(url)
            first = None
            while first is None:
                first = driver.execute_script("return document.body.dataset.firstResultMs || null")
            first_results.append(float(first))
            transfers.append(driver.execute_script("""
                const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
                return entries.map(e => [e.name, e.transferSize, e.decodedBodySize]);"""))
        transferred = [sum(t for _, t, _ in load) for load in transfers]
        print("transferred per load (headers included): "
              f"{statistics.median(transferred):.0f} bytes, in {len(transfers[-1])} requests:")
        for name, size, body in transfers[-1]:
            print(f"  {name}: {size} bytes ({body} of content)")
        print(f"first result drawn, ms after the start of the load: median {statistics.median(first_results):.1f}, "
              f"min {min(first_results):.1f}, max {max(first_results):.1f}")

        driver.set_script_timeout(300)
        timing = driver.execute_script(f"""
            const x = window.beamvib.x;
            const time = (call, perRound) => {{
              const rounds = [];
              for (let r = 0; r < {ROUNDS}; r++) {{
                const start = performance.now();
                for (let i = 0; i < perRound; i++) call();
                rounds.push((performance.now() - start) * 1000 / perRound);
              }}
              rounds.sort((a, b) => a - b);
              return rounds;
            }};
            const analysis = time(() => x.bv_analyse_only(), {PER_ROUND});
            const whole = time(() => x.bv_analyse(), {PER_ROUND // 20});
            const field = document.getElementById('H8');
            const update = [];
            for (let r = 0; r < 200; r++) {{
              field.value = r % 2 ? '5' : '5.5';
              const start = performance.now();
              field.dispatchEvent(new Event('input'));
              update.push((performance.now() - start) * 1000);
            }}
            update.sort((a, b) => a - b);
            // The design panel's button, from the click to the design shown
            // (the search, its result records and picture, the page's drawing).
            const design = (values) => {{
              for (const [id, value] of Object.entries(values)) document.getElementById(id).value = value;
              const times = [];
              for (let r = 0; r < {DESIGN_RUNS}; r++) {{
                const start = performance.now();
                document.getElementById('design-run').click();
                times.push(performance.now() - start);
              }}
              times.sort((a, b) => a - b);
              return {{times, status: document.getElementById('design-status').textContent}};
            }};
            const example = design({{'design-f1': '12.274'}});
            const band = design({{'design-band-low': '45', 'design-band-high': '60'}});
            // The front of ten points, and the shop's thicknesses, each without the band.
            const front = design({{'design-band-low': '', 'design-band-high': '', 'design-front': '10'}});
            const shop = design({{'design-front': '', 'design-shop': '2, 3, 4, 5, 6, 8, 10, 12, 16'}});
            return {{analysis, whole, update, example, band, front, shop}};""")
        # From a key in a field to the next frame, after 200 000 lines were
        # pasted into the many-beams box.
        pasted = "1000 50 12 12 10.5 10 8.25 8 6 5\n" * 200_000
        paint = driver.execute_async_script(PASTE_AND_TYPE, pasted)
        print(f"\n== one analysis of the example beam, {ROUNDS} rounds of {PER_ROUND}")
        a = timing["analysis"]
        print(f"analyseBeam (in the page): {a[len(a) // 2]:.2f} us per analysis, median (min {a[0]:.2f}, max {a[-1]:.2f})")
        w = timing["whole"]
        print(f"analysis, records and both pictures (bv_analyse, rounds of {PER_ROUND // 20}): {w[len(w) // 2]:.1f} us, median")
        u = timing["update"]
        print(f"a typed value to the page redrawn (input event handled): {u[len(u) // 2]:.0f} us, median of 200")
        for name, what in (("example", "the worked example (f1 >= 12.274 Hz, 2-30 mm)"),
                           ("band", "with no mode in 45-60 Hz"),
                           ("front", "the example with its front of 10 points"),
                           ("shop", "the example of the shop's thicknesses 2, 3, 4, 5, 6, 8, 10, 12, 16 mm")):
            d = timing[name]["times"]
            print(f"the design panel, {what}: {d[len(d) // 2]:.1f} ms median of {DESIGN_RUNS} "
                  f"(min {d[0]:.1f}, max {d[-1]:.1f}): {timing[name]['status']}")
        p = paint["times"]
        print(f"after pasting 200 000 lines ({len(pasted)} bytes; the box keeps {paint['box']} characters): "
              f"a typed value to the next frame {p[len(p) // 2]:.1f} ms median, {p[-1]:.1f} ms worst of 50")
        if timer:
            print(subprocess.run([timer, str(PER_ROUND), str(ROUNDS)], capture_output=True, text=True,
                                 check=True).stdout.strip())
    finally:
        if driver is not None:
            driver.quit()
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
