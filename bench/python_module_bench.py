#!/usr/bin/python3
"""Beams per second of beamvib.analyse, at one thread (without and with the
frequency slopes) and at every core, beside a numpy + scipy.linalg.eigh loop
written the obvious way, beside the vectorised numpy a skilled user writes
(every beam's K and M as stacked arrays, a batched Cholesky factorisation,
numpy.linalg.eigvalsh on the stack) and beside beamvib-batch -j 1, on the same
beams, in interleaved rounds (medians shown); then the peak memory of one
analyse call and of one analyse_frame call on many beams, each in a process
of its own.

    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE PYTHONPATH=build/python \\
        /usr/bin/python3 bench/python_module_bench.py --batch build/batch/beamvib-batch

Options: --beams N (per timing of analyse and the batch, default 200 000),
--eigh-beams N (per timing of the eigh loop, default 20 000), --rounds R
(default 5; 0: the memory runs alone), --memory-beams N (default 10 000 000;
0: no memory run).
"""

import argparse
import os
import platform
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import beamvib

# Steel, as the module analyses it by default.
E = beamvib.materials["steel"].modulus_gpa * 1e9  # Pa
RHO = beamvib.materials["steel"].density_kg_m3  # kg/m^3

# The element tables of an Euler-Bernoulli beam, rotations scaled by the
# element length so that every element's table is the same.
KE = np.array([[12.0, 6.0, -12.0, 6.0], [6.0, 4.0, -6.0, 2.0], [-12.0, -6.0, 12.0, -6.0], [6.0, 2.0, -6.0, 4.0]])
ME = np.array([[156.0, 22.0, 54.0, -13.0], [22.0, 4.0, 13.0, -3.0], [54.0, 13.0, 156.0, -22.0],
               [-13.0, -3.0, -22.0, 4.0]]) / 420.0


def study_beams(count, seed=1):
    """Uniform, stepped and random profiles over the ranges of a design study."""
    rng = np.random.default_rng(seed)
    length = rng.uniform(200.0, 3000.0, count)
    width = rng.uniform(10.0, 120.0, count)
    base = rng.uniform(2.0, 30.0, count)
    kind = rng.integers(0, 3, count)
    steps = np.sort(rng.uniform(0.3, 1.0, (count, 8)), axis=1)[:, ::-1]
    random = rng.uniform(0.3, 1.0, (count, 8))
    factor = np.where((kind == 0)[:, None], 1.0, np.where((kind == 1)[:, None], steps, random))
    return length, width, base[:, None] * factor


def write_lines(path, length, width, thickness):
    """One beam per line, each value in its shortest round-trip form."""
    with open(path, "w") as out:
        for i in range(len(length)):
            out.write(" ".join(repr(float(v)) for v in (length[i], width[i], *thickness[i])))
            out.write("\n")


def eigh_loop(length, width, thickness, modes=3):
    """The cantilever as a script would write it: eight Euler-Bernoulli
    elements, K and M assembled in numpy, the clamped node's two degrees of
    freedom dropped, scipy.linalg.eigh(K, M) per beam."""
    from scipy.linalg import eigh

    frequency = np.empty((len(length), modes))
    for i in range(len(length)):
        le = length[i] / 1000.0 / 8
        b = width[i] / 1000.0
        # Scaling rotations by le makes every element's table the same.
        scale = np.array([1.0, le, 1.0, le])
        k_el = KE / le**3 * np.outer(scale, scale)
        m_el = ME * le * np.outer(scale, scale)
        K = np.zeros((18, 18))
        M = np.zeros((18, 18))
        for e in range(8):
            h = thickness[i, e] / 1000.0
            dofs = slice(2 * e, 2 * e + 4)
            K[dofs, dofs] += E * b * h**3 / 12.0 * k_el
            M[dofs, dofs] += RHO * b * h * m_el
        w, _ = eigh(K[2:, 2:], M[2:, 2:])
        frequency[i] = np.sqrt(w[:modes]) / (2.0 * np.pi)
    return frequency


def vectorised_numpy(length, width, thickness, modes=3):
    """The same beams all at once, as a skilled numpy user writes it: K and M
    of every beam as (N, 18, 18) stacks built element by element, the clamped
    node dropped, M = C C' by a batched Cholesky factorisation, the symmetric
    C^-1 K C^-T, and numpy.linalg.eigvalsh on the whole stack."""
    le = length / 1000.0 / 8
    b = width / 1000.0
    h = thickness / 1000.0
    ones = np.ones_like(le)
    scale = np.stack([ones, le, ones, le], axis=1)
    outer = scale[:, :, None] * scale[:, None, :]
    k_el = KE[None] / (le**3)[:, None, None] * outer
    m_el = ME[None] * le[:, None, None] * outer
    K = np.zeros((len(le), 18, 18))
    M = np.zeros((len(le), 18, 18))
    for e in range(8):
        dofs = slice(2 * e, 2 * e + 4)
        K[:, dofs, dofs] += (E * b * h[:, e]**3 / 12.0)[:, None, None] * k_el
        M[:, dofs, dofs] += (RHO * b * h[:, e])[:, None, None] * m_el
    C = np.linalg.cholesky(M[:, 2:, 2:])
    inverse = np.linalg.inv(C)
    w = np.linalg.eigvalsh(inverse @ K[:, 2:, 2:] @ inverse.transpose(0, 2, 1))
    return np.sqrt(w[:, :modes]) / (2.0 * np.pi)


