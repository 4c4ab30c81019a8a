"""Where the tests find the build, the programs and the shared contour data.

The ctest entry sets TONGUESCAN_BUILD_DIR and TONGUESCAN_SHARED_DATA; run by
hand, the defaults are the build tree next to the sources and the data
directory of the development machines.
"""

import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

source_dir = pathlib.Path(__file__).resolve().parents[2]
build_dir = pathlib.Path(os.environ.get("TONGUESCAN_BUILD_DIR", source_dir / "build"))
shared_data = pathlib.Path(os.environ.get("TONGUESCAN_SHARED_DATA", source_dir.parent / "shared" / "data"))
fixtures = pathlib.Path(__file__).resolve().parent / "fixtures"

program_of = {"in": "tonguescan_in", "out": "tonguescan_out"}


def program(sense):
    exe = build_dir / "driver" / program_of[sense]
    if not exe.exists():
        pytest.skip(f"{exe} is not built")
    return exe


def need_shared_data():
    if not (shared_data / "index.tsv").exists():
        pytest.skip(f"no shared contour data at {shared_data}")
    return shared_data


def read_run_file(path):
    lines = pathlib.Path(path).read_text().splitlines()
    return {"contours": lines[0].strip(), "output": lines[1].strip().strip("'\""), "hem": lines[2].strip()[:2],
            "level": int(lines[3].split()[0])}


def selected_points(contour_file, hem, level):
    """The selected records' longitudes and latitudes as float32.

    Decimal text goes through a double: for values with at most seven
    significant digits that is the correctly rounded float32 the programs
    read (a short decimal is never close enough to a float32 midpoint for
    the double rounding to matter).
    """
    lon, lat = [], []
    for line in pathlib.Path(contour_file).read_text().splitlines():
        f = line.replace(",", " ").split()
        if not f:
            continue
        dated = len(f) == 9
        code, lev = (f[4], f[5]) if dated else (f[1], f[2])
        if code == hem and int(lev) == level:
            lon.append(float(f[-2]))
            lat.append(float(f[-1]))
    return np.array(lon, dtype=np.float32), np.array(lat, dtype=np.float32)


def run_program(sense, case_dir, workdir):
    """Copies a case to workdir and runs the program there; returns its directory."""
    dest = pathlib.Path(workdir) / pathlib.Path(case_dir).name
    shutil.copytree(case_dir, dest, ignore=shutil.ignore_patterns("expected"))
    done = subprocess.run([str(program(sense))], cwd=dest, capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    return dest


def cells_of_list(path):
    """(lon 0..359.5, lat) of every line of a cell list, in file order."""
    out = []
    for line in pathlib.Path(path).read_text().splitlines():
        f = line.split()
        out.append((float(f[-3]), float(f[-2])))
    return out


def cells_of_grid_out(grid):
    """The cell list's (lon, lat) of a 0.5-degree grid, in the list's order:
    west to east from longitude -180 shown as 180, south to north."""
    values = grid.values
    out = []
    for i, lon in enumerate(grid["lon"].values):
        for j, lat in enumerate(grid["lat"].values):
            if round(float(values[j, i])) != 0:
                shown = float(lon) + 360.0 if lon < 0 else float(lon)
                out.append((shown, float(lat)))
    return out


@pytest.fixture
def scratch(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path
