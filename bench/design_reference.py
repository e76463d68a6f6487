#!/usr/bin/python3
"""beamvib.design against a reference written apart: the stepped cantilever
modelled here from the published Euler-Bernoulli element (cubic Hermite
deflection, consistent mass; e.g. Przemieniecki, "Theory of Matrix Structural
Analysis", 1968, chapter 11), its frequencies by scipy.linalg.eigh, their
slopes by the eigenvalue derivative phi' (dK - lambda dM) phi, and the design
by scipy's SLSQP from many starts. Nothing of beamvib is called for the
reference.

    PYTHONPATH=build/python /usr/bin/python3 bench/design_reference.py [problems] [band problems] [starts]
        [processes] [kinds: f1,f1 2-30,f1 f3,monotone,mass,band,f3,f4,f1 max,f1 eq,steps] [seed]

Random problems (numpy's generator, seed 20270104 or the one given): L 300-3000 mm, b 10-200
mm, every thickness between a lower bound of 0.5-5 mm and an upper bound of
3 to 15 times it (at most 60 mm); the target from a random profile within the
bounds (its f1 or its mass times 0.6-1.2). Each problem is designed by
beamvib.design twice, with the default starts: from the middle of the bounds
and from a start drawn uniformly within them (start_mm). Kinds:

    f1        the lightest profile with f1 >= target
    f1 2-30   the same within the example's bounds, 2-30 mm
    f1 f3     f1 >= target and f3 >= a target from the profile's f3 (0.7-1.2)
    monotone  the same, H1 >= H2 >= .. >= H8
    mass      the highest f1 with at most a mass
    band      f1 >= target and no mode in a band 10-40 % wide around 0.5-1.5
              times the random profile's f2 (the reference: each gap m, f_m
              <= low and f_m+1 >= high, as a problem of its own)
    f3, f4    f3 (f4) >= its f3 (f4) times 0.8-1.3, alone
    f1 max    the lightest profile with f1 <= its f1 times 0.5-1.0 (a heavy tip)
    f1 eq     the lightest profile with f1 = its f1 times 0.5-1.2
    steps     f1 >= target with neighbouring segments within a ratio of 1.1-2

A design is within the reference when its objective is no worse than the
reference's by 1e-4 (1e-3 with a band) of it; a reference design that beamvib
calls infeasible or not-converged counts against beamvib.
"""

import math
import sys
import time

import numpy as np
from scipy.linalg import eigh
from scipy.optimize import minimize

E = 2.06e11  # Pa
RHO = 7900.0  # kg/m^3
ELEMENTS = 8

# The element matrices of a uniform Euler-Bernoulli element of length l, in
# the degrees of freedom (w1, theta1, w2, theta2).
def element_stiffness(l):
    return np.array([[12, 6 * l, -12, 6 * l],
                     [6 * l, 4 * l * l, -6 * l, 2 * l * l],
                     [-12, -6 * l, 12, -6 * l],
                     [6 * l, 2 * l * l, -6 * l, 4 * l * l]]) / l ** 3


def element_mass(l):
    return np.array([[156, 22 * l, 54, -13 * l],
                     [22 * l, 4 * l * l, 13 * l, -3 * l * l],
                     [54, 13 * l, 156, -22 * l],
                     [-13 * l, -3 * l * l, -22 * l, 4 * l * l]]) * l / 420.0


class Beam:
    """The clamped cantilever of length L and width b (mm): its frequencies
    and their slopes by the thicknesses (mm)."""

    def __init__(self, length_mm, width_mm):
        self.l = length_mm / 1000.0 / ELEMENTS
        self.b = width_mm / 1000.0
        self.ke = element_stiffness(self.l)
        self.me = element_mass(self.l)

    def matrices(self, h):
        """The reduced matrices (clamp dropped) and each element's parts of them."""
        n = 2 * (ELEMENTS + 1)
        k = np.zeros((n, n))
        m = np.zeros((n, n))
        for j in range(ELEMENTS):
            hj = h[j] / 1000.0
            ei = E * self.b * hj ** 3 / 12.0
            ra = RHO * self.b * hj
            k[2 * j:2 * j + 4, 2 * j:2 * j + 4] += ei * self.ke
            m[2 * j:2 * j + 4, 2 * j:2 * j + 4] += ra * self.me
        return k[2:, 2:], m[2:, 2:]

    def frequencies(self, h, modes, slopes=False):
        """The lowest `modes` frequencies (Hz) and, with slopes, df/dH (Hz/mm)."""
        k, m = self.matrices(h)
        values, vectors = eigh(k, m, subset_by_index=[0, modes - 1])
        f = np.sqrt(np.maximum(values, 0.0)) / (2 * math.pi)
        if not slopes:
            return f, None
        d = np.zeros((modes, ELEMENTS))
        full = np.zeros((2 * (ELEMENTS + 1), modes))
        full[2:, :] = vectors  # mass-normalised by eigh
        for j in range(ELEMENTS):
            hj = h[j] / 1000.0
            ei = E * self.b * hj ** 3 / 12.0
            ra = RHO * self.b * hj
            phi = full[2 * j:2 * j + 4, :]
            # dK_j/dh = 3 K_j / h, dM_j/dh = M_j / h; per mm: / 1000.
            a = np.einsum("im,ij,jm->m", phi, 3.0 * ei * self.ke, phi)
            c = np.einsum("im,ij,jm->m", phi, ra * self.me, phi)
            dlam = (a - values * c) / hj / 1000.0
            d[:, j] = dlam / (8 * math.pi ** 2 * np.maximum(f, 1e-300))
        return f, d

    def mass(self, h):
        return RHO * self.b * self.l * np.sum(np.asarray(h) / 1000.0)

    def mass_per_mm(self):
        """d mass / d H_j, kg per mm of one segment."""
        return RHO * self.b * self.l / 1000.0