def rate(beams, seconds):
    return beams / seconds


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def machine():
    model = "?"
    try:
        lscpu = subprocess.run(["lscpu"], stdout=subprocess.PIPE, text=True, check=False).stdout
        for line in lscpu.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores, Python {platform.python_version()}, numpy {np.__version__}"


def blas_kernel():
    """Which BLAS/LAPACK scipy calls, and which kernel it chose."""
    lines = []
    try:
        from threadpoolctl import threadpool_info
        for pool in threadpool_info():
            lines.append(f"{pool.get('internal_api')} {pool.get('version')} {pool.get('architecture', '')} "
                         f"threads={pool.get('num_threads')} {pool.get('filepath')}")
    except ImportError:
        lines.append("threadpoolctl not installed")
    for name in ("libblas.so.3-x86_64-linux-gnu", "liblapack.so.3-x86_64-linux-gnu"):
        link = f"/etc/alternatives/{name}"
        if os.path.exists(link):
            lines.append(f"{name} -> {os.path.realpath(link)}")
    return lines


def memory_run(count):
    """Peak resident memory of one analyse call on `count` beams, in a process
    of its own: the inputs are made in place, so the high-water mark before
    the call is what they and the interpreter hold."""
    code = f"""
import resource, time, numpy as np, beamvib
n = {count}
rng = np.random.default_rng(2)
length = np.empty(n); rng.random(out=length); length *= 2800.0; length += 200.0
width = np.empty(n); rng.random(out=width); width *= 110.0; width += 10.0
thickness = np.empty((n, 8)); rng.random(out=thickness); thickness *= 28.0; thickness += 2.0
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
result = beamvib.analyse(length, width, thickness)
seconds = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
outputs = sum(getattr(result, name).nbytes for name in ("frequency_hz", "status", "mass_kg", "bending_model_off"))
# The result's own copy of each input it echoes: the memory under the read-only view.
echoes = sum((view.base if view.base is not None else view).nbytes
             for view in (getattr(result, row.keyword) for row in beamvib._analysis.INPUTS if not row.segment or row.segment == 1)
             if view is not None)
print(before, after, outputs, echoes, seconds, sorted(set(result.status)))
"""
    done = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True, check=True)
    before, after, outputs, echoes, seconds, words = done.stdout.split(" ", 5)
    return int(before), int(after), int(outputs), int(echoes), float(seconds), words.strip()


