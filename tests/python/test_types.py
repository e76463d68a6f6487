"""The package is typed (py.typed, the compiled module's stub written from
its signatures): mypy passes a script of correct calls, even with --strict,
knows what every result holds, and finds each wrong call of a table."""

import os
import re
import subprocess
import sys

import pytest

RIGHT = """
import numpy as np
import numpy.typing as npt
import beamvib

told: list[int] = []
r = beamvib.analyse(np.full((2, 3), 1000.0), 50, [12] * 8, modes=3, shapes=True, sensitivities=True,
                    modulus_gpa=beamvib.materials["brass"].modulus_gpa, threads=0,
                    progress=lambda done, total: told.append(done))
quiet = beamvib.analyse(1000, 50, [12] * 8, progress=True)
total = float(r.mass_kg.sum()) + float(np.nanmax(r.frequency_hz)) + r.thickness_mm[0, 0, 0]
frequencies: npt.NDArray[np.float64] = r.frequency_hz
ok = r[r.status == "ok"]
first = r[0]
count: int = len(ok)
if r.shape is not None:
    peak = r.shape.max()
reveal_type(r.frequency_hz)
reveal_type(r.status)
reveal_type(r.shape)
reveal_type(r.mass_kg)
reveal_type(ok)
reveal_type(beamvib.materials["steel"].density_kg_m3)
frame = r.to_frame()
again = beamvib.analyse_frame(frame, modes=2)
meta = beamvib.frame_meta(None, modes=2)
framed = beamvib.analyse_frame(df=meta, shapes=True, material="brass", tip_load_n=10.0, progress=None)
inputs_only = beamvib.frame_meta(frame=meta) if len(beamvib.frame_meta(sensitivities=True)) == 0 else meta
read = beamvib.read_result_file("VERA01.CSV")
lightest = beamvib.design(np.linspace(600, 2400, 4), 50, f_min={1: 12.274}, bands=[(45.0, 60.0)],
                          bounds=(2, 30), fixed={2: 10.0}, start_mm=[12] * 8, f_equal={2: 50.0},
                          max_analyses=10_000, time_limit_s=60.0, progress=None)
reveal_type(lightest.kkt_residual)
reveal_type(lightest.multiplier)
reveal_type(lightest.limits)
reveal_type(lightest.analyses)
reveal_type(lightest.thickness_mm)
saved: float = float(lightest.mass_kg.min()) + float(lightest.analyses.sum())
table = lightest[lightest.status == "optimal"].to_frame()
units: tuple[str, ...] = lightest.margin_unit + lightest.multiplier_unit
named = beamvib.analyse(1000, 50, [12] * 8, material="aluminium", modulus_gpa=None, density_kg_m3=2700,
                        tip_mass_kg=np.linspace(0, 2, 5), sensitivities=True)
labelled = named.beam_dims
carried: float = float(named.tip_mass_kg.max())
reveal_type(named.tip_mass_sensitivity)
shop = beamvib.design(1000, 50, f_min={1: 12.274}, bounds=(2, 30), thicknesses=[2, 2.5, 3, 4], step_ratio=1.5,
                      material="titanium")
stepped = beamvib.design(1000, 50, f_min={1: 12.274}, bounds=[(4, 30)] * 8, thickness_step=0.5)
reveal_type(shop.gap_percent)
front = beamvib.design_front(1000, 50, 5, f_equal={1: 12.274}, bounds=(2, 30), material="brass", start_mm=[12] * 8)
reveal_type(front)
reveal_type(front.points)
reveal_type(front.start_f1_hz)
rising: float = float(np.diff(front.points.mass_kg).min()) + float(front.target_f1_hz[0]) + len(front)
thick = beamvib.analyse(200, 50, [40] * 8, theory="timoshenko", poisson_ratio=0.3, tip_load_n=[0.0, 100.0])
reveal_type(thick.tip_deflection_mm)
reveal_type(thick.max_stress_segment)
reveal_type(thick.bending_model_off)
if thick.tip_deflection_mm is not None and thick.max_stress_MPa is not None:
    sag: float = float(thick.tip_deflection_mm.max()) + float(thick.max_stress_MPa.max())
slender = beamvib.analyse(1000, 50, [12] * 8).bending_model_off
warned: bool = bool(slender.any()) if slender is not None else False
sheared = beamvib.design(300, 40, f_min={1: 400.0}, bounds=(2, 60), theory="timoshenko", poisson_ratio=0.3,
                         tip_load_n=10.0, tip_mass_kg=[0.1, 0.2])
held = beamvib.design(1000, 50, f_min={1: 10.0}, bounds=(2, 30), tip_load_n=[50.0, 100.0], deflection_max_mm=10.0,
                      stress_max_mpa=50.0)
held_front = beamvib.design_front(1000, 50, 3, f_min={1: 10.0}, bounds=(2, 30), tip_load_n=100.0,
                                  deflection_max_mm=10, stress_max_mpa=None)
"""

