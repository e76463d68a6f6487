"""sensitivities=True: the exact slopes of each frequency, the batch's own
columns, in analyse and analyse_frame."""

import numpy as np

import beamvib
from conftest import assert_same_doubles, batch_frame, random_beams


def test_slopes_equal_the_batch_columns_bit_for_bit():
    length, width, thickness = random_beams(500, seed=41)
    result = beamvib.analyse(length, width, thickness, modes=4, sensitivities=True)
    study = batch_frame(length, width, thickness, "--modes", "4", "--sensitivities", "--material", "steel")
    assert result.sensitivity.shape == (500, 4, 10) and result.mass_sensitivity.shape == (500, 4, 8)
    assert result.material_sensitivity.shape == (500, 4, 2)
    parameters = [f"H{j}" for j in range(1, 9)] + ["L", "b"]
    for k in range(4):
        expected = study[[f"df{k + 1}_d{p}" for p in parameters]].to_numpy()
        assert_same_doubles(result.sensitivity[:, k], expected)
        assert_same_doubles(result.material_sensitivity[:, k], study[[f"df{k + 1}_dE", f"df{k + 1}_drho"]].to_numpy())
    assert list(result.status) == list(study.status)


def test_slopes_per_kilogram_and_of_a_failed_beam():
    example = [12, 12, 10.5, 10, 8.25, 8, 6, 5]
    result = beamvib.analyse([1000, 1000], [50, 0], example, sensitivities=True)
    # df1/dH of the example beam, from a model written apart from this program.
    assert np.allclose(result.sensitivity[0, 0, :8],
                       [0.538, 0.345, 0.335, 0.180, 0.109, -0.094, -0.250, -0.456], atol=1e-3, rtol=0)
    assert result.sensitivity[0, 0, 9] == 0.0  # df/db: K and M both go as b
    # A millimetre more of segment j adds rho b L/8 / 1000 kg.
    steel = beamvib.materials["steel"]
    per_millimetre = steel.density_kg_m3 * 0.05 * 0.125 / 1000
    assert np.allclose(result.mass_sensitivity[0], result.sensitivity[0, :, :8] / per_millimetre, rtol=1e-13, atol=0)
    # The zero width is no beam: no slopes at all.
    assert result.status[1] == "broken-beam"
    assert np.isnan(result.sensitivity[1]).all() and np.isnan(result.mass_sensitivity[1]).all()
    without = beamvib.analyse(1000, 50, example)
    assert without.sensitivity is None and without.mass_sensitivity is None and without.material_sensitivity is None
    assert result.frequency_hz[:1].tobytes() == without.frequency_hz.tobytes()