def frame_memory_run(count):
    """Peak resident memory of one analyse_frame call on `count` beams, in a
    process of its own: the frame is made in place (one float64 block), so
    the high-water mark before the call is what it and the interpreter hold."""
    code = f"""
import resource, time, numpy as np, pandas as pd, beamvib
n = {count}
names = [row.column for row in beamvib._analysis.INPUTS if row.required]  # L_mm, b_mm, H1_mm .. H8_mm
frame = pd.DataFrame(np.empty((10, n)).T, columns=names, copy=False)  # each column contiguous
block = frame.values
rng = np.random.default_rng(2)
for j, (low, span) in enumerate([(200.0, 2800.0), (10.0, 110.0)] + [(2.0, 28.0)] * 8):
    column = block[:, j]
    rng.random(out=column)
    column *= span
    column += low
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
result = beamvib.analyse_frame(frame)
seconds = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
inputs = frame.memory_usage(index=False, deep=False).sum()
outputs = result.memory_usage(index=False, deep=False).sum()
print(before, after, inputs, outputs, seconds)
"""
    done = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True, check=True)
    before, after, inputs, outputs, seconds = done.stdout.split()
    return int(before), int(after), int(inputs), int(outputs), float(seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--batch", default="build/batch/beamvib-batch")
    parser.add_argument("--beams", type=int, default=200_000)
    parser.add_argument("--eigh-beams", type=int, default=20_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--memory-beams", type=int, default=10_000_000)
    args = parser.parse_args()

    print("machine:", machine())
    print("OPENBLAS_CORETYPE:", os.environ.get("OPENBLAS_CORETYPE", "(unset)"),
          " OPENBLAS_L2_SIZE:", os.environ.get("OPENBLAS_L2_SIZE", "(unset)"))
    for line in blas_kernel():
        print("blas:", line)

    length, width, thickness = study_beams(args.beams)
    few = slice(0, args.eigh_beams)
    # Every beam analysable: the rates are of whole analyses.
    check = beamvib.analyse(length, width, thickness)
    assert set(check.status) == {"ok"}, set(check.status)
    reference = eigh_loop(length[:200], width[:200], thickness[:200])
    agreement = np.max(np.abs(reference / check.frequency_hz[:200] - 1.0))
    print(f"eigh loop against analyse, largest relative difference of f1..f3 over 200 beams: {agreement:.1e}")
    stacked = vectorised_numpy(length[:200], width[:200], thickness[:200])
    agreement = np.max(np.abs(stacked / check.frequency_hz[:200] - 1.0))
    print(f"vectorised numpy against analyse, largest relative difference of f1..f3 over 200 beams: {agreement:.1e}")

    try:
        from threadpoolctl import threadpool_limits
        one_blas_thread = threadpool_limits(1)
    except ImportError:
        one_blas_thread = None

    if args.rounds == 0:
        memory(args.memory_beams)
        return
    with tempfile.TemporaryDirectory() as folder:
        lines = os.path.join(folder, "beams.txt")
        write_lines(lines, length, width, thickness)
        rates = {"analyse, threads=1": [], f"analyse, threads=0 ({len(os.sched_getaffinity(0))})": [],
                 "beamvib-batch -j 1": [], "numpy + scipy eigh loop": [],
                 "analyse, threads=1, sensitivities=True": [], "vectorised numpy (stacked eigvalsh)": []}
        names = list(rates)
        for r in range(args.rounds):
            rates[names[0]].append(rate(args.beams, timed(lambda: beamvib.analyse(length, width, thickness,
                                                                                   threads=1))))
            rates[names[1]].append(rate(args.beams, timed(lambda: beamvib.analyse(length, width, thickness,
                                                                                   threads=0))))
            with open(lines, "rb") as beams, open(os.devnull, "wb") as sink:
                seconds = timed(lambda: subprocess.run([args.batch, "-j", "1"], stdin=beams, stdout=sink,
                                                       check=True))
            rates[names[2]].append(rate(args.beams, seconds))
            rates[names[3]].append(rate(args.eigh_beams, timed(lambda: eigh_loop(length[few], width[few],
                                                                                  thickness[few]))))
            rates[names[4]].append(rate(args.beams, timed(lambda: beamvib.analyse(length, width, thickness,
                                                                                   threads=1, sensitivities=True))))
            rates[names[5]].append(rate(args.eigh_beams, timed(lambda: vectorised_numpy(length[few], width[few],
                                                                                         thickness[few]))))
            print(f"round {r + 1}: " + ", ".join(f"{n} {rates[n][-1]:,.0f}" for n in names), flush=True)
    del one_blas_thread

    median = {n: statistics.median(v) for n, v in rates.items()}
    print()
    print("| contender | beams/s (median) |")
    print("|---|---:|")
    for n in names:
        digits = f"{median[n]:,.0f}".replace(",", " ")
        print(f"| {n} | {digits} |")
    print()
    print(f"analyse threads=1 / eigh loop:      {median[names[0]] / median[names[3]]:.2f} (goal >= 4)")
    print(f"analyse threads=1 / batch -j 1:     {median[names[0]] / median[names[2]]:.2f} (goal >= 0.85)")
    print(f"analyse threads=0 / threads=1:      {median[names[1]] / median[names[0]]:.2f} (goal >= 8)")
    print(f"analyse threads=1 / vectorised numpy: {median[names[0]] / median[names[5]]:.2f}")
    print(f"cost of sensitivities at one thread: {median[names[0]] / median[names[4]]:.2f} x (goal <= 1.3)")

    memory(args.memory_beams)


def memory(beams):
    """The two memory runs, each in a process of its own."""
    if beams:
        before, after, outputs, echoes, seconds, words = memory_run(beams)
        grown = (after - before) * 1024
        print()
        print(f"memory, {beams:,} beams, threads=0: {seconds:.1f} s "
              f"({beams / seconds:,.0f} beams/s), statuses {words}")
        print(f"  ru_maxrss before the call {before:,} KiB, after {after:,} KiB: grew {grown / 2**20:,.1f} MiB")
        print(f"  output arrays {outputs / 2**20:,.1f} MiB, the result's copy of its inputs {echoes / 2**20:,.1f} MiB; "
              f"growth beyond both {(grown - outputs - echoes) / 2**20:,.1f} MiB (goal <= 64 MB)")
        before, after, inputs, outputs, seconds = frame_memory_run(beams)
        grown = (after - before) * 1024
        print(f"analyse_frame memory, {beams:,} beams, threads=0: {seconds:.1f} s "
              f"({beams / seconds:,.0f} beams/s)")
        print(f"  ru_maxrss before the call {before:,} KiB (input frame {inputs / 2**20:,.1f} MiB), "
              f"after {after:,} KiB: grew {grown / 2**20:,.1f} MiB")
        print(f"  result frame {outputs / 2**20:,.1f} MiB; growth beyond it {(grown - outputs) / 2**20:,.1f} MiB "
              f"(goal <= 64 MB)")


if __name__ == "__main__":
    main()