REVEALED = [
    ("r.frequency_hz", "numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]"),
    ("r.status", "numpy.ndarray[Any, numpy.dtype[numpy.object_]]"),
    ("r.shape", "Union[numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]], None]"),
    ("r.mass_kg", "numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]"),
    ("ok", "beamvib._analysis.Analysis"),
    ("density", "builtins.float"),
    ("lightest.analyses", "numpy.ndarray[Any, numpy.dtype[numpy.signedinteger[numpy._typing._64Bit]]]"),
    ("lightest.thickness_mm", "numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]"),
    ("lightest.kkt_residual", "numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]"),
    ("lightest.multiplier", "numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]"),
    ("lightest.limits", "builtins.tuple[builtins.str, ...]"),
    ("named.tip_mass_sensitivity",
     "Union[numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]], None]"),
    ("shop.gap_percent", "numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]"),
    ("front", "beamvib._design.Front"),
    ("front.points", "beamvib._design.Design"),
    ("front.start_f1_hz", "builtins.float"),
    ("thick.tip_deflection_mm",
     "Union[numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]], None]"),
    ("thick.max_stress_segment",
     "Union[numpy.ndarray[Any, numpy.dtype[numpy.signedinteger[numpy._typing._64Bit]]], None]"),
    ("thick.bending_model_off", "Union[numpy.ndarray[Any, numpy.dtype[numpy.bool_]], None]"),
]

# Each a script of its own, and the start of the error mypy must find in it.
BEAM = "beamvib.analyse(1000, 50, [12] * 8"
WRONG = {
    "modes as text": (f"{BEAM}, modes='3')", 'Argument "modes" has incompatible type "str"; expected "int"'),
    "a flag as a number": (f"{BEAM}, shapes=1)", 'Argument "shapes" has incompatible type "int"; expected "bool"'),
    "an unknown setting": (f"{BEAM}, mode=3)", 'Unexpected keyword argument "mode"'),
    "a setting by position": (f"{BEAM}, 3)", 'Too many positional arguments'),
    "no thicknesses": ("beamvib.analyse(1000, 50, None)", 'Argument 3 has incompatible type "None"'),
    "a field that is not there": (f"{BEAM}).mass", '"Analysis" has no attribute "mass"'),
    "shapes used unasked": (f"{BEAM}).shape.max()", 'Item "None" of "Optional[ndarray[Any, dtype[floating[_64Bit]]]]"'
                                                   ' has no attribute "max"'),
    "status taken for a word": (f"word: str = {BEAM}).status", 'Incompatible types in assignment (expression has type '
                                                              '"ndarray[Any, dtype[object_]]", variable has type "str")'),
    "a frame that is a number": ("beamvib.analyse_frame(42)", 'Argument 1 to "__call__" of "_FrameFunction" has '
                                                              'incompatible type "int"'),
    # A frame's settings are analyse's, with their types.
    "a frame's modes as text": ("beamvib.analyse_frame(beamvib.frame_meta(), modes='2')",
                                'Argument "modes" to "__call__" of "_FrameFunction" has incompatible type "str"; '
                                'expected "int"'),
    "a frame's unknown setting": ("beamvib.analyse_frame(beamvib.frame_meta(), mode=2)",
                                  'Unexpected keyword argument "mode" for "__call__" of "_FrameFunction"'),
    "a meta's material as a number": ("beamvib.frame_meta(material=3)",
                                      'Argument "material" to "__call__" of "_MetaFunction" has incompatible type '
                                      '"int"; expected "str"'),
    "a material that is not there": ("beamvib.materials['steel'].modulus", '"Material" has no attribute "modulus"'),
    "limits as a list": ("beamvib.design(1000, 50, f_min=[(1, 10.0)], bounds=(2, 30))",
                         'Argument "f_min" has incompatible type "List[Tuple[int, float]]"; '
                         'expected "Dict[int, float]"'),
    "a mode named by text": ("beamvib.design(1000, 50, f_min={'1': 10.0}, bounds=(2, 30))",
                             'Dict entry 0 has incompatible type "str": "float"; expected "int": "float"'),
    "a design's field that is not there": ("beamvib.design(1000, 50, f_min={1: 10.0}, bounds=(2, 30)).thickness",
                                           '"Design" has no attribute "thickness"'),
    "progress as a word": (f"{BEAM}, progress='yes')", 'Argument "progress" has incompatible type "str"'),
    "a progress callable of one argument": (f"{BEAM}, progress=lambda done: None)",
                                            'Argument "progress" has incompatible type "Callable[[Any], None]"'),
    "a time limit as text": ("beamvib.design(1000, 50, f_min={1: 10.0}, bounds=(2, 30), time_limit_s='60')",
                             'Argument "time_limit_s" has incompatible type "str"'),
    "a result file without its path": ("beamvib.read_result_file()",
                                       'Missing positional argument "path" in call to "read_result_file"'),
    "a material as a number": (f"{BEAM}, material=3)", 'Argument "material" has incompatible type "int"; '
                                                       'expected "str"'),
    "a material as its constants": (f"{BEAM}, material=beamvib.materials['brass'])",
                                    'Argument "material" has incompatible type "Material"; expected "str"'),
    "a thickness step as text": ("beamvib.design(1000, 50, f_min={1: 10.0}, bounds=(2, 30), thickness_step='0.5')",
                                 'Argument "thickness_step" has incompatible type "str"; expected "Optional[float]"'),
    "a step ratio per problem": ("beamvib.design(1000, 50, f_min={1: 10.0}, bounds=(2, 30), step_ratio=[1.5])",
                                 'Argument "step_ratio" has incompatible type "List[float]"; '
                                 'expected "Optional[float]"'),
    "no tip mass as None": (f"{BEAM}, tip_mass_kg=None)", 'Argument "tip_mass_kg" has incompatible type "None"'),
    "the tip mass's slopes used unasked": (f"{BEAM}).tip_mass_sensitivity.sum()",
                                           'Item "None" of "Optional[ndarray[Any, dtype[floating[_64Bit]]]]" '
                                           'has no attribute "sum"'),
    "a theory by number": (f"{BEAM}, theory=1)", 'Argument "theory" has incompatible type "int"; expected "str"'),
    "a design's theory by number": ("beamvib.design(1000, 50, f_min={1: 10.0}, bounds=(2, 30), theory=True)",
                                    'Argument "theory" has incompatible type "bool"; expected "str"'),
    "the tip deflection used without a load": (f"{BEAM}).tip_deflection_mm.max()",
                                               'Item "None" of "Optional[ndarray[Any, dtype[floating[_64Bit]]]]" '
                                               'has no attribute "max"'),
    "the notice taken for one flag": (f"off: bool = {BEAM}).bending_model_off",
                                      'Incompatible types in assignment (expression has type '
                                      '"Optional[ndarray[Any, dtype[bool_]]]", variable has type "bool")'),
    "a deflection limit per problem": ("beamvib.design(1000, 50, bounds=(2, 30), tip_load_n=100.0, "
                                       "deflection_max_mm=[10.0, 20.0])",
                                       'Argument "deflection_max_mm" has incompatible type "List[float]"; '
                                       'expected "Optional[float]"'),
    "a stress limit as text": ("beamvib.design(1000, 50, bounds=(2, 30), tip_load_n=100.0, stress_max_mpa='50')",
                               'Argument "stress_max_mpa" has incompatible type "str"; expected "Optional[float]"'),
    "a front without its count": ("beamvib.design_front(1000, 50, f_min={1: 10.0}, bounds=(2, 30))",
                                  'Too few arguments'),
    "a front's count as a float": ("beamvib.design_front(1000, 50, 5.0, f_min={1: 10.0}, bounds=(2, 30))",
                                   'Argument 3 has incompatible type "float"; expected "int"'),
    "a front's field that is not there": ("beamvib.design_front(1000, 50, 5, f_min={1: 10.0}, bounds=(2, 30)).mass_kg",
                                          '"Front" has no attribute "mass_kg"'),
}


