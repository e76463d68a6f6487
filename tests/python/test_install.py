"""make install puts the package where Debian's interpreter looks for the
prefix, and it imports and analyses from there."""

import os
import subprocess
import sys
import sysconfig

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
        == ["__init__.py", "_analysis.py", "_beamvib.pyi", "_beamvib.so", "py.typed"]

    code = ("import beamvib; r = beamvib.analyse(1000, 50, [12, 12, 10.5, 10, 8.25, 8, 6, 5]); "
            "print(beamvib.__file__); print(r.frequency_hz.round(3).tolist(), list(r.status))")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    done = subprocess.run([sys.executable, "-c", code], env=env, cwd=tmp_path, stdout=subprocess.PIPE,
                          text=True, check=True, timeout=60)
    path, numbers = done.stdout.splitlines()
    assert path.startswith(str(site))
    assert numbers == "[[12.274, 52.382, 128.376]] ['ok']"
