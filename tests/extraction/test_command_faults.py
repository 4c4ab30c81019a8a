"""Faults and hostile input of the contour and climatology subcommands: a
disk that fills, the input named as an output, companion files named as the
metrics table, spacings that would make contours without bound."""
import os
import resource
import signal
import subprocess

import numpy as np
import pytest

netCDF4 = pytest.importorskip("netCDF4")

import field_makers as fm
from command_runs import tonguescan


@pytest.fixture(scope="module")
def field(tmp_path_factory):
    return fm.breaking_wave_steps(tmp_path_factory.mktemp("field"), 6)


def files_of(d):
    return sorted(str(p.relative_to(d)) for p in d.rglob("*") if p.is_file())


def ncdump(path):
    return subprocess.run(["ncdump", str(path)], capture_output=True, text=True, check=True).stdout


def full_disk(limit_bytes):
    """A file-size limit stands in for a full disk: with SIGXFSZ ignored a
    write beyond it fails (EFBIG) as one on a full disk does (ENOSPC)."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit_bytes, limit_bytes))
    return limit


def climatology_limited(cwd, field, fmt, sense, limit, *extra):
    exe = os.environ.get("TONGUESCAN")
    if not exe:
        pytest.skip("TONGUESCAN is not set (run through ctest)")
    out = "clim.nc" if fmt == "cf" else "legacy"
    args = [exe, "climatology", "--field", field, "--var", "pv", "--threshold", "2", "--sense", sense, "--format",
            fmt, "--output", out, "--jobs", "3", "--quiet", *extra]
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, preexec_fn=full_disk(limit) if limit else None)


# The limits fall at the file's creation, in the grids, in the streamer
# table and at the close.
@pytest.mark.parametrize("limit", [20 * 1024, 40 * 1024, 60 * 1024, 80 * 1024])
def test_cf_on_a_full_disk_fails_in_one_line_and_a_resume_gives_the_whole(tmp_path, field, limit):
    whole, cut = tmp_path / "whole", tmp_path / "cut"
    whole.mkdir()
    cut.mkdir()
    assert climatology_limited(whole, field, "cf", "in", None).returncode == 0
    r = climatology_limited(cut, field, "cf", "in", limit)
    # Not a crash in the netCDF library's exit handlers (-11), nor a damaged
    # partial file that a resume cannot open.
    assert r.returncode == 2, r.stderr
    lines = r.stderr.splitlines()
    assert len(lines) == 1 and "clim.nc" in lines[0] and "cannot be written" in lines[0], r.stderr
    assert not (cut / "clim.nc").exists()
    r = climatology_limited(cut, field, "cf", "in", None, "--resume")
    assert r.returncode == 0, r.stderr
    assert files_of(cut) == ["clim.nc"]
    strip = lambda text: "\n".join(l for l in text.splitlines() if "history" not in l)
    assert strip(ncdump(cut / "clim.nc")) == strip(ncdump(whole / "clim.nc"))


@pytest.mark.parametrize("sense", ["in", "out"])
@pytest.mark.parametrize("limit", [8 * 1024, 100 * 1024])
def test_legacy_on_a_full_disk_keeps_its_journal_and_a_resume_gives_the_whole(tmp_path, field, sense, limit):
    whole, cut = tmp_path / "whole", tmp_path / "cut"
    whole.mkdir()
    cut.mkdir()
    assert climatology_limited(whole, field, "legacy", sense, None).returncode == 0
    r = climatology_limited(cut, field, "legacy", sense, limit)
    assert r.returncode == 2, r.stderr
    assert "--resume runs them again" in r.stderr
    assert (cut / "legacy.journal").exists()
    r = climatology_limited(cut, field, "legacy", sense, None, "--resume")
    assert r.returncode == 0, r.stderr
    assert files_of(cut) == files_of(whole)
    for name in files_of(whole):
        assert (cut / name).read_bytes() == (whole / name).read_bytes(), name


def names_of(d, target):
    """The ways a user reaches `target` (in directory d) from d."""
    (d / "sub").mkdir(exist_ok=True)
    link = d / "link.nc"
    if not link.exists():
        link.symlink_to(target)
    return [target.name, "./" + target.name, "sub/../" + target.name, str(target), "link.nc"]


def test_contour_and_climatology_refuse_to_write_over_their_field(tmp_path, field):
    import shutil
    mine = tmp_path / "pv.nc"
    shutil.copy(field, mine)
    before = mine.read_bytes()
    common = ["--field", "pv.nc", "--var", "pv", "--threshold", "2"]
    for name in names_of(tmp_path, mine):
        for args in (["contour", "--layout", "B", "--output", name],
                     ["climatology", "--sense", "in", "--output", name]):
            r = tonguescan(tmp_path, *args, *common)
            assert r.returncode == 64, (args, r.stderr)
            assert len(r.stderr.splitlines()) == 1, r.stderr
            assert mine.read_bytes() == before
    # The legacy directory is emptied when a climatology fails: the field
    # may not be in it.
    r = tonguescan(tmp_path, "climatology", "--sense", "in", "--format", "legacy", "--output", ".", *common)
    assert r.returncode == 64, r.stderr
    assert mine.read_bytes() == before


@pytest.mark.parametrize("metrics", ["clim.nc", "./clim.nc.part", "clim.nc.journal", "clim.nc.streamers", "pv.nc"])
def test_climatology_refuses_its_own_companion_files_as_metrics(tmp_path, field, metrics):
    import shutil
    shutil.copy(field, tmp_path / "pv.nc")
    before = files_of(tmp_path)
    r = tonguescan(tmp_path, "climatology", "--field", "pv.nc", "--var", "pv", "--threshold", "2", "--sense", "in",
                   "--output", "clim.nc", "--metrics", metrics)
    assert r.returncode == 64, r.stderr
    assert "name another file" in r.stderr and len(r.stderr.splitlines()) == 1
    assert files_of(tmp_path) == before


def test_legacy_climatology_refuses_metrics_inside_its_directory(tmp_path, field):
    r = tonguescan(tmp_path, "climatology", "--field", field, "--var", "pv", "--threshold", "2", "--sense", "out",
                   "--format", "legacy", "--output", "legacy", "--metrics", "legacy/m.csv")
    assert r.returncode == 64, r.stderr
    assert files_of(tmp_path) == []


def test_a_spacing_that_makes_too_many_points_is_refused_before_they_are_made(tmp_path, field):
    # 1e-9 km along a contour of some 20000 km: 2e13 points, refused before
    # any is made (the memory limit would stop the making): the contour
    # command refuses the field, the climatology fails those runs.
    # Under the sanitizers the address space is reserved up front (shadow
    # memory), so no limit can be set there; an allocation of that size then
    # ends the process, which fails the test just as well.
    sanitized = os.environ.get("TONGUESCAN_SANITIZED") == "1"

    def limit():
        if not sanitized:
            resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
    exe = os.environ.get("TONGUESCAN")
    if not exe:
        pytest.skip("TONGUESCAN is not set (run through ctest)")
    common = ["--field", field, "--var", "pv", "--threshold", "2", "--spacing-km", "1e-9", "--times",
              "2001-02-27T12/2001-02-27T12", "--levels", "320"]
    r = subprocess.run([exe, "contour", "--layout", "B", "--output", "c.txt", *common], cwd=tmp_path,
                       capture_output=True, text=True, preexec_fn=limit)
    assert r.returncode == 1, r.stderr
    lines = r.stderr.splitlines()
    assert len(lines) == 1 and "more than the 33332" in lines[0] and "--spacing-km 1e-09" in lines[0], r.stderr
    assert files_of(tmp_path) == []
    r = subprocess.run([exe, "climatology", "--sense", "out", "--output", "c.nc", "--jobs", "2", *common],
                       cwd=tmp_path, capture_output=True, text=True, preexec_fn=limit)
    assert r.returncode == 1, r.stderr
    assert r.stderr.count("more than the 33332 a run can hold") == 2, r.stderr
    assert "2 runs, 2 failed" in r.stderr


# --- attributes that change what a field's numbers mean --------------------

def raw_field(path, data, dtype, attrs, level_values=(320.0,), time_attrs=None):
    """One time step and level of `data` (lat, lon) stored as `dtype` with
    the variable attributes `attrs`, written raw (no packing by netCDF4)."""
    lon, lat = fm.grid(2.0, 2.0)
    with netCDF4.Dataset(path, "w") as ds:
        ds.createDimension("time", None)
        t = ds.createVariable("time", "f8", ("time",))
        for k, v in (time_attrs if time_attrs is not None else {"units": "hours since 2001-01-01"}).items():
            setattr(t, k, v)
        t[:] = [0.0]
        ds.createDimension("level", len(level_values))
        lv = ds.createVariable("level", "f8", ("level",))
        lv.units = "K"
        lv[:] = np.asarray(level_values)
        ds.createDimension("lat", len(lat))
        ds.createDimension("lon", len(lon))
        la = ds.createVariable("lat", "f4", ("lat",))
        la.units = "degrees_north"
        la[:] = lat
        lo = ds.createVariable("lon", "f4", ("lon",))
        lo.units = "degrees_east"
        lo[:] = lon
        v = ds.createVariable("pv", dtype, ("time", "level", "lat", "lon"))
        v.set_auto_maskandscale(False)
        for k, a in attrs.items():
            v.setncattr(k, a)
        v[:] = np.broadcast_to(data, (1, len(level_values)) + data.shape)
    return lon, lat


def contour_of(tmp_path, name, threshold):
    r = tonguescan(tmp_path, "contour", "--field", name, "--var", "pv", "--threshold", str(threshold), "--layout", "B",
                   "--output", name + ".txt")
    return r, (tmp_path / (name + ".txt")).read_text() if r.returncode == 0 else None


def test_unsigned_integers_and_valid_ranges_are_honoured(tmp_path):
    lon, lat = fm.grid(2.0, 2.0)
    # Values 0..250 as unsigned bytes: those above 127 are stored negative.
    f = np.round(125.0 + 125.0 * fm.breaking_waves(lon, lat)).clip(0, 250)
    raw_field(tmp_path / "float.nc", f.astype(np.float32), "f4", {})
    raw_field(tmp_path / "unsigned.nc", f.astype(np.uint8).view(np.int8), "i1", {"_Unsigned": "true"})
    ref = contour_of(tmp_path, "float.nc", 190.0)
    got = contour_of(tmp_path, "unsigned.nc", 190.0)
    assert ref[0].returncode == 0 and got[0].returncode == 0, got[0].stderr
    assert got[1] == ref[1] and len(ref[1]) > 1000
    # Beyond valid_range / valid_max a value is missing, as one at the fill.
    cut = np.where(f > 240.0, -999.0, f).astype(np.float32)
    raw_field(tmp_path / "filled.nc", cut, "f4", {"missing_value": np.float32(-999.0)})
    raw_field(tmp_path / "range.nc", f.astype(np.float32), "f4", {"valid_range": np.array([0.0, 240.0], "f4")})
    raw_field(tmp_path / "max.nc", f.astype(np.float32), "f4", {"valid_max": np.float32(240.0)})
    filled = contour_of(tmp_path, "filled.nc", 190.0)
    assert filled[0].returncode == 0, filled[0].stderr
    for name in ("range.nc", "max.nc"):
        r, text = contour_of(tmp_path, name, 190.0)
        assert r.returncode == 0, r.stderr
        assert text == filled[1], name
    assert filled[1] != ref[1]  # the range changed something


@pytest.mark.parametrize("case", ["text scale_factor", "time without units", "NaN level", "level of 1e30"])
def test_fields_that_would_be_misread_are_refused_in_one_line(tmp_path, case):
    lon, lat = fm.grid(2.0, 2.0)
    f = fm.breaking_waves(lon, lat).astype(np.float32)
    attrs, levels, time_attrs, says = {}, (320.0,), None, None
    if case == "text scale_factor":
        attrs, says = {"scale_factor": "0.01"}, "attribute scale_factor is not a number"
    elif case == "time without units":
        time_attrs, levels, says = {}, (320.0, 330.0), "looks like the time"
    elif case == "NaN level":
        levels, says = (320.0, float("nan")), "which is no level"
    else:
        levels, says = (320.0, 1e30), "which is no level"
    raw_field(tmp_path / "f.nc", f, "f4", attrs, levels, time_attrs)
    for args in (["contour", "--layout", "B", "--output", "c.txt"], ["climatology", "--sense", "in", "--output", "c.nc"]):
        r = tonguescan(tmp_path, *args, "--field", "f.nc", "--var", "pv", "--threshold", "0")
        assert r.returncode == 1, r.stderr
        lines = r.stderr.splitlines()
        assert len(lines) == 1 and says in lines[0] and len(lines[0]) < 300, r.stderr
        assert files_of(tmp_path) == ["f.nc"]


# --- what a stopped or killed command leaves --------------------------------

def test_a_stopped_contour_leaves_no_partial_file(tmp_path, field):
    # The SIGTERM of Ctrl-C or of Slurm at the end of a job's time, asked
    # after the second selection.
    r = tonguescan(tmp_path, "contour", "--field", field, "--var", "pv", "--threshold", "2", "--layout", "B",
                   "--output", "c.txt", "--times", "2001-02-27T12", env={"TONGUESCAN_TEST_KILL": "signal:1"})
    assert r.returncode == 128 + signal.SIGTERM, r.stderr
    assert "stopped by SIGTERM; c.txt is not written" in r.stderr
    assert files_of(tmp_path) == []


def test_a_resumed_legacy_climatology_removes_the_hidden_files_of_the_killed_one(tmp_path, field):
    whole, cut = tmp_path / "whole", tmp_path / "cut"
    whole.mkdir()
    cut.mkdir()
    args = ["climatology", "--field", field, "--var", "pv", "--threshold", "2", "--sense", "in", "--format",
            "legacy", "--output", "legacy", "--jobs", "3"]
    assert tonguescan(whole, *args).returncode == 0
    r = tonguescan(cut, *args, env={"TONGUESCAN_TEST_KILL": "after-journal:3"})
    assert r.returncode == -9, r.stderr
    # The journal names the killed process; the data file it was writing
    # when it died is hidden under its pid. Another process's is not ours.
    pids = [line.split()[1] for line in (cut / "legacy.journal").read_text().splitlines() if line.startswith("P ")]
    assert len(pids) == 1
    (cut / "legacy" / f".tonguescan-{pids[0]}-9.tmp").write_text("half a data file")
    (cut / "legacy" / ".tonguescan-1-0.tmp").write_text("not ours")
    r = tonguescan(cut, *args, "--resume")
    assert r.returncode == 0, r.stderr
    assert files_of(cut) == sorted(files_of(whole) + ["legacy/.tonguescan-1-0.tmp"])
    for name in files_of(whole):
        assert (cut / name).read_bytes() == (whole / name).read_bytes(), name
