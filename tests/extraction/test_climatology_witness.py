"""The climatology's grids against the programs run on the contour files
that the extraction writes for the same time step, level and hemisphere."""
import os
import shutil
import subprocess

import numpy as np
import pytest

netCDF4 = pytest.importorskip("netCDF4")

import field_makers as fm


def programs():
    p_in, p_out = os.environ.get("TONGUESCAN_IN"), os.environ.get("TONGUESCAN_OUT")
    if not p_in or not p_out:
        pytest.skip("program paths not set (run through ctest)")
    return p_in, p_out


@pytest.fixture(scope="module")
def field(tmp_path_factory):
    d = tmp_path_factory.mktemp("field")
    lon, lat = fm.grid(1.0, 1.0, lon0=0.0, descending=True)
    asc = lat[::-1]
    steps = [fm.breaking_waves(lon, asc, phase=p)[::-1] for p in (0.0, 17.0)]
    levels = [320.0, 330.0]
    data = np.stack([np.stack([s, np.roll(s, 40, axis=1)]) for s in steps])
    path = str(d / "pv.nc")
    fm.write_field(path, lon, lat, data, levels=levels, times=[0.0, 6.0], calendar="noleap", packed=True)
    return path


def run_program(exe, tmp, contour_text, hem, level, sense):
    work = tmp / f"run_{sense}_{hem}_{level}"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir()
    (work / "contours.txt").write_text(contour_text)
    out = "streamer.nc" if sense == "in" else "cells.txt"
    (work / "fort.10").write_text(f"contours.txt\n{out}\n{hem}\n{level}\n")
    r = subprocess.run([exe], cwd=work, capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    return work / out


@pytest.mark.parametrize("sense", ["in", "out"])
def test_grids_equal_the_programs(tmp_path, probe, field, sense):
    p_in, p_out = programs()
    out_nc = tmp_path / "clim.nc"
    summary = probe("climatology", field, "pv", 0.0, sense, out_nc, 2).stdout
    assert "failed 0" in summary
    nx, ny, dx = (241, 121, 1.5) if sense == "in" else (720, 361, 0.5)
    total_cells = 0
    with netCDF4.Dataset(out_nc) as ds:
        assert ds.Conventions == "CF-1.8"
        assert ds["time"].calendar == "noleap"
        assert list(ds["level"][:]) == [320.0, 330.0]
        assert ds["lon"][0] == -180.0 and ds["lat"][0] == -90.0 and len(ds["lon"]) == nx and len(ds["lat"]) == ny
        for t in range(2):
            for k, level in enumerate((320, 330)):
                for hem in ("nh", "sh"):
                    grid = np.asarray(ds[f"streamer_{hem}"][t, k], dtype=np.int32)
                    cf = tmp_path / "c.txt"
                    probe("contour", field, "pv", 0.0, "a" if sense == "in" else "b", cf, t, k, hem)
                    got = run_program(p_in if sense == "in" else p_out, tmp_path, cf.read_text(), hem, level, sense)
                    if sense == "in":
                        with netCDF4.Dataset(got) as s:
                            ref = np.asarray(s["STREAMER"][0, 0], dtype=np.float32)
                        assert np.array_equal(grid, ref.astype(np.int32)), f"{hem} {level} t={t}"
                        assert np.array_equal(ref, ref.astype(np.int32))
                    else:
                        cells = set()
                        for line in got.read_text().splitlines():
                            f = line.split()
                            lon_c, lat_c = float(f[7]), float(f[8])
                            i = int(round(((lon_c + 180.0) % 360.0) / dx))
                            j = int(round((lat_c + 90.0) / dx))
                            cells.add((j, i))
                        mine = set(zip(*np.nonzero(grid)))
                        assert mine == cells, f"{hem} {level} t={t}"
                    total_cells += int((grid > 0).sum())
    assert total_cells > 100  # the field has streamers in this sense


def test_jobs_do_not_change_the_file(tmp_path, probe, field):
    a, b = tmp_path / "a.nc", tmp_path / "b.nc"
    probe("climatology", field, "pv", 0.0, "in", a, 1)
    probe("climatology", field, "pv", 0.0, "in", b, 2)
    with netCDF4.Dataset(a) as x, netCDF4.Dataset(b) as y:
        for v in ("streamer_nh", "streamer_sh"):
            assert np.array_equal(x[v][:], y[v][:])
