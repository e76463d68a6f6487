"""make install puts the package where Debian's interpreter looks for the
prefix, and it imports and analyses from there; pip builds and installs it
from a clone, offline."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

import pytest


def test_installed_package_imports_from_the_prefix(tmp_path):
    build = os.environ.get("BEAMVIB_BUILD")
    if not build:
        pytest.fail("BEAMVIB_BUILD must name the build folder (ctest sets it)")
    subprocess.run(["cmake", "--install", build, "--prefix", str(tmp_path)], check=True,
                   stdout=subprocess.DEVNULL, timeout=120)
    version = sysconfig.get_python_version()
    site = tmp_path / "lib" / f"python{version}" / "dist-packages"
    assert sorted(p.name.split(".", 1)[0] + "." + p.name.rsplit(".", 1)[-1] for p in (site / "beamvib").iterdir()) \
        == ["__init__.py", "_analysis.py", "_beamvib.pyi", "_beamvib.so", "_design.py", "_labels.py", "_progress.py", "py.typed"]

    code = ("import beamvib; r = beamvib.analyse(1000, 50, [12, 12, 10.5, 10, 8.25, 8, 6, 5]); "
            "print(beamvib.__file__); print(r.frequency_hz.round(3).tolist(), list(r.status))")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    done = subprocess.run([sys.executable, "-c", code], env=env, cwd=tmp_path, stdout=subprocess.PIPE,
                          text=True, check=True, timeout=60)
    path, numbers = done.stdout.splitlines()
    assert path.startswith(str(site))
    assert numbers == "[[12.274, 52.382, 128.376]] ['ok']"


def source_copy(folder):
    """The source tree as a fresh clone has it: without build folders."""
    source = os.environ.get("BEAMVIB_SOURCE")
    if not source:
        pytest.fail("BEAMVIB_SOURCE must name the source folder (ctest sets it)")
    copy = folder / "source"
    shutil.copytree(source, copy, ignore=shutil.ignore_patterns(".git", "build*", "*.egg-info", "__pycache__"))
    return copy


def test_pip_builds_the_wheel_and_installs_it_offline(tmp_path):
    """pip install --no-build-isolation . and pip wheel --no-build-isolation .
    with Debian's setuptools and no network, in a virtual environment over
    Debian's packages: the version of the programs, the compiled code of the
    CMake build, the stub and py.typed."""
    source = source_copy(tmp_path)
    environment = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)], check=True,
                   timeout=120)
    python = str(environment / "bin" / "python")
    offline = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    offline.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", CMAKE_BUILD_PARALLEL_LEVEL="4")

    def pip(*arguments):
        return subprocess.run([python, "-m", "pip", *arguments], cwd=source, env=offline, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=600, check=False)

    wheel = pip("wheel", "--no-build-isolation", "--no-deps", "-w", str(tmp_path / "wheels"), ".")
    assert wheel.returncode == 0, wheel.stdout
    [built] = (tmp_path / "wheels").glob("beamvib-*.whl")
    version = re.search(r"project\(beamvib VERSION ([0-9.]+)", (source / "CMakeLists.txt").read_text()).group(1)
    assert built.name.startswith(f"beamvib-{version}-")
    with zipfile.ZipFile(built) as archive:
        names = archive.namelist()
        compiled = next(n for n in names if n.startswith("beamvib/_beamvib.") and n.endswith(".so"))
        assert {"beamvib/__init__.py", "beamvib/_analysis.py", "beamvib/_beamvib.pyi", "beamvib/py.typed"} <= set(names)
        if os.environ.get("BEAMVIB_BUILD_TYPE") == "Release":
            here = next((pathlib.Path(os.environ["BEAMVIB_BUILD"]) / "python" / "beamvib").glob("_beamvib.*.so"))
            assert archive.read(compiled) == here.read_bytes(), "the wheel's module is not the CMake build's"

    installed = pip("install", "--no-build-isolation", "--no-deps", ".")
    assert installed.returncode == 0, installed.stdout
    listed = pip("list")
    assert re.search(rf"^beamvib +{re.escape(version)}$", listed.stdout, re.M), listed.stdout
    code = ("import importlib.metadata, beamvib; print(importlib.metadata.version('beamvib'), beamvib.__version__, "
            "beamvib.__file__); print(beamvib.analyse(1000, 50, [12, 12, 10.5, 10, 8.25, 8, 6, 5])"
            ".frequency_hz.round(3).tolist())")
    done = subprocess.run([python, "-c", code], cwd=tmp_path, env=offline, stdout=subprocess.PIPE, text=True,
                          check=True, timeout=60)
    versions, numbers = done.stdout.splitlines()
    metadata, module, path = versions.split()
    assert metadata == module == version and path.startswith(str(environment))
    assert numbers == "[[12.274, 52.382, 128.376]]"