def slsqp(beam, lower, upper, start, objective, limits, monotone, ratio=None):
    """One SLSQP run in the unit box of the bounds. objective: 'mass' or
    ('f1', max) ; limits: [(mode or 'mass', '>=', '<=' or '==', value)];
    ratio: neighbouring segments within it. Returns (objective value, h) or
    None when it did not end at a point that meets the limits."""
    width = upper - lower
    modes = max([1] + [m for m, _, _ in limits if m != "mass"])
    cache = {}

    def h_of(x):
        return lower + np.clip(x, 0.0, 1.0) * width

    def analysis(x):
        key = x.tobytes()
        if key not in cache:
            cache.clear()
            cache[key] = beam.frequencies(h_of(x), modes, slopes=True)
        return cache[key]

    if objective == "mass":
        scale = beam.mass(upper) - beam.mass(lower)
        fun = lambda x: beam.mass(h_of(x)) / scale
        jac = lambda x: beam.mass_per_mm() * width / scale
    else:
        f0 = beam.frequencies(h_of(start), 1)[0][0]
        fun = lambda x: -analysis(x)[0][0] / f0
        jac = lambda x: -analysis(x)[1][0] * width / f0

    constraints = []
    for mode, sense, value in limits:
        sign = -1.0 if sense == "<=" else 1.0
        kind = "eq" if sense == "==" else "ineq"
        if mode == "mass":
            constraints.append({"type": kind,
                                "fun": lambda x, s=sign, v=value: s * (beam.mass(h_of(x)) - v) / v,
                                "jac": lambda x, s=sign, v=value: s * beam.mass_per_mm() * width / v})
        else:
            constraints.append({"type": kind,
                                "fun": lambda x, k=mode - 1, s=sign, v=value: s * (analysis(x)[0][k] - v) / v,
                                "jac": lambda x, k=mode - 1, s=sign, v=value: s * analysis(x)[1][k] * width / v})
    if monotone:
        for j in range(ELEMENTS - 1):
            def pair(x, j=j):
                h = h_of(x)
                return (h[j] - h[j + 1]) / width.max()

            def pair_jac(x, j=j):
                g = np.zeros(len(x))
                g[j] = width[j] / width.max()
                g[j + 1] = -width[j + 1] / width.max()
                return g
            constraints.append({"type": "ineq", "fun": pair, "jac": pair_jac})
    if ratio:
        # ratio h[b] - h[a] >= 0 for each neighbour a of b, both ways.
        for j in range(ELEMENTS - 1):
            for a, b in ((j, j + 1), (j + 1, j)):
                def step(x, a=a, b=b):
                    h = h_of(x)
                    return (ratio * h[b] - h[a]) / width.max()

                def step_jac(x, a=a, b=b):
                    g = np.zeros(len(x))
                    g[b] = ratio * width[b] / width.max()
                    g[a] = -width[a] / width.max()
                    return g
                constraints.append({"type": "ineq", "fun": step, "jac": step_jac})
    x0 = (np.clip(start, lower, upper) - lower) / width
    with np.errstate(all="ignore"):
        result = minimize(fun, x0, jac=jac, method="SLSQP", bounds=[(0.0, 1.0)] * ELEMENTS,
                          constraints=constraints, options={"maxiter": 500, "ftol": 1e-10})
    h = h_of(result.x)
    f = beam.frequencies(h, modes)[0]
    for mode, sense, value in limits:
        q = beam.mass(h) if mode == "mass" else f[mode - 1]
        met = {">=": q >= value * (1 - 1e-7), "<=": q <= value * (1 + 1e-7), "==": abs(q - value) <= 1e-7 * value}
        if not met[sense]:
            return None
    if monotone and np.any(np.diff(h) > 1e-7 * width.max()):
        return None
    if ratio and (np.any(h[:-1] > ratio * h[1:] * (1 + 1e-7)) or np.any(h[1:] > ratio * h[:-1] * (1 + 1e-7))):
        return None
    return (beam.mass(h) if objective == "mass" else f[0]), h


