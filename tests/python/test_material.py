"""Any material per beam, broadcast like the dimensions; the beam's mass;
the named materials of the C++ table."""

import numpy as np
import pandas as pd
import pytest

import beamvib
from conftest import assert_batch_doubles, assert_batch_frame, assert_same_doubles, batch_frame_of, random_beams

STEEL = beamvib.materials["steel"]


def test_steel_given_explicitly_is_the_default_bit_for_bit():
    length, width, thickness = random_beams(500, seed=23)
    default = beamvib.analyse(length, width, thickness, shapes=True, sensitivities=True)
    given = beamvib.analyse(length, width, thickness, shapes=True, sensitivities=True,
                            modulus_gpa=STEEL.modulus_gpa, density_kg_m3=np.full(500, STEEL.density_kg_m3))
    for field in ("frequency_hz", "shape", "sensitivity", "mass_sensitivity", "material_sensitivity", "mass_kg"):
        assert_same_doubles(getattr(given, field), getattr(default, field))
    assert np.array_equal(given.status, default.status)


def test_every_named_material_scales_the_frequencies_as_the_root_of_modulus_over_density():
    assert list(beamvib.materials) == ["steel", "aluminium", "titanium", "brass"]
    length, width, thickness = random_beams(300, seed=29)
    steel = beamvib.analyse(length, width, thickness, modes=16)
    ok = steel.status == "ok"
    assert ok.sum() > 200
    for material in beamvib.materials.values():
        assert material.source and material.description
        other = beamvib.analyse(length, width, thickness, modes=16, modulus_gpa=material.modulus_gpa,
                                density_kg_m3=material.density_kg_m3)
        scale = np.sqrt((material.modulus_gpa / material.density_kg_m3) / (STEEL.modulus_gpa / STEEL.density_kg_m3))
        # The same matrices but for one factor each: the eigenvalues move by
        # a few roundings of the dynamic matrix, whose norm is of the order of
        # the highest eigenvalue, so mode k agrees to about eps (f16 / fk)^2.
        f = steel.frequency_hz[ok, :3]
        ratio = steel.frequency_hz[ok, 15:16] / f
        tolerance = 64 * np.finfo(float).eps * ratio ** 2
        assert np.all(np.abs(other.frequency_hz[ok, :3] / (f * scale) - 1.0) <= tolerance), material.name
        assert np.array_equal(other.status, steel.status), material.name


def test_a_material_broadcasts_per_beam_like_the_dimensions():
    names = list(beamvib.materials)
    modulus = np.array([[beamvib.materials[n].modulus_gpa] for n in names])      # (4, 1)
    density = np.array([[beamvib.materials[n].density_kg_m3] for n in names])
    lengths = np.array([500.0, 1000.0, 2000.0])                                  # (3,)
    grid = beamvib.analyse(lengths, 50, [10.0] * 8, modulus_gpa=modulus, density_kg_m3=density)
    assert grid.frequency_hz.shape == (4, 3, 3) and grid.mass_kg.shape == (4, 3)
    for i, name in enumerate(names):
        alone = beamvib.analyse(lengths, 50, [10.0] * 8, modulus_gpa=beamvib.materials[name].modulus_gpa,
                                density_kg_m3=beamvib.materials[name].density_kg_m3)
        assert grid.frequency_hz[i].tobytes() == alone.frequency_hz.tobytes(), name
    assert grid.modulus_gpa.shape == (4, 3) and grid.modulus_gpa[2, 1] == beamvib.materials[names[2]].modulus_gpa


@pytest.mark.parametrize("modulus, density", [(0.0, 7900.0), (-206.0, 7900.0), (np.nan, 7900.0),
                                              (206.0, np.inf), (206.0, 0.0), (206.0, -0.0)])
def test_a_material_that_is_no_positive_finite_number_is_a_broken_beam(modulus, density):
    result = beamvib.analyse([1000.0, 500.0], 50, [10.0] * 8, modulus_gpa=[modulus, STEEL.modulus_gpa],
                             density_kg_m3=[density, STEEL.density_kg_m3])
    assert list(result.status) == ["broken-beam", "ok"]
    # One value for every beam gives the same for all of them, never an exception.
    assert set(beamvib.analyse([1000.0, 500.0], 50, [10.0] * 8, modulus_gpa=modulus,
                               density_kg_m3=density).status) == {"broken-beam"}


def test_mass_is_the_density_times_the_volume_and_the_batch_column():
    length, width, thickness = random_beams(400, seed=31)
    density = np.linspace(1000.0, 9000.0, 400)
    result = beamvib.analyse(length, width, thickness, density_kg_m3=density)
    volume = (length / 1000) * (width / 1000) * np.mean(thickness / 1000, axis=1)
    # A sum of eight products: a few roundings apart; a beam broken by its
    # dimensions has no mass (its volume can be anything).
    sound = ~np.isnan(result.mass_kg)
    assert np.allclose(result.mass_kg[sound], (density * volume)[sound], rtol=1e-14, atol=0)
    assert (result.status[~sound] == "broken-beam").all() and 0 < (~sound).sum() < 40
    lines = "L b H1 H2 H3 H4 H5 H6 H7 H8 rho\n" + "".join(
        " ".join(repr(float(v)) for v in (length[i], width[i], *thickness[i], density[i])) + "\n" for i in range(400))
    study = batch_frame_of(lines, "--mass")
    assert_batch_doubles(result.mass_kg, study.mass_kg.to_numpy(), result.status)


