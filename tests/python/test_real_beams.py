"""A real beam's inputs in the module: a mass at the tip, per beam,
against beamvib-batch and beamvib-design bit for bit."""

import io
import os
import subprocess

import numpy as np
import pandas as pd
import pytest

import beamvib
from conftest import assert_batch_doubles, assert_same_doubles, batch_frame, random_beams


def test_tip_mass_per_beam_is_the_batchs_bit_for_bit():
    length, width, thickness = random_beams(300, seed=83)
    tip = np.linspace(0.0, 5.0, 300)
    result = beamvib.analyse(length, width, thickness, tip_mass_kg=tip, sensitivities=True)
    assert_same_doubles(result.tip_mass_kg, tip)
    frame = pd.DataFrame({"L_mm": length, "b_mm": width, **{f"H{j + 1}_mm": thickness[:, j] for j in range(8)},
                          "tip_mass_kg": tip})
    lines = frame.to_csv(index=False, float_format=repr)

    def batch(*options):
        done = subprocess.run([os.environ["BEAMVIB_BATCH"], "--sensitivities", "--mass", *options],
                              input=lines.encode(), stdout=subprocess.PIPE, check=False)
        return pd.read_csv(io.StringIO(done.stdout.decode()), float_precision="round_trip")

    study = batch()
    for k in range(3):
        assert_batch_doubles(result.frequency_hz[:, k], study[f"f{k + 1}_Hz"], result.status)
        assert_batch_doubles(result.tip_mass_sensitivity[:, k, 0], study[f"df{k + 1}_dm_tip"], result.status)
    # A frame's own column is a row's own tip mass, as in the batch.
    analysed = beamvib.analyse_frame(frame, sensitivities=True)
    assert list(analysed.columns) == list(study.columns[1:])
    assert_batch_doubles(analysed.df2_dm_tip, study.df2_dm_tip, result.status)
    # With no tip mass the frequencies keep every bit; df/dm_tip is the
    # slope of adding one.
    plain = beamvib.analyse(length, width, thickness, sensitivities=True)
    zero = batch_frame(length, width, thickness, "--sensitivities", "--tip-mass=0")
    assert_same_doubles(plain.tip_mass_kg, np.zeros(300))
    for k in range(3):
        assert_batch_doubles(plain.frequency_hz[:, k], zero[f"f{k + 1}_Hz"], plain.status)
        assert_batch_doubles(plain.tip_mass_sensitivity[:, k, 0], zero[f"df{k + 1}_dm_tip"], plain.status)


def test_the_design_carries_the_tip_mass_and_its_frequencies_are_the_analysis():
    design = beamvib.design([800.0, 1000.0], 50, f_min={1: 20}, bounds=(2, 30), tip_mass_kg=[1.0, 2.0])
    assert list(design.status) == ["optimal", "optimal"]
    assert_same_doubles(design.tip_mass_kg, [1.0, 2.0])
    again = beamvib.analyse(design.length_mm, design.width_mm, design.thickness_mm, tip_mass_kg=design.tip_mass_kg)
    assert_same_doubles(again.frequency_hz, design.frequency_hz)
    assert_same_doubles(again.mass_kg, design.mass_kg)  # the beam's own mass: the tip mass is carried
    # The program's row of the first problem, bit for bit.
    done = subprocess.run([os.environ["BEAMVIB_DESIGN"], "800", "50", "--f1-min=20", "--bounds=2:30",
                           "--tip-mass=1", "--csv"], stdout=subprocess.PIPE, check=True)
    row = pd.read_csv(io.StringIO(done.stdout.decode()), float_precision="round_trip").iloc[0]
    assert_same_doubles(design.thickness_mm[0], [row[f"H{j}_mm"] for j in range(1, 9)])
    assert_same_doubles(design.frequency_hz[0], [row[f"f{k}_Hz"] for k in range(1, 4)])
    # The other theory in every analysis of the search, and of the design.
    short = beamvib.design(300.0, 40, f_min={1: 400}, bounds=(2, 60), theory="timoshenko", poisson_ratio=0.3)
    assert short.status[0] == "optimal" and short.poisson_ratio[0] == 0.3
    again = beamvib.analyse(300.0, 40, short.thickness_mm, theory="timoshenko")
    assert_same_doubles(again.frequency_hz, short.frequency_hz)