@pytest.fixture(scope="module")
def cache(tmp_path_factory):
    """One mypy cache for the module's runs: numpy's stubs are read once."""
    pytest.importorskip("mypy")
    return tmp_path_factory.mktemp("mypy-cache")


def mypy(folder, cache, *arguments, env=None):
    done = subprocess.run([sys.executable, "-m", "mypy", "--cache-dir", str(cache), *arguments], cwd=folder,
                          stdout=subprocess.PIPE, text=True, timeout=240, check=False, env=env)
    return done.returncode, done.stdout


def test_mypy_passes_correct_calls_strictly_and_knows_every_field(tmp_path, cache):
    (tmp_path / "study.py").write_text(RIGHT)
    status, out = mypy(tmp_path, cache, "--strict", "study.py")
    assert status == 0, out
    revealed = re.findall(r'^study\.py:(\d+): note: Revealed type is "(.*)"$', out, re.M)
    lines = RIGHT.splitlines()
    shown = {re.search(r"reveal_type\((.*)\)", lines[int(n) - 1]).group(1): kind for n, kind in revealed}
    shown["density"] = shown.pop('beamvib.materials["steel"].density_kg_m3')
    assert shown == dict(REVEALED)


def test_mypy_finds_each_wrong_call(tmp_path, cache):
    names = {}
    for i, (name, (code, _)) in enumerate(WRONG.items()):
        script = f"wrong_{i}.py"
        (tmp_path / script).write_text(f"import beamvib\n{code}\n")
        names[script] = name
    status, out = mypy(tmp_path, cache, *names)
    assert status == 1
    for script, name in names.items():
        errors = re.findall(rf"^{re.escape(script)}:2: error: (.*?)(?:  \[[a-z-]+\])?$", out, re.M)
        assert any(error.startswith(WRONG[name][1]) for error in errors), f"{name}: {errors}"
    assert re.search(rf"^Found \d+ errors in {len(WRONG)} files ", out, re.M), out


def test_the_package_itself_passes_mypy(tmp_path, cache):
    package = os.environ["PYTHONPATH"].split(os.pathsep)[0]
    status, out = mypy(tmp_path, cache, "-p", "beamvib", env={**os.environ, "MYPYPATH": package})
    assert status == 0, out