def within_steps(p, lower, upper, ratio):
    """A profile brought within the step ratio: each thickness into what its
    neighbours allow, from the clamp and back, until it holds."""
    p = p.copy()
    for _ in range(50):
        for j in range(1, ELEMENTS):
            p[j] = min(max(p[j], p[j - 1] / ratio), p[j - 1] * ratio)
        for j in range(ELEMENTS - 2, -1, -1):
            p[j] = min(max(p[j], p[j + 1] / ratio), p[j + 1] * ratio)
        p = np.clip(p, lower, upper)
    return p


def reference(beam, lower, upper, objective, limits, monotone, starts, rng, given, ratio=None):
    """The best of SLSQP from the middle, the given starts and `starts` more drawn uniformly."""
    middle = 0.5 * (lower + upper)
    points = [middle] + list(given) + [lower + rng.random(ELEMENTS) * (upper - lower) for _ in range(starts)]
    if monotone:
        points = [np.sort(p)[::-1] for p in points]
    if ratio:
        points = [within_steps(p, lower, upper, ratio) for p in points]
    best = None
    for p in points:
        found = slsqp(beam, lower, upper, p, objective, limits, monotone, ratio)
        if found is None:
            continue
        better = best is None or (found[0] < best[0] if objective == "mass" else found[0] > best[0])
        if better:
            best = found
    return best


class Tally:
    def __init__(self, name, within):
        self.name, self.within = name, within
        self.designs = self.compared = self.close = self.reference_only = 0
        self.worst = 0.0
        self.residuals = []
        self.seconds = []
        self.statuses = {}

    def add(self, result, best, minimise):
        self.designs += 1
        status = str(result.status[0])
        self.statuses[status] = self.statuses.get(status, 0) + 1
        if status == "optimal":
            self.residuals.append(float(result.kkt_residual[0]))
        if best is None:
            return
        self.compared += 1
        if status != "optimal":
            self.reference_only += 1
            return
        ours = float(result.mass_kg[0]) if minimise else float(result.frequency_hz[0][0])
        worse = (ours - best[0]) / best[0] if minimise else (best[0] - ours) / best[0]
        self.worst = max(self.worst, worse)
        self.close += worse <= self.within

    def line(self):
        residual = f"{np.median(self.residuals):.1e} / {max(self.residuals):.1e}" if self.residuals else "-"
        statuses = ", ".join(f"{k} {v}" for k, v in sorted(self.statuses.items()))
        return (f"{self.name:9s} {self.designs:5d} designs ({statuses}); within {self.within:g} of the reference: "
                f"{self.close} of {self.compared} (reference alone optimal: {self.reference_only}), "
                f"worst {self.worst:.1e}; KKT residual median / max {residual}; "
                f"ms median {1000 * np.median(self.seconds):.2f}")


def random_problem(rng):
    length, width = rng.uniform(300, 3000), rng.uniform(10, 200)
    low = rng.uniform(0.5, 5)
    lower = np.full(ELEMENTS, low)
    upper = np.full(ELEMENTS, min(60.0, low * rng.uniform(3, 15)))
    return length, width, lower, upper


