"""The package is typed (py.typed, the compiled module's stub written from
its signatures): mypy finds wrong arguments and knows the result's fields."""

import os
import subprocess
import sys

import pytest

WRONG = """
import beamvib
r = beamvib.analyse(1000, 50, [12] * 8, modes="3")
beamvib.analyse_frame(42)
"""

RIGHT = """
import numpy as np
import beamvib
r = beamvib.analyse(np.full((2, 3), 1000.0), 50, [12] * 8, modes=3, shapes=True, sensitivities=True,
                    modulus_gpa=beamvib.materials["brass"].modulus_gpa)
reveal_type(r.frequency_hz)
reveal_type(r.shape)
reveal_type(beamvib.materials["steel"].density_kg_m3)
frame = r.to_frame()
"""


@pytest.fixture(scope="module")
def cache(tmp_path_factory):
    """One mypy cache for the module's runs: numpy's stubs are read once."""
    pytest.importorskip("mypy")
    return tmp_path_factory.mktemp("mypy-cache")


def mypy(tmp_path, cache, code):
    script = tmp_path / "study.py"
    script.write_text(code)
    done = subprocess.run([sys.executable, "-m", "mypy", "--cache-dir", str(cache), str(script)], cwd=tmp_path,
                          stdout=subprocess.PIPE, text=True, timeout=240, check=False)
    return done.returncode, done.stdout


def test_mypy_flags_wrong_arguments(tmp_path, cache):
    status, out = mypy(tmp_path, cache, WRONG)
    assert status == 1
    assert 'study.py:3: error: Argument "modes" has incompatible type "str"; expected "int"' in out
    assert 'study.py:4: error: Argument 1 to "analyse_frame" has incompatible type "int"' in out
    assert "Found 2 errors" in out


def test_mypy_knows_the_result_fields(tmp_path, cache):
    status, out = mypy(tmp_path, cache, RIGHT)
    assert status == 0, out
    assert 'Revealed type is "numpy.ndarray[Any, numpy.dtype[Any]]"' in out
    assert 'Revealed type is "Union[numpy.ndarray[Any, numpy.dtype[Any]], None]"' in out
    assert 'Revealed type is "builtins.float"' in out


def test_the_package_itself_passes_mypy(tmp_path, cache):
    package = os.environ["PYTHONPATH"].split(os.pathsep)[0]
    done = subprocess.run([sys.executable, "-m", "mypy", "--cache-dir", str(cache), "-p", "beamvib"], cwd=tmp_path, stdout=subprocess.PIPE, text=True, timeout=240,
                          env={**os.environ, "MYPYPATH": package}, check=False)
    assert done.returncode == 0, done.stdout
