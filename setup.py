"""How pip builds the package beamvib (see pyproject.toml): the project's
CMake build makes the compiled module beamvib._beamvib and its type stub,
from the same sources and flags as `make`, and setuptools packs them with the
package's Python files. The version is the one every program prints."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    """The version of project(beamvib VERSION ...) in CMakeLists.txt."""
    found = re.search(r"project\(beamvib VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    if not found:
        raise SystemExit("setup.py: CMakeLists.txt has no project(beamvib VERSION ...)")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds the compiled module with CMake, for the interpreter that runs pip."""

    def build_extension(self, ext):
        folder = Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(folder), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBEAMVIB_PYTHON=ON", "-DBEAMVIB_TESTS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True, stdout=subprocess.DEVNULL)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(8, os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(folder), "--target", "_beamvib", "-j", jobs], check=True)
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        target.parent.mkdir(parents=True, exist_ok=True)
        built = folder / "python" / "beamvib"
        shutil.copy2(built / target.name, target)
        shutil.copy2(built / "_beamvib.pyi", target.parent / "_beamvib.pyi")


setup(
    version=project_version(),
    ext_modules=[Extension("beamvib._beamvib", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the CMake build folders, not in build/ where `make test` builds.
    options={"build": {"build_base": "build-python"}},
)
