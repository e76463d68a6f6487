"""A property: one call on many beams gives, for every beam, the very bits
of that beam analysed alone, whatever the beams (failing ones too), their
order, the settings and the thread count."""

import numpy as np
import pytest

import beamvib

hypothesis = pytest.importorskip("hypothesis")
st = hypothesis.strategies

# Sizes of real beams mostly, and now and then a value no beam has.
ODD = st.sampled_from([0.0, -0.0, -3.0, np.inf, -np.inf, np.nan, 1e-300, 1e300])
LENGTH = st.one_of(st.floats(20.0, 5000.0), ODD)
WIDTH = st.one_of(st.floats(1.0, 300.0), ODD)
THICKNESS = st.one_of(st.floats(0.2, 60.0), ODD)
MODULUS = st.one_of(st.sampled_from([m.modulus_gpa for m in beamvib.materials.values()]), st.floats(1.0, 500.0), ODD)
DENSITY = st.one_of(st.sampled_from([m.density_kg_m3 for m in beamvib.materials.values()]),
                    st.floats(500.0, 20000.0), ODD)
BEAM = st.tuples(LENGTH, WIDTH, st.lists(THICKNESS, min_size=8, max_size=8), MODULUS, DENSITY)
FIELDS = ("frequency_hz", "shape", "sensitivity", "mass_sensitivity", "material_sensitivity", "mass_kg")


@hypothesis.settings(max_examples=60, deadline=None, database=None)
@hypothesis.given(beams=st.lists(BEAM, min_size=1, max_size=12), count=st.integers(1, 1300),
                  seed=st.integers(0, 2**32 - 1), modes=st.integers(1, 16), shapes=st.booleans(),
                  sensitivities=st.booleans(), threads=st.integers(0, 6))
def test_many_beams_at_once_equal_each_beam_alone(beams, count, seed, modes, shapes, sensitivities, threads):
    which = np.random.default_rng(seed).integers(0, len(beams), count)  # several blocks of 256, in any order
    length, width, thickness, modulus, density = (np.array([beam[f] for beam in beams])[which] for f in range(5))
    settings = {"modes": modes, "shapes": shapes, "sensitivities": sensitivities}
    together = beamvib.analyse(length, width, thickness, modulus_gpa=modulus, density_kg_m3=density,
                               threads=threads, **settings)
    alone = [beamvib.analyse(b[0], b[1], b[2], modulus_gpa=b[3], density_kg_m3=b[4], threads=1, **settings)
             for b in beams]
    for field in FIELDS:
        values = getattr(together, field)
        if getattr(alone[0], field) is None:
            assert values is None, field
            continue
        expected = np.concatenate([getattr(alone[i], field) for i in which])
        assert values.tobytes() == expected.tobytes(), field
    assert list(together.status) == [alone[i].status[0] for i in which]
