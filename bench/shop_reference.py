#!/usr/bin/python3
"""beamvib-design --thicknesses against exhaustive enumeration by another
program: every one of the 6^8 = 1 679 616 profiles of a six-value list
analysed by beamvib-batch (--mass --modes=4), its limits checked here, the
best that meets them the reference. Nothing of the design's search is used
for it.

    /usr/bin/python3 bench/shop_reference.py [beams] [seed] [build folder]

Random beams (numpy's generator, seed 31337 or the one given): L 300-3000 mm,
b 10-200 mm. Half of them take a list like bench/shop_bench.cpp's (a
geometric row from a thinnest of 1-5 mm with a ratio of 1.2-1.6, rounded to
0.01 mm); the other half a list that holds thicknesses of the continuous
optimum of the beam's f1 target (H1 and H5 to 0.01 mm, H3 0.1 % above it,
H7 0.1 % below it) and the ends of that row, where the rounding of the
continuous optimum is closest. A target is the f1 (f2, f3, the mass) of a
random profile of the list times 0.6-1.2 (f3 times 0.7-1.2). Each list is
designed for

    f1        the lightest profile with f1 >= target
    monotone  the same, H1 >= H2 >= .. >= H8
    steps     the same, neighbours within a ratio of 1.5
    band      f1 >= 0.8 target and no mode (of the four lowest) in a band 10-40 %
              wide around 0.5-1.5 times the random profile's f2
    f1 f3     f1 >= 0.8 target and f3 >= its target
    mass      the highest f1 of at most the random profile's mass times 0.8-1.2

Equal: the design's mass (f1) is the enumeration's to 1e-12 of it.
"""

import io
import itertools
import os
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def programs(build):
    return os.path.join(build, "batch", "beamvib-batch"), os.path.join(build, "design", "beamvib-design")


def enumerate_profiles(batch, length, width, levels, modes=4):
    """Every profile of the list: the thicknesses, f1 .. f_modes and the mass."""
    index = np.array(list(itertools.product(range(len(levels)), repeat=8)), dtype=np.int8)
    profiles = np.array(levels)[index]
    prefix = f"{length!r} {width!r} "
    text = "\n".join(prefix + " ".join(repr(float(h)) for h in row) for row in profiles) + "\n"
    out = subprocess.run([batch, "--mass", f"--modes={modes}", "-j", "6"], input=text.encode(), capture_output=True,
                         check=False).stdout
    data = np.genfromtxt(io.BytesIO(out), delimiter=",", skip_header=1, usecols=range(11, 12 + modes))
    return profiles, data[:, :modes], data[:, modes]


def lightest(profiles, f, mass, f_min=None, bands=(), monotone=False, ratio=None):
    ok = np.ones(len(mass), bool)
    for k, value in (f_min or {}).items():
        ok &= f[:, k - 1] >= value
    for low, high in bands:
        for k in range(f.shape[1]):
            ok &= ~((f[:, k] >= low) & (f[:, k] <= high))
    if monotone:
        ok &= np.all(np.diff(profiles, axis=1) <= 0, axis=1)
    if ratio:
        ok &= np.all(profiles[:, :-1] <= ratio * profiles[:, 1:], axis=1)
        ok &= np.all(profiles[:, 1:] <= ratio * profiles[:, :-1], axis=1)
    return mass[ok].min() if ok.any() else None


def designed(design, length, width, levels, arguments):
    command = [design, "--csv", "--thicknesses=" + ",".join(repr(float(h)) for h in levels),
               f"--bounds={levels[0]!r}:{levels[-1]!r}"] + arguments + [repr(length), repr(width)]
    began = time.perf_counter()
    out = subprocess.run(command, capture_output=True, text=True, check=False).stdout.strip().split("\n")
    return dict(zip(out[0].split(","), out[1].split(","))), time.perf_counter() - began


def analysed(batch, length, width, profile):
    line = f"{length!r} {width!r} " + " ".join(repr(float(h)) for h in profile) + "\n"
    row = subprocess.run([batch, "--mass"], input=line, capture_output=True, text=True,
                         check=False).stdout.split("\n")[1].split(",")
    return [float(row[i]) for i in (11, 12, 13)], float(row[14])


