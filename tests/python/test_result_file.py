"""read_result_file on the VERA01.CSV that beamvib writes."""

import os
import subprocess

import numpy as np
import pytest

import beamvib

EXAMPLE = ([12, 12, 10.5, 10, 8.25, 8, 6, 5], "1000 50\n12 12 10.5 10 8.25 8 6 5\n")


def result_file(folder, typed):
    program = os.environ.get("BEAMVIB_EXECUTABLE")
    if not program:
        pytest.fail("BEAMVIB_EXECUTABLE must name the beamvib executable (ctest sets it)")
    subprocess.run([program], input=typed.encode(), cwd=folder, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60, check=False)
    return folder / "VERA01.CSV"


def test_result_file_holds_the_analysis_to_its_decimals(tmp_path):
    thickness, typed = EXAMPLE
    read = beamvib.read_result_file(result_file(tmp_path, typed))
    computed = beamvib.analyse(1000, 50, thickness, shapes=True)

    assert list(read.status) == ["ok"]
    assert read.frequency_hz.shape == (1, 3) and read.shape.shape == (1, 3, 8)
    # The file's three decimals: within half a unit of the last one.
    assert np.all(np.abs(read.frequency_hz - computed.frequency_hz) <= 0.0005)
    assert np.all(np.abs(read.shape - computed.shape) <= 0.0005)
    assert np.array_equal(read.frequency_hz, [[12.274, 52.382, 128.376]])
    assert np.array_equal(read.positions, computed.positions)
    # The echo has one decimal, halfway cases to the even digit: 8.25 is 8.2.
    assert read.length_mm.tolist() == [1000.0] and read.width_mm.tolist() == [50.0]
    assert read.thickness_mm.tolist() == [[12, 12, 10.5, 10, 8.2, 8, 6, 5]]
    # The file holds no material, and so no mass: NaN, in arrays of the beams' shape as always.
    for field in ("mass_kg", "modulus_gpa", "density_kg_m3"):
        assert getattr(read, field).shape == (1,) and np.isnan(getattr(read, field)).all(), field


def test_result_file_without_frequencies_reads_as_no_result(tmp_path):
    read = beamvib.read_result_file(result_file(tmp_path, "1000 50\n7*10 0\n"))
    assert list(read.status) == ["no-result"]
    assert np.isnan(read.frequency_hz).all() and np.isnan(read.shape).all()
    assert read.thickness_mm.tolist() == [[10] * 7 + [0]]


def test_malformed_or_missing_file_raises_with_its_name(tmp_path):
    path = result_file(tmp_path, EXAMPLE[1])
    data = path.read_bytes()
    path.write_bytes(data.replace(b"     2,", b"     5,", 1))
    with pytest.raises(ValueError) as raised:
        beamvib.read_result_file(path)
    assert str(path) in str(raised.value) and "line 6" in str(raised.value)
    with pytest.raises(FileNotFoundError):
        beamvib.read_result_file(tmp_path / "none.csv")
