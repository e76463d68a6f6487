#!/usr/bin/python3
"""Writes the type stub of the compiled module beamvib._beamvib from the
signatures pybind11 wrote for its functions (the first line of each
docstring, made from the functions' typed arguments), so that no signature
is written twice:

    PYTHONPATH=<build>/python python3 write_stub.py OUTPUT.pyi
"""

import inspect
import re
import sys

from beamvib import _beamvib


def main(output):
    lines = ['"""Types of beamvib._beamvib, written from its signatures at build time."""', "",
             "import typing", "from typing import List, Optional, Tuple", "", "import numpy.typing", "", "import beamvib", "",
             "__version__: str", ""]
    for name, function in sorted(vars(_beamvib).items()):
        if name.startswith("__") or not callable(function):
            continue
        signature = (function.__doc__ or "").split("\n", 1)[0]
        if not re.fullmatch(rf"{name}\(.*\)( -> .+)?", signature):
            raise SystemExit(f"write_stub.py: {name} has no signature line: {signature!r}")
        summary = inspect.cleandoc((function.__doc__ or "").split("\n", 1)[1]).split("\n\n", 1)[0]
        lines += [f"def {signature}:", f'    """{summary}"""', ""]
    with open(output, "w", encoding="utf-8") as stub:
        stub.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1])