def test_frame_reads_and_echoes_each_row_s_material_as_the_batch_does():
    length, width, thickness = random_beams(200, seed=37)
    rng = np.random.default_rng(37)
    modulus = rng.uniform(50.0, 250.0, 200)
    density = rng.uniform(2000.0, 9000.0, 200)
    header = "L_mm b_mm H1_mm H2_mm H3_mm H4_mm H5_mm H6_mm H7_mm H8_mm E_GPa rho_kg_m3\n"
    lines = header + "".join(" ".join(repr(float(v)) for v in (length[i], width[i], *thickness[i], modulus[i],
                                                              density[i])) + "\n" for i in range(200))
    study = batch_frame_of(lines, "--mass", "--sensitivities")
    inputs = study[study.columns[:13]]  # line, the ten dimensions, E_GPa and rho_kg_m3
    frame = beamvib.analyse_frame(inputs, sensitivities=True)
    assert list(frame.columns) == list(study.columns)
    assert_batch_frame(frame, study)
    # A row's own column wins over the argument, for the column it has.
    only_e = beamvib.analyse_frame(inputs.drop(columns=["rho_kg_m3"]), density_kg_m3=density)
    assert only_e.f1_Hz.to_numpy().tobytes() == frame.f1_Hz.to_numpy().tobytes()


def test_a_material_by_name_is_its_constants_and_a_constant_given_stands_over_it():
    length, width, thickness = random_beams(200, seed=41)
    for name, material in beamvib.materials.items():
        by_name = beamvib.analyse(length, width, thickness, sensitivities=True, material=name)
        by_constants = beamvib.analyse(length, width, thickness, sensitivities=True,
                                       modulus_gpa=material.modulus_gpa, density_kg_m3=material.density_kg_m3)
        for field in ("frequency_hz", "sensitivity", "material_sensitivity", "mass_kg", "modulus_gpa",
                      "density_kg_m3"):
            assert_same_doubles(getattr(by_name, field), getattr(by_constants, field))
    # As --material=aluminium --modulus=70: the modulus given, the density the material's.
    over = beamvib.analyse(length, width, thickness, material="aluminium", modulus_gpa=[[70.0], [80.0]])
    alone = beamvib.analyse(length, width, thickness, modulus_gpa=[[70.0], [80.0]],
                            density_kg_m3=beamvib.materials["aluminium"].density_kg_m3)
    assert over.frequency_hz.shape == (2, 200, 3)
    assert_same_doubles(over.frequency_hz, alone.frequency_hz)
    assert set(over.density_kg_m3.ravel()) == {2700.0}
    # The design and the front take it too, as beamvib-design's --material.
    problem = dict(f_min={1: 12.274}, bounds=(2, 30))
    brass = beamvib.materials["brass"]
    constants = dict(modulus_gpa=brass.modulus_gpa, density_kg_m3=brass.density_kg_m3)
    assert_same_doubles(beamvib.design(1000, 50, material="brass", **problem).thickness_mm,
                        beamvib.design(1000, 50, **constants, **problem).thickness_mm)
    front = beamvib.design_front(1000, 50, 3, material="brass", **problem)
    assert_same_doubles(front.points.mass_kg, beamvib.design_front(1000, 50, 3, **constants, **problem).points.mass_kg)
    assert set(front.points.modulus_gpa) == {brass.modulus_gpa}


@pytest.mark.parametrize("material, error, words", [
    ("alu", ValueError, "material must be one of steel, aluminium, titanium or brass (beamvib.materials), not 'alu'"),
    ("Steel", ValueError, "not 'Steel'"),
    (None, TypeError, "material must be the name of a material (steel, aluminium, titanium or brass), not NoneType"),
    (beamvib.materials["brass"], TypeError, "not Material"),
])
def test_a_material_that_is_not_named_is_refused_by_every_function(material, error, words):
    calls = [lambda: beamvib.analyse(1000, 50, [10.0] * 8, material=material),
             lambda: beamvib.design(1000, 50, f_min={1: 10}, bounds=(2, 30), material=material),
             lambda: beamvib.design_front(1000, 50, 3, f_min={1: 10}, bounds=(2, 30), material=material),
             lambda: beamvib.analyse_frame(pd.DataFrame({"L": [1000.0], "b": [50.0],
                                                         **{f"H{j}": [10.0] for j in range(1, 9)}}),
                                           material=material)]
    for call in calls:
        with pytest.raises(error) as raised:
            call()
        assert words in str(raised.value)
