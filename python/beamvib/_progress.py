"""How a long call of beamvib tells its progress: what its argument
`progress` stands for, as the compiled calls take it."""

from __future__ import annotations

import sys
from typing import Any, Callable, Optional, Union

import numpy as np

#: What `progress` may be: None or False (nothing told), True (a tqdm bar when
#: tqdm is installed, else a line on standard error), or a callable given
#: (done, total) now and then and once at the end.
ProgressArgument = Union[Callable[[int, int], object], bool, None]


class _Callback:
    def __init__(self, function: Callable[[int, int], object], total: int) -> None:
        self.function = function
        self.total = total

    def __call__(self, done: int) -> None:
        self.function(done, self.total)

    def close(self) -> None:
        pass


class _Bar:
    """A tqdm bar, moved to each count it is told."""

    def __init__(self, bar: Any) -> None:
        self.bar = bar

    def __call__(self, done: int) -> None:
        self.bar.update(done - self.bar.n)

    def close(self) -> None:
        self.bar.close()


class _Line:
    """Without tqdm: one line on standard error, written over in place."""

    def __init__(self, total: int, unit: str) -> None:
        self.total = total
        self.unit = unit
        self.shown = False

    def __call__(self, done: int) -> None:
        share = 100.0 * done / self.total if self.total else 100.0
        sys.stderr.write(f"\rbeamvib: {done:,} of {self.total:,} {self.unit}s ({share:.0f} %)")
        sys.stderr.flush()
        self.shown = True

    def close(self) -> None:
        if self.shown:
            sys.stderr.write("\n")
            sys.stderr.flush()


def reporter(progress: Any, total: int, unit: str) -> Optional[Any]:
    """What tells the progress of a call on `total` items (beams, designs),
    or None; TypeError for an argument that is none of the above."""
    if isinstance(progress, np.bool_):
        progress = bool(progress)
    if progress is None or progress is False:
        return None
    if progress is True:
        try:
            from tqdm.auto import tqdm  # type: ignore[import]
        except ImportError:
            return _Line(total, unit)
        return _Bar(tqdm(total=total, unit=unit))
    if callable(progress):
        return _Callback(progress, total)
    raise TypeError(f"progress must be None, True or a callable (done, total), not {type(progress).__name__}")
