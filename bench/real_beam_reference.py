#!/usr/bin/python3
"""beamvib-batch and beamvib-design on real beams against references written
apart, none of which uses an element of beamvib's:

  tip mass     the roots of the frequency equation of a uniform clamped-free
               beam with a tip mass mu times its own (Blevins, "Formulas for
               Natural Frequency and Mode Shape", table 8-8),
                 1 + cos x cosh x + mu x (cos x sinh x - sin x cosh x) = 0,
               and Rayleigh's f1 = sqrt(3 E I / L^3 / (m_tip + 0.2235 m_beam)) / 2 pi;
  Timoshenko   a refined mesh of another element: deflection and rotation
               both linear, the shear strain at the element's middle (one-
               point integration, so it does not lock), consistent
               translational and rotary mass; 200 and 400 elements a segment,
               extrapolated by Richardson's rule for its error of order le^2;
               scipy.sparse.linalg.eigsh, shifted and inverted about 0;
  tip load     the unit-load integral of M m / (E I) (+ V v / (kappa G A) with
               shear) over the segments in closed form, and 6 P (L - x) / (b H^2)
               at each segment's clamped end;
  design       scipy's SLSQP on those closed forms, for a load whose limits
               bind and a frequency limit that does not.

Steel (206 GPa, 7900 kg/m^3, nu 0.3), shear coefficient 5/6.

    /usr/bin/python3 bench/real_beam_reference.py [build folder (default build-run)]
"""

import csv
import io
import math
import os
import subprocess
import sys

import numpy as np
from scipy.optimize import brentq, minimize
from scipy.sparse import csc_matrix
from scipy.sparse.linalg import eigsh

E = 206e9
RHO = 7900.0
NU = 0.3
KAPPA = 5.0 / 6.0
HEADER = "L_mm,b_mm," + ",".join(f"H{j}_mm" for j in range(1, 9))


def run(program, args, text=""):
    done = subprocess.run([program] + args, input=text, capture_output=True, text=True, check=False)
    return list(csv.DictReader(io.StringIO(done.stdout)))


def batch(build, rows, args, extra=""):
    header = HEADER + ("," + extra if extra else "")
    text = header + "\n" + "".join(",".join(repr(float(v)) for v in row) + "\n" for row in rows)
    return run(os.path.join(build, "batch", "beamvib-batch"), args, text)


def frequencies(row, modes=3):
    return [float(row[f"f{k}_Hz"]) for k in range(1, modes + 1)]


def tip_mass_roots(mu, count=3):
    f = lambda x: 1 + math.cos(x) * math.cosh(x) + mu * x * (math.cos(x) * math.sinh(x) - math.sin(x) * math.cosh(x))
    roots, x = [], 1e-3
    while len(roots) < count:
        if f(x) * f(x + 1e-3) < 0:
            roots.append(brentq(f, x, x + 1e-3, xtol=1e-15))
        x += 1e-3
    return roots


