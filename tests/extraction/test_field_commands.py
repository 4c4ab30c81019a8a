"""The tonguescan command's contour and climatology subcommands: refusals
of bad input, the selections, the legacy format against contour followed by
batch, and resume after a kill."""
import re
import subprocess

import numpy as np
import pytest

netCDF4 = pytest.importorskip("netCDF4")
cftime = pytest.importorskip("cftime")

import field_makers as fm
from command_runs import legacy_reference, tonguescan


TIMES = [0.0, 6.0, 12.0]
UNITS = "hours since 2001-02-27 12:00:00"


@pytest.fixture(scope="module")
def field(tmp_path_factory):
    """Three time steps, two levels; at the second step the southern field of
    level 330 lies wholly above the threshold: no contour there."""
    d = tmp_path_factory.mktemp("field")
    lon, lat = fm.grid(1.0, 1.0, lon0=0.0, descending=True)
    asc = lat[::-1]
    steps = []
    for t in range(len(TIMES)):
        lv = [2.0 + 2.0 * fm.breaking_waves(lon, asc, phase=9.0 * t + 30.0 * k)[::-1] for k in range(2)]
        if t == 1:
            lv[1] = np.where(lat[:, None] < 0, 3.0, lv[1])
        steps.append(np.stack(lv))
    path = str(d / "pv.nc")
    fm.write_field(path, lon, lat, np.stack(steps), levels=[320.0, 330.0], times=TIMES, time_units=UNITS,
                   calendar="360_day", packed=True)
    return path


def dates():
    return [cftime.num2date(t, UNITS, calendar="360_day") for t in TIMES]


def files_of(d):
    return sorted(str(p.relative_to(d)) for p in d.rglob("*") if p.is_file())


# --- bad input ------------------------------------------------------------

def bad_inputs(d):
    lon, lat = fm.grid(2.0, 2.0)
    f = fm.breaking_waves(lon, lat)[None, None]
    cases = {}
    p = d / "text.nc"
    p.write_text("not a netCDF file\n")
    cases["not netCDF"] = (p, "pv", [])
    p = d / "ok.nc"
    fm.write_field(str(p), lon, lat, f, levels=[320.0], times=[0.0])
    cases["no such variable"] = (p, "nope", [])
    cases["level not there"] = (p, "pv", ["--levels", "999"])
    cases["time not there"] = (p, "pv", ["--times", "1990-01-01/1990-01-02"])
    p = d / "nolon.nc"
    fm.write_field(str(p), lon, lat, f, levels=[320.0], times=[0.0], lon_attrs="none")
    cases["no longitude"] = (p, "pv", [])
    p = d / "irregular.nc"
    bent = lon.copy()
    bent[7] += 0.5
    fm.write_field(str(p), bent, lat, f, levels=[320.0], times=[0.0])
    cases["irregular grid"] = (p, "pv", [])
    p = d / "calendar.nc"
    fm.write_field(str(p), lon, lat, f, levels=[320.0], times=[0.0], calendar="mayan_long_count")
    cases["unknown calendar"] = (p, "pv", [])
    return cases


BAD = ["not netCDF", "no such variable", "level not there", "time not there", "no longitude", "irregular grid",
       "unknown calendar"]
COMMANDS = {
    "contour": ["contour", "--layout", "B", "--output", "out/c.txt"],
    "climatology cf": ["climatology", "--sense", "in", "--output", "out/c.nc"],
    "climatology legacy": ["climatology", "--sense", "out", "--format", "legacy", "--output", "out/legacy"],
}


@pytest.mark.parametrize("command", COMMANDS)
@pytest.mark.parametrize("case", BAD)
def test_bad_input_one_line_status_1_nothing_left(tmp_path, case, command):
    path, var, extra = bad_inputs(tmp_path)[case]
    (tmp_path / "out").mkdir()
    r = tonguescan(tmp_path, *COMMANDS[command], "--field", path, "--var", var, "--threshold", "0", *extra)
    assert r.returncode == 1, r.stderr
    lines = r.stderr.splitlines()
    assert len(lines) == 1, r.stderr
    assert str(path) in lines[0] and f"variable {var}" in lines[0], lines[0]
    assert list((tmp_path / "out").iterdir()) == []


@pytest.mark.parametrize("args", [["--times", "2001-02"], ["--times", "yesterday"], ["--times", "2001-02-01/"],
                                  ["--levels", "320,,330"], ["--hem", "eq"], ["--layout", "C"],
                                  ["--spacing-km", "-5"]])