def main():
    beams = int(sys.argv[1]) if len(sys.argv) > 1 else 40
    rng = np.random.default_rng(int(sys.argv[2]) if len(sys.argv) > 2 else 31337)
    batch, design = programs(sys.argv[3] if len(sys.argv) > 3 else os.path.join(HERE, "..", "build-run"))
    tallies = {}
    notes = []

    def tally(kind, reference, row, seconds, highest, problem):
        t = tallies.setdefault(kind, dict(count=0, equal=0, within=0, infeasible=0, worst=0.0, ms=[]))
        t["count"] += 1
        if reference is None:
            if row["status"] == "infeasible":
                t["infeasible"] += 1
                t["equal"] += 1
                t["within"] += 1
            else:
                notes.append((kind, problem, "the enumeration finds none", row["status"]))
            return
        if row["status"] != "optimal":
            notes.append((kind, problem, row["status"], row["reason"], reference))
            return
        ours = float(row["f1_Hz"] if highest else row["mass_kg"])
        worse = (reference - ours) / reference if highest else (ours - reference) / reference
        t["ms"].append(1000 * seconds)
        t["equal"] += worse <= 1e-12
        t["within"] += worse <= 0.01
        t["worst"] = max(t["worst"], worse)
        if worse > 1e-12:
            notes.append((kind, problem, "worse by", worse, ours, reference))

    for beam in range(beams):
        length, width = rng.uniform(300, 3000), rng.uniform(10, 200)
        thinnest, ratio = rng.uniform(1, 5), rng.uniform(1.2, 1.6)
        levels = sorted(set(round(thinnest * ratio ** v, 2) for v in range(6)))
        profile = np.array([levels[i] for i in rng.integers(0, len(levels), 8)])
        f, mass = analysed(batch, length, width, profile)
        target = f[0] * rng.uniform(0.6, 1.2)
        near = beam % 2 == 1
        if near:
            out = subprocess.run([design, "--csv", f"--f1-min={target!r}", f"--bounds={levels[0]!r}:{levels[-1]!r}",
                                  repr(length), repr(width)], capture_output=True, text=True, check=False).stdout
            h = [float(x) for x in out.split("\n")[1].split(",")[2:10]]
            pick = {round(h[0], 2), round(h[2] * 1.001, 2), round(h[4], 2), round(h[6] * 0.999, 2), levels[0], levels[-1]}
            while len(pick) < 6:
                pick.add(round(rng.uniform(levels[0], levels[-1]), 2))
            levels = sorted(pick)
        if len(levels) != 6:
            continue
        profiles, fs, masses = enumerate_profiles(batch, length, width, levels)
        problem = (length, width, levels)
        centre = f[1] * rng.uniform(0.5, 1.5)
        half = centre * rng.uniform(0.05, 0.2)
        f3 = f[2] * rng.uniform(0.7, 1.2)
        cases = [
            ("f1", dict(f_min={1: target}), [f"--f1-min={target!r}"]),
            ("monotone", dict(f_min={1: target}, monotone=True), [f"--f1-min={target!r}", "--monotone"]),
            ("steps", dict(f_min={1: target}, ratio=1.5), [f"--f1-min={target!r}", "--step-ratio=1.5"]),
            ("band", dict(f_min={1: 0.8 * target}, bands=[(centre - half, centre + half)]),
             [f"--f1-min={0.8 * target!r}", f"--band={centre - half!r}:{centre + half!r}"]),
            ("f1 f3", dict(f_min={1: 0.8 * target, 3: f3}), [f"--f1-min={0.8 * target!r}", f"--fk-min=3={f3!r}"]),
        ]
        suffix = " near" if near else ""
        for kind, keywords, arguments in cases:
            row, seconds = designed(design, length, width, levels, arguments)
            tally(kind + suffix, lightest(profiles, fs, masses, **keywords), row, seconds, False, problem + (arguments,))
        limit = mass * rng.uniform(0.8, 1.2)
        within = masses <= limit
        row, seconds = designed(design, length, width, levels, ["--max-f1", f"--mass={limit!r}"])
        tally("mass" + suffix, fs[within, 0].max() if within.any() else None, row, seconds, True, problem + (limit,))
        print(f"beam {beam + 1} of {beams}", file=sys.stderr, flush=True)

    print("beamvib-design --thicknesses against every profile of the list, analysed by beamvib-batch "
          "(bench/shop_reference.py)")
    for kind, t in sorted(tallies.items()):
        ms = np.median(t["ms"]) if t["ms"] else 0.0
        print(f"{kind:14s} {t['count']:3d}: equal {t['equal']}, within 1 % {t['within']} (worst {100 * t['worst']:.3g} %), "
              f"infeasible as the enumeration says {t['infeasible']}; ms median {ms:.1f}")
    for note in notes:
        print("  ", note)


if __name__ == "__main__":
    main()