def test_theory_load_and_poisson_ratio_are_the_batchs_bit_for_bit():
    length, width, thickness = random_beams(200, seed=97)
    load = np.linspace(0.0, 200.0, 200)
    result = beamvib.analyse(length, width, thickness, theory="timoshenko", poisson_ratio=0.28, tip_load_n=load)
    frame = pd.DataFrame({"L_mm": length, "b_mm": width, **{f"H{j + 1}_mm": thickness[:, j] for j in range(8)},
                          "tip_load_N": load})
    done = subprocess.run([os.environ["BEAMVIB_BATCH"], "--theory=timoshenko", "--poisson=0.28", "--mass"],
                          input=frame.to_csv(index=False, float_format=repr).encode(), stdout=subprocess.PIPE,
                          check=False)
    study = pd.read_csv(io.StringIO(done.stdout.decode()), float_precision="round_trip")
    for k in range(3):
        assert_batch_doubles(result.frequency_hz[:, k], study[f"f{k + 1}_Hz"], result.status)
    sound = ~np.isnan(study.tip_deflection_mm.to_numpy())
    assert_same_doubles(result.tip_deflection_mm[sound], study.tip_deflection_mm[sound])
    assert_same_doubles(result.max_stress_MPa[sound], study.max_stress_MPa[sound])
    assert list(result.max_stress_segment) == list(study.max_stress_segment)
    assert result.bending_model_off is None  # the other theory needs no check
    # The frame's own column and to_frame carry the load and its response.
    analysed = beamvib.analyse_frame(frame, theory="timoshenko", poisson_ratio=0.28)
    assert list(analysed.columns) == list(frame.columns) + [c for c in study.columns[1:] if c not in frame.columns]
    assert_same_doubles(analysed.max_stress_MPa[sound], study.max_stress_MPa[sound])
    assert {"tip_load_N", "tip_deflection_mm", "max_stress_MPa", "max_stress_segment", "nu"} <= \
        set(result.to_frame().columns)
    plain = beamvib.analyse(length, width, thickness)
    assert plain.tip_deflection_mm is None and plain.poisson_ratio is None and plain.tip_load_n is None
    assert not {"tip_load_N", "tip_deflection_mm", "nu"} & set(plain.to_frame().columns)


def test_bending_model_off_is_where_the_theories_differ_by_more_than_one_percent():
    rng = np.random.default_rng(101)
    length = rng.uniform(100, 2000, 400)
    thickness = length[:, None] / rng.uniform(4, 200, 400)[:, None] * rng.uniform(0.3, 1.0, (400, 8))
    bending = beamvib.analyse(length, 30.0, thickness, modes=5)
    shear = beamvib.analyse(length, 30.0, thickness, modes=5, theory="timoshenko")
    difference = np.abs(bending.frequency_hz / shear.frequency_hz - 1.0)
    ok = (bending.status == "ok")[:, None] & (np.abs(difference - 0.01) > 1e-9)
    assert np.array_equal(bending.bending_model_off[ok], (difference > 0.01)[ok])
    assert 50 < bending.bending_model_off.any(axis=1).sum() < 350


def test_a_design_holds_the_tip_load_within_its_limits():
    design = beamvib.design([800.0, 1000.0, 1000.0], 50, f_min={1: 10}, bounds=(2, 30), tip_load_n=[100, 100, 0],
                            deflection_max_mm=10, stress_max_mpa=50, theory="timoshenko")
    assert list(design.status) == ["optimal", "optimal", "bad-input:tip_load_n"]
    again = beamvib.analyse(design.length_mm[:2], 50, design.thickness_mm[:2], tip_load_n=100, theory="timoshenko")
    assert (again.tip_deflection_mm <= 10).all() and (again.max_stress_MPa <= 50).all()
    assert "stress_H8<=50" in design.active[1] and "deflection<=10" in design.active[1]


# A value the batch refuses (bad-input:nu) and the design calls bad-input is
# a broken beam here, with no number left, not an ok beam whose load has no
# response or whose check of the bending model ran with a ratio no solid has.
@pytest.mark.parametrize("keywords", [dict(tip_load_n=[-5.0, 10.0]), dict(tip_load_n=[np.nan, 0.0]),
                                      dict(poisson_ratio=[0.7, 0.3]), dict(poisson_ratio=[np.nan, 0.3]),
                                      dict(poisson_ratio=[-1.0, 0.5], theory="timoshenko", tip_load_n=1.0)])
def test_an_input_beyond_its_rule_is_a_broken_beam(keywords):
    result = beamvib.analyse(1000, 50, [12, 12, 10.5, 10, 8.25, 8, 6, 5], sensitivities=True, shapes=True, **keywords)
    assert list(result.status) == ["broken-beam", "ok"]
    for name in ("frequency_hz", "shape", "sensitivity", "tip_mass_sensitivity", "mass_kg", "tip_deflection_mm",
                 "max_stress_MPa"):
        values = getattr(result, name)
        if values is not None:
            assert np.isnan(values[0]).all() and not np.isnan(values[1]).any(), name
    if result.bending_model_off is not None:
        assert not result.bending_model_off[0].any()
    [name] = [k for k in keywords if k != "theory" and np.ndim(keywords[k])]
    problem = beamvib.design(1000, 50, f_min={1: 10}, bounds=(2, 30), **{**keywords, name: keywords[name][0]})
    assert list(problem.status) == [f"bad-input:{name}"]