def test_malformed_options_are_usage_errors(tmp_path, field, args):
    r = tonguescan(tmp_path, "contour", "--field", field, "--var", "pv", "--threshold", "2", "--layout", "B",
                   "--output", "c.txt", *args)
    assert r.returncode == 64, r.stderr
    assert not (tmp_path / "c.txt").exists()


# --- contour --------------------------------------------------------------

def records(path):
    return [l.split() for l in path.read_text().splitlines()]


def step_records(d, prefix):
    """The records of the files prefix_YYYYMMDDHH.txt of `d`, in time order."""
    return [x for p in sorted(d.glob(f"{prefix}_*.txt")) for x in records(p)]


def test_contour_selections_are_parts_of_the_whole(tmp_path, field):
    assert tonguescan(tmp_path, "contour", "--field", field, "--var", "pv", "--threshold", "2", "--layout", "B",
                      "--output", "all_{time}.txt").returncode == 0
    whole = step_records(tmp_path, "all")
    d = dates()
    r = tonguescan(tmp_path, "contour", "--field", field, "--var", "pv", "--threshold", "2", "--layout", "B",
                   "--output", "part_{time}.txt", "--levels", "330", "--hem", "nh",
                   "--times", f"{d[1].strftime('%Y-%m-%dT%H')}/{d[2].strftime('%Y-%m-%d')}")
    assert r.returncode == 0, r.stderr
    assert sorted(p.name for p in tmp_path.glob("part_*")) == [f"part_{t.strftime('%Y%m%d%H')}.txt" for t in d[1:]]
    part = step_records(tmp_path, "part")
    want = [x for x in whole if x[4] == "nh" and x[5] == "330" and
            (x[0], x[1], x[2], x[3]) in {(f"{t.year:04d}", f"{t.month:02d}", f"{t.day:02d}", f"{t.hour:02d}")
                                         for t in d[1:]}]
    assert part == want and len(want) > 0
    # the missing southern contour at the second step: one line with
    # --verbose, no records
    assert any("south pole" in l and "level 330" in l for l in
               tonguescan(tmp_path, "contour", "--field", field, "--var", "pv", "--threshold", "2", "--layout",
                          "B", "--output", "x_{time}.txt", "--verbose").stderr.splitlines())
    keys = {(x[0], x[1], x[2], x[3], x[4], x[5]) for x in whole}
    assert len(keys) == 3 * 2 * 2 - 1


def test_contour_layout_a_carries_variable_and_date(tmp_path, field):
    r = tonguescan(tmp_path, "contour", "--field", field, "--var", "pv", "--threshold", "2", "--layout", "A",
                   "--output", "a_{time}.txt", "--hem", "sh", "--levels", "320")
    assert r.returncode == 0, r.stderr
    recs = step_records(tmp_path, "a")
    want = {f"pv_{t.year:04d}{t.month:02d}{t.day:02d}_{t.hour:02d}" for t in dates()}
    assert {x[0] for x in recs} == want
    assert all(len(x) == 6 and x[1] == "sh" and x[2] == "320" and x[3] == "2" for x in recs)


def test_spacing_km_resamples_nearly_uniformly(tmp_path, field):
    r = tonguescan(tmp_path, "contour", "--field", field, "--var", "pv", "--threshold", "2", "--layout", "B",
                   "--output", "s.txt", "--spacing-km", "50", "--hem", "nh", "--levels", "320",
                   "--times", "2001-02-27T12/2001-02-27T12")
    assert r.returncode == 0, r.stderr
    pts = np.radians(np.array([[float(x[7]), float(x[8])] for x in records(tmp_path / "s.txt")]))
    lon, lat = pts[:, 0], pts[:, 1]
    lon2, lat2 = np.roll(lon, -1), np.roll(lat, -1)
    c = np.sin(lat) * np.sin(lat2) + np.cos(lat) * np.cos(lat2) * np.cos(lon2 - lon)
    km = 6371.0 * np.arccos(np.clip(c, -1.0, 1.0))
    assert abs(np.median(km) - 50.0) < 2.0 and km.max() < 60.0, (np.median(km), km.max())


# --- climatology: legacy against contour + batch, resume -------------------

@pytest.mark.parametrize("point_test", ["legacy", "exact"])
@pytest.mark.parametrize("sense", ["in", "out"])
def test_legacy_equals_contour_then_batch(tmp_path, field, sense, point_test):
    # The reference batch takes the default, legacy point test.
    ref = legacy_reference(tmp_path, field, sense, dates()) / "legacy"
    mine = tmp_path / "mine"
    mine.mkdir()
    r = tonguescan(mine, "climatology", "--field", field, "--var", "pv", "--threshold", "2", "--sense", sense,
                   "--format", "legacy", "--output", "legacy", "--jobs", "4", "--point-test", point_test)
    assert r.returncode == 0, r.stderr
    assert "1 without contour" in r.stderr and "south pole" not in r.stderr
    assert files_of(mine / "legacy") == files_of(ref)
    assert len(files_of(ref)) == (24 if sense == "in" else 4)
    for name in files_of(ref):
        assert (mine / "legacy" / name).read_bytes() == (ref / name).read_bytes(), name