def timoshenko_mesh(length, width, thickness, tip_mass, per_segment, modes=3):
    """Frequencies (Hz) of the linear shear-deformable element, per_segment a segment."""
    g = E / (2 * (1 + NU))
    le = length / 8 / per_segment
    count = 8 * per_segment
    n = 2 * (count + 1)
    strain = np.array([-1 / le, -0.5, 1 / le, -0.5])  # w1, psi1, w2, psi2 -> w' - psi at the middle
    bend = np.array([0, -1 / le, 0, 1 / le])            # -> psi'
    pair = np.array([[2, 1], [1, 2]]) * le / 6
    rows, columns, stiffness, mass = [], [], [], []
    for e in range(count):
        h = thickness[e // per_segment]
        area, inertia = width * h, width * h ** 3 / 12
        ke = E * inertia * le * np.outer(bend, bend) + KAPPA * g * area * le * np.outer(strain, strain)
        me = np.zeros((4, 4))
        me[0::2, 0::2] = RHO * area * pair
        me[1::2, 1::2] = RHO * inertia * pair
        at = np.arange(2 * e, 2 * e + 4)
        rows += list(np.repeat(at, 4))
        columns += list(np.tile(at, 4))
        stiffness += list(ke.ravel())
        mass += list(me.ravel())
    rows += [n - 2]
    columns += [n - 2]
    stiffness += [0.0]
    mass += [tip_mass]
    k = csc_matrix((stiffness, (rows, columns)), shape=(n, n))[2:, 2:]
    m = csc_matrix((mass, (rows, columns)), shape=(n, n))[2:, 2:]
    # Shift and invert about 0: the lowest modes to the last digits, where a
    # dense solver loses them to the shear stiffness of the short elements.
    values = eigsh(k, k=modes, M=m, sigma=0, which="LM", return_eigenvectors=False, tol=1e-14)
    return np.sqrt(np.sort(values)) / (2 * math.pi)


def timoshenko_reference(length, width, thickness, tip_mass=0.0):
    coarse = timoshenko_mesh(length, width, thickness, tip_mass, 200)
    fine = timoshenko_mesh(length, width, thickness, tip_mass, 400)
    return fine + (fine - coarse) / 3


def unit_load(length, width, thickness, load, shear):
    g = E / (2 * (1 + NU))
    segment = length / 8
    total = 0.0
    for j, h in enumerate(thickness):
        near = length - j * segment
        far = near - segment
        total += load * (near ** 3 - far ** 3) / (3 * E * width * h ** 3 / 12)
        if shear:
            total += load * segment / (KAPPA * g * width * h)
    return total


def stresses(length, width, thickness, load):
    return [6 * load * (length - j * length / 8) / (width * h * h) for j, h in enumerate(thickness)]


def percent(values):
    return " / ".join(f"{100 * v:+.3f} %" for v in values)


def tip_mass_section(build):
    print("Tip mass, 1000 x 50 x 10 mm uniform, against the frequency equation (f1 / f2 / f3) and Rayleigh's f1:")
    length, width, h = 1.0, 0.05, 0.01
    ei = E * width * h ** 3 / 12
    beam_mass = RHO * width * h * length
    for mu in (0.01, 0.1, 0.18, 0.5, 1, 5, 50):
        row = batch(build, [[1000, 50] + [10] * 8], [f"--tip-mass={mu * beam_mass!r}"])[0]
        exact = [x * x / (2 * math.pi) * math.sqrt(ei / (beam_mass / length) / length ** 4) for x in tip_mass_roots(mu)]
        rayleigh = math.sqrt(3 * ei / length ** 3 / ((mu + 0.2235) * beam_mass)) / (2 * math.pi)
        errors = " / ".join(f"{f / x - 1:+.1e}" for f, x in zip(frequencies(row), exact))
        print(f"  m_tip = {mu:5g} m_beam: {errors}; Rayleigh {100 * (rayleigh / exact[0] - 1):+.2f} % of the exact f1")


def timoshenko_section(build):
    print("Timoshenko theory against the refined mesh (f1 / f2 / f3):")
    cases = [(f"uniform 1000 x 40, L/H = {r:g}", 1000, 40, [1000 / r] * 8, 0.0) for r in (2, 3, 4, 5, 10, 20, 100)]
    cases += [("200 x 30, 40 .. 12 mm", 200, 30, [40, 36, 32, 28, 24, 20, 16, 12], 0.0),
              ("300 x 20, 10/30/10 mm", 300, 20, [10, 10, 30, 30, 30, 30, 10, 10], 0.0),
              ("1000 x 50 example", 1000, 50, [12, 12, 10.5, 10, 8.25, 8, 6, 5], 0.0),
              ("200 x 30 x 20, 0.5 kg at the tip", 200, 30, [20] * 8, 0.5),
              ("300 x 20, 10/30/10 mm, 2 kg at the tip", 300, 20, [10, 10, 30, 30, 30, 30, 10, 10], 2.0)]
    for name, length, width, thickness, tip in cases:
        args = ["--theory=timoshenko"] + ([f"--tip-mass={tip!r}"] if tip else [])
        row = batch(build, [[length, width] + thickness], args)[0]
        exact = timoshenko_reference(length / 1e3, width / 1e3, [h / 1e3 for h in thickness], tip)
        print(f"  {name}: {percent([f / x - 1 for f, x in zip(frequencies(row), exact)])}")


def load_section(build):
    print("Tip load against the unit-load integral and the stress formula (largest relative difference):")
    cases = [(1000, 50, [10] * 8, 100.0), (1000, 50, [12, 12, 10.5, 10, 8.25, 8, 6, 5], 37.5),
             (200, 30, [40, 36, 32, 28, 24, 20, 16, 12], 5000.0), (300, 20, [10, 10, 30, 30, 30, 30, 10, 10], 1e3),
             (1000, 50, [20, 18, 16, 14, 12, 10, 8, 2], 10.0)]
    for theory in ("euler-bernoulli", "timoshenko"):
        rows = batch(build, [[l, b] + h + [p] for l, b, h, p in cases], [f"--theory={theory}"], "tip_load_N")
        deflection = stress = 0.0
        segments = True
        for (l, b, h, p), row in zip(cases, rows):
            si = [x / 1e3 for x in h]
            expected = unit_load(l / 1e3, b / 1e3, si, p, theory == "timoshenko") * 1e3
            sigma = stresses(l / 1e3, b / 1e3, si, p)
            deflection = max(deflection, abs(float(row["tip_deflection_mm"]) / expected - 1))
            stress = max(stress, abs(float(row["max_stress_MPa"]) / (max(sigma) / 1e6) - 1))
            segments = segments and int(row["max_stress_segment"]) == 1 + sigma.index(max(sigma))
        print(f"  {theory}: deflection {deflection:.1e}, stress {stress:.1e}, segment {'right' if segments else 'WRONG'}")


def design_section(build):
    print("Design, 1000 x 50 mm, f1 >= 10 Hz, 2-30 mm, 100 N, deflection <= 10 mm, stress <= 50 MPa:")
    length, width, load = 1.0, 0.05, 100.0
    for theory in ("euler-bernoulli", "timoshenko"):
        program = os.path.join(build, "design", "beamvib-design")
        row = run(program, [f"--theory={theory}", "--f1-min=10", "--bounds=2:30", "--tip-load=100",
                            "--deflection-max=10", "--stress-max=50", "1000", "50"])[0]
        shear = theory == "timoshenko"
        limits = [{"type": "ineq", "fun": lambda x: 10 - unit_load(length, width, x / 1e3, load, shear) * 1e3}]
        limits += [{"type": "ineq", "fun": lambda x, j=j: 50 - stresses(length, width, x / 1e3, load)[j] / 1e6}
                   for j in range(8)]
        best = minimize(lambda x: RHO * width * length / 8 * np.sum(x) / 1e3, np.full(8, 20.0), method="SLSQP",
                        bounds=[(2, 30)] * 8, constraints=limits, options={"ftol": 1e-15, "maxiter": 1000})
        mass = float(row["mass_kg"])
        print(f"  {theory}: {mass:.9f} kg, SLSQP {best.fun:.9f} kg ({mass / best.fun - 1:+.1e}); "
              f"active {row['active']}; f1 {float(row['f1_Hz']):.3f} Hz")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-run"
    tip_mass_section(build)
    timoshenko_section(build)
    load_section(build)
    design_section(build)


if __name__ == "__main__":
    main()
