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
    d = tmp_path_factory.mktemp("field")
    lon, lat = fm.grid(1.0, 1.0, lon0=0.0, descending=True)
    asc = lat[::-1]
    steps = [np.stack([2.0 + 2.0 * fm.breaking_waves(lon, asc, phase=9.0 * t + 30.0 * k)[::-1] for k in range(2)])
             for t in range(6)]
    path = str(d / "pv.nc")
    fm.write_field(path, lon, lat, np.stack(steps), levels=[320.0, 330.0], times=[6.0 * t for t in range(6)],
                   time_units="hours since 2001-02-27 12:00:00", calendar="360_day", packed=True)
    return path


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
    # 1e-9 km along a contour of some 20000 km: 2e13 points, refused at once
    # (the limit bounds the memory: a run holds 33332 points at most).
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
    exe = os.environ.get("TONGUESCAN")
    if not exe:
        pytest.skip("TONGUESCAN is not set (run through ctest)")
    for args in (["contour", "--layout", "B", "--output", "c.txt"], ["climatology", "--sense", "out", "--output", "c.nc"]):
        r = subprocess.run([exe, *args, "--field", field, "--var", "pv", "--threshold", "2", "--spacing-km", "1e-9",
                            "--times", "2001-02-27T12/2001-02-27T12"],
                           cwd=tmp_path, capture_output=True, text=True, preexec_fn=limit)
        assert r.returncode == 1, r.stderr
        lines = r.stderr.splitlines()
        assert len(lines) == 1 and "more than the 33332" in lines[0] and "--spacing-km" in lines[0], r.stderr
        assert files_of(tmp_path) == []
