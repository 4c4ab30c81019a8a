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


@pytest.mark.parametrize("sense", ["in", "out"])
def test_legacy_outputs_are_the_programs_bytes(tmp_path, probe, field, sense):
    """The legacy directory holds byte for byte what the programs write when
    run in turn on the contour file of each time step."""
    p_in, p_out = programs()
    work = tmp_path / "mine"
    work.mkdir()
    r = subprocess.run([os.environ["EXTRACTION_PROBE"], "climatology", field, "pv", "0.0", sense, "legacy", "2",
                        "legacy"], cwd=work, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    ref = tmp_path / "ref"
    (ref / "legacy").mkdir(parents=True)
    layout = "a" if sense == "in" else "b"
    dates = ["19790101_00", "19790101_06"]
    for t in range(2):
        contour = ref / f"contours_{t}.txt"
        probe("contour", field, "pv", 0.0, layout, contour)  # every step
        # the programs select by level and hemisphere only: one time step per file
        lines = contour.read_text().splitlines(keepends=True)
        key = ("pv_" + dates[t]) if sense == "in" else " ".join([dates[t][0:4], dates[t][4:6], dates[t][6:8],
                                                                  dates[t][9:11]])
        contour.write_text("".join(l for l in lines if l.startswith(key)))
        for level in (320, 330):
            for hem in ("nh", "sh"):
                out = f"legacy/streamer_{dates[t]}_{hem}{level}.nc" if sense == "in" else f"legacy/cells_{hem}{level}.txt"
                # tonguescan_in takes line 2 whole; tonguescan_out needs a path quoted
                name = out if sense == "in" else f"'{out}'"
                (ref / "fort.10").write_text(f"{contour.name}\n{name}\n{hem}\n{level}\n")
                rr = subprocess.run([p_in if sense == "in" else p_out], cwd=ref, capture_output=True, text=True)
                assert rr.returncode == 0, rr.stdout
    mine = sorted(p.name for p in (work / "legacy").iterdir())
    theirs = sorted(p.name for p in (ref / "legacy").iterdir())
    assert mine == theirs and len(mine) == (16 if sense == "in" else 4)
    for name in mine:
        assert (work / "legacy" / name).read_bytes() == (ref / "legacy" / name).read_bytes(), name