def ncdump(path):
    text = subprocess.run(["ncdump", str(path)], capture_output=True, text=True, check=True).stdout.replace(
        path.name.rsplit(".", 1)[0], "NAME")
    # The history's time is the first attempt's: only the command must agree.
    return re.sub(r':history = "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ: ', ':history = "TIME: ', text)


def climatology(cwd, field, fmt, sense, *extra, env=None):
    out = "clim.nc" if fmt == "cf" else "legacy"
    return tonguescan(cwd, "climatology", "--field", field, "--var", "pv", "--threshold", "2", "--sense", sense,
                      "--format", fmt, "--output", out, "--jobs", "3", *extra, env=env)


def resume_and_compare(cut, whole, field, fmt, sense):
    """Resumes the climatology in `cut`; its outputs must be those of `whole`."""
    r = climatology(cut, field, fmt, sense, "--resume")
    assert r.returncode == 0, r.stderr
    assert files_of(cut) == files_of(whole)
    if fmt == "cf":
        # history: the command line of the first attempt, as in the other
        assert ncdump(cut / "clim.nc") == ncdump(whole / "clim.nc")
    else:
        for name in files_of(whole):
            assert (cut / name).read_bytes() == (whole / name).read_bytes(), name
    return r


@pytest.mark.parametrize("fmt,sense", [("cf", "in"), ("cf", "out"), ("legacy", "out"), ("legacy", "in")])
@pytest.mark.parametrize("kill", ["after-journal:4", "after-journal:5", "after-output:6", "after-journal:0"])
def test_resume_after_a_kill_gives_the_uninterrupted_outputs(tmp_path, field, fmt, sense, kill):
    whole = tmp_path / "whole"
    cut = tmp_path / "cut"
    whole.mkdir()
    cut.mkdir()
    assert climatology(whole, field, fmt, sense).returncode == 0
    r = climatology(cut, field, fmt, sense, env={"TONGUESCAN_TEST_KILL": kill})
    assert r.returncode == -9, r.stderr
    assert (cut / ("clim.nc.journal" if fmt == "cf" else "legacy.journal")).exists()
    resume_and_compare(cut, whole, field, fmt, sense)


@pytest.mark.parametrize("fmt,sense", [("cf", "in"), ("cf", "out"), ("legacy", "in")])
def test_a_stop_asked_by_a_signal_keeps_what_the_resume_needs(tmp_path, field, fmt, sense):
    # Ctrl-C, or Slurm's SIGTERM at the end of a job's time: the climatology
    # writes no further run, says how to finish, and exits 128 + 15.
    whole = tmp_path / "whole"
    cut = tmp_path / "cut"
    whole.mkdir()
    cut.mkdir()
    assert climatology(whole, field, fmt, sense).returncode == 0
    r = climatology(cut, field, fmt, sense, env={"TONGUESCAN_TEST_KILL": "signal:4"})
    assert r.returncode == 143, r.stderr
    assert "stopped by SIGTERM after 5 of " in r.stderr and "--resume finishes it" in r.stderr
    assert (cut / ("clim.nc.journal" if fmt == "cf" else "legacy.journal")).exists()
    assert not (cut / "clim.nc").exists()
    assert not [p for p in cut.rglob(".tonguescan-*")]
    r = resume_and_compare(cut, whole, field, fmt, sense)
    assert "5 done before" in r.stderr


def test_resume_refuses_the_journal_of_another_climatology(tmp_path, field):
    r = climatology(tmp_path, field, "legacy", "out", env={"TONGUESCAN_TEST_KILL": "after-journal:3"})
    assert r.returncode == -9
    r = tonguescan(tmp_path, "climatology", "--field", field, "--var", "pv", "--threshold", "2.5", "--sense", "out",
                   "--format", "legacy", "--output", "legacy", "--resume")
    assert r.returncode != 0 and "another climatology" in r.stderr
    # the interrupted attempt is still there to be resumed
    assert climatology(tmp_path, field, "legacy", "out", "--resume").returncode == 0