def solve(task):
    """One problem: the reference, and beamvib.design from the middle and
    from a uniform start. Returns (kind, [(result, seconds, start)], best)."""
    import beamvib

    kind, seed, starts = task
    ratio = None
    rng = np.random.default_rng(seed)
    length, width, lower, upper = random_problem(rng)
    if kind == "f1 2-30":
        lower, upper = np.full(ELEMENTS, 2.0), np.full(ELEMENTS, 30.0)
    beam = Beam(length, width)
    profile = lower + rng.random(ELEMENTS) * (upper - lower)
    f = beam.frequencies(profile, 2)[0]
    given = [lower + rng.random(ELEMENTS) * (upper - lower)]
    monotone = kind == "monotone"
    if kind in ("f1", "f1 2-30", "monotone"):
        target = f[0] * rng.uniform(0.6, 1.2)
        best = reference(beam, lower, upper, "mass", [(1, ">=", target)], monotone, starts, rng, given)
        keywords = dict(f_min={1: target})
    elif kind == "f1 f3":
        targets = {1: f[0] * rng.uniform(0.6, 1.1), 3: beam.frequencies(profile, 3)[0][2] * rng.uniform(0.7, 1.2)}
        best = reference(beam, lower, upper, "mass", [(k, ">=", v) for k, v in targets.items()], False, starts, rng,
                         given)
        keywords = dict(f_min=targets)
    elif kind in ("f3", "f4"):
        k = int(kind[1])
        target = beam.frequencies(profile, k)[0][k - 1] * rng.uniform(0.8, 1.3)
        best = reference(beam, lower, upper, "mass", [(k, ">=", target)], False, starts, rng, given)
        keywords = dict(f_min={k: target})
    elif kind in ("f1 max", "f1 eq"):
        target = f[0] * (rng.uniform(0.5, 1.0) if kind == "f1 max" else rng.uniform(0.5, 1.2))
        sense = "<=" if kind == "f1 max" else "=="
        best = reference(beam, lower, upper, "mass", [(1, sense, target)], False, starts, rng, given)
        keywords = dict(f_max={1: target}) if kind == "f1 max" else dict(f_equal={1: target})
    elif kind == "steps":
        ratio = rng.uniform(1.1, 2.0)
        given = [within_steps(given[0], lower, upper, ratio)]
        target = f[0] * rng.uniform(0.6, 1.2)
        best = reference(beam, lower, upper, "mass", [(1, ">=", target)], False, starts, rng, given, ratio)
        keywords = dict(f_min={1: target}, step_ratio=ratio)
    elif kind == "mass":
        mass = beam.mass(profile) * rng.uniform(0.8, 1.2)
        best = reference(beam, lower, upper, "f1", [("mass", "<=", mass)], False, starts, rng, given)
        keywords = dict(max_f1_at_mass=mass)
    else:
        centre = f[1] * rng.uniform(0.5, 1.5)
        half = centre * rng.uniform(0.05, 0.2)
        target = f[0] * rng.uniform(0.6, 1.0)
        best = None
        for m in range(0, 6):
            limits = [(1, ">=", target), (m + 1, ">=", centre + half)]
            if m >= 1:
                limits.append((m, "<=", centre - half))
            found = reference(beam, lower, upper, "mass", limits, False, max(4, starts // 2), rng, given)
            if found is not None and (best is None or found[0] < best[0]):
                best = found
        keywords = dict(f_min={1: target}, bands=[(centre - half, centre + half)])
    runs = []
    for start in (None, given[0]):
        began = time.perf_counter()
        result = beamvib.design(length, width, bounds=(lower[0], upper[0]), monotone=monotone, start_mm=start,
                                threads=1, **keywords)
        runs.append((result, time.perf_counter() - began, start))
    return kind, (length, width, (lower[0], upper[0]), keywords), runs, best


def main():
    from multiprocessing import Pool

    count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    band_count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    starts = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    processes = int(sys.argv[4]) if len(sys.argv) > 4 else 6
    kinds = sys.argv[5].split(",") if len(sys.argv) > 5 else ["f1", "f1 2-30", "f1 f3", "monotone", "mass", "band"]
    seed = int(sys.argv[6]) if len(sys.argv) > 6 else 20270104
    tallies = {kind: Tally(kind, 1e-3 if kind == "band" else 1e-4) for kind in kinds}
    smooth = ("f1", "monotone", "mass", "f1 2-30", "f1 f3", "f3", "f4", "f1 max", "f1 eq", "steps")
    tasks = [(kind, [seed, k, i], starts) for i in range(count) for k, kind in enumerate(smooth) if kind in kinds]
    if "band" in kinds:
        tasks += [("band", [seed + 1, i], starts) for i in range(band_count)]
    short = []
    with Pool(processes) as pool:
        for kind, problem, runs, best in pool.imap(solve, tasks, chunksize=4):
            tally = tallies[kind]
            for result, seconds, start in runs:
                tally.seconds.append(seconds)
                tally.add(result, best, kind != "mass")
                ours = result.mass_kg[0] if kind != "mass" else result.frequency_hz[0][0]
                if best is None:
                    continue
                worse = (ours - best[0]) / best[0] * (1 if kind != "mass" else -1)
                if str(result.status[0]) != "optimal" or worse > tally.within:
                    short.append((kind, problem, None if start is None else list(start), str(result.status[0]),
                                  float(ours), best[0]))

    print(f"beamvib.design (default starts, from the middle and from a uniform start) against scipy SLSQP "
          f"from {starts + 2} starts over a model written apart (bench/design_reference.py)")
    for tally in tallies.values():
        if tally.designs:
            print(tally.line())
    for failure in short:
        print("short of the reference:", failure)


if __name__ == "__main__":
    main()
