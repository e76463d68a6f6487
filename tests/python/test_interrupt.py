"""Ctrl-C during a long call raises KeyboardInterrupt at once, at one thread
and at several, and leaves nothing behind: no thread, and a module that
analyses and designs on as before. A design is stopped within its search,
not after it."""

import os
import subprocess
import sys

import pytest

CODE = """
import os, signal, threading, time, numpy as np, beamvib
length = np.linspace(300.0, 3000.0, 2_000_000)   # tens of seconds at one thread, seconds at four
baseline = len(os.listdir("/proc/self/task"))
expected = beamvib.analyse(length[:3000], 50, [10.0] * 8, threads=1)
for threads in (1, 4):
    sent = []
    def interrupt():
        time.sleep(1.0)
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)
    sender = threading.Thread(target=interrupt)
    sender.start()
    try:
        beamvib.analyse(length, 50, [10.0] * 8, threads=threads)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print(f"{time.perf_counter() - sent[0]:.3f}", flush=True)
    sender.join()
print(len(os.listdir("/proc/self/task")) - baseline)
again = beamvib.analyse(length[:3000], 50, [10.0] * 8, threads=4)
print(again.frequency_hz.tobytes() == expected.frequency_hz.tobytes() and list(again.status) == list(expected.status))
"""

# Designs that would each run for minutes: one alone, and eight on four
# threads, each thread in the middle of a design when the signal comes.
DESIGN_CODE = """
import os, signal, threading, time, numpy as np, beamvib
endless = dict(f_min={1: 10}, bands=[(20, 25), (45, 60), (100, 120), (200, 230)], bounds=(2, 30), starts=1000,
               max_evaluations=100000)
baseline = len(os.listdir("/proc/self/task"))
expected = beamvib.design(1000, 50, f_min={1: 12.274}, bounds=(2, 30))
for threads, count in ((1, 1), (4, 8)):
    sent = []
    def interrupt():
        time.sleep(1.0)
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)
    sender = threading.Thread(target=interrupt)
    sender.start()
    try:
        beamvib.design(np.full(count, 1000.0), 50, threads=threads, **endless)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print(f"{time.perf_counter() - sent[0]:.3f}", flush=True)
    sender.join()
print(len(os.listdir("/proc/self/task")) - baseline)
again = beamvib.design([1000] * 4, 50, f_min={1: 12.274}, bounds=(2, 30), threads=4)
print(all(again.thickness_mm[i].tobytes() == expected.thickness_mm[0].tobytes() for i in range(4)))
"""


# How soon the call stops is measured in BENCHMARKS.md (milliseconds), not
# asserted here: a loaded machine may hold any thread back. The call is one
# that lasts many times longer than the second before the signal, so that
# "finished" means the signal was not heard.
@pytest.mark.parametrize("code", [CODE, DESIGN_CODE], ids=["analyse", "design"])
def test_ctrl_c_stops_a_long_call(code):
    done = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=120, env={**os.environ, "OPENBLAS_NUM_THREADS": "1"}, check=False)
    assert done.returncode == 0, done.stderr
    one, four, threads_left, same = done.stdout.split()
    assert one != "finished", one
    assert four != "finished", four
    assert threads_left == "0"
    assert same == "True"