def test_cf_grids_do_not_depend_on_jobs_and_carry_the_input_coordinates(tmp_path, field):
    a, b = tmp_path / "a", tmp_path / "b"
    a.mkdir()
    b.mkdir()
    assert climatology(a, field, "cf", "out").returncode == 0
    r = tonguescan(b, "climatology", "--field", field, "--var", "pv", "--threshold", "2", "--sense", "out",
                   "--output", "clim.nc", "--jobs", "1")
    assert r.returncode == 0
    with netCDF4.Dataset(a / "clim.nc") as x, netCDF4.Dataset(b / "clim.nc") as y:
        for v in ("streamer_nh", "streamer_sh"):
            assert np.array_equal(x[v][:], y[v][:])
        assert x["time"].calendar == "360_day" and x["time"].units == UNITS
        assert list(x["time"][:]) == TIMES and list(x["level"][:]) == [320.0, 330.0]
        assert x["streamer_nh"].shape == (3, 2, 361, 720)
        assert x.Conventions == "CF-1.8" and "climatology" in x.history and x.sense == "out"


def test_field_without_time_or_level_axes(tmp_path):
    """A real field without time or vertical coordinate (cdo's topography):
    one run per hemisphere, named without a date, level 0."""
    import shutil
    if shutil.which("cdo") is None:
        pytest.skip("cdo is not installed (Debian: cdo)")
    subprocess.run(["cdo", "-s", "-f", "nc", "topo", str(tmp_path / "topo.nc")], check=True, capture_output=True)
    r = tonguescan(tmp_path, "climatology", "--field", "topo.nc", "--var", "topo", "--threshold", "0", "--sense",
                   "in", "--format", "legacy", "--output", "legacy", "--jobs", "2")
    assert r.returncode == 0, r.stderr
    assert files_of(tmp_path / "legacy") == ["streamer_nh0.nc", "streamer_nh0.nc_cst", "streamer_sh0.nc",
                                             "streamer_sh0.nc_cst"]
    r = tonguescan(tmp_path, "climatology", "--field", "topo.nc", "--var", "topo", "--threshold", "0", "--sense",
                   "in", "--output", "topo_streamers.nc")
    assert r.returncode == 0, r.stderr
    with netCDF4.Dataset(tmp_path / "topo_streamers.nc") as x:
        assert "time" not in x.variables and x["streamer_nh"].shape == (1, 1, 121, 241)
        marked = 0
        for hem in ("nh", "sh"):  # no contour of 0 around the north pole; Antarctica's coast in the south
            with netCDF4.Dataset(tmp_path / "legacy" / f"streamer_{hem}0.nc") as y:
                grid = np.rint(np.asarray(y["STREAMER"][:]).reshape(121, 241)).astype(np.int16)
            assert np.array_equal(np.asarray(x[f"streamer_{hem}"][0, 0]), grid)
            marked += int(np.count_nonzero(grid))
        assert marked > 100


@pytest.mark.parametrize("fmt", ["cf", "legacy"])
def test_a_second_climatology_on_the_same_output_is_refused(tmp_path, field, fmt):
    import fcntl
    journal = tmp_path / ("clim.nc.journal" if fmt == "cf" else "legacy.journal")
    with open(journal, "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX)  # as a running climatology holds it
        r = climatology(tmp_path, field, fmt, "out")
        assert r.returncode != 0 and "another climatology is running" in r.stderr
        assert files_of(tmp_path) == [journal.name]
    assert climatology(tmp_path, field, fmt, "out").returncode == 0
    assert not journal.exists()


@pytest.mark.parametrize("command", [["batch", "--sense", "out", "manifest"],
                                     ["climatology", "--field", "f.nc", "--var", "pv", "--threshold", "2",
                                      "--sense", "out", "--output", "c.nc"]])
@pytest.mark.parametrize("jobs", ["0", "-3", "4097", "two"])
def test_jobs_out_of_range_names_the_range(tmp_path, command, jobs):
    r = tonguescan(tmp_path, *command, "--jobs", jobs)
    assert r.returncode == 64
    assert r.stderr.splitlines() == [f'tonguescan: --jobs: expected a whole number of worker threads from 1 to 4096, '
                                     f'got "{jobs}" (see tonguescan --help)']


def test_a_longitude_without_units_is_named_as_such(tmp_path):
    # It was reported as a second vertical dimension beside the levels.
    path, var, extra = bad_inputs(tmp_path)["no longitude"]
    r = tonguescan(tmp_path, "contour", "--layout", "B", "--output", "c.txt", "--field", path, "--var", var,
                   "--threshold", "0")
    assert r.returncode == 1
    assert "coordinate lon looks like the longitude but has none of units degrees_east, axis X or standard_name " \
           "longitude" in r.stderr and "vertical" not in r.stderr
