"""A file written the way public monthly-mean archives write them (COARDS,
"months since 1958-1-1", packed shorts with missing_value, latitudes north
to south, longitudes 0..357.5, levels in millibar with positive "down",
GRIB leftovers among the attributes, southern PV negative), made by ncgen
from CDL; and what a user does with it: the contour files of each month and
the batch manifest over them, a climatology with a threshold per
hemisphere, run again, quiet, and read by xarray, CDO and NCO. Witnesses:
CDO's showtimestamp and cftime for the dates, ncdump, xarray, netCDF4, NCO's
ncks for the history."""
import os
import re
import shutil
import subprocess

import numpy as np
import pytest

netCDF4 = pytest.importorskip("netCDF4")
cftime = pytest.importorskip("cftime")

import field_makers as fm
from command_runs import tonguescan

LEVELS = [300.0, 250.0]
MONTHS = 3


def cdl_of(values_raw, lon, lat, time_units, calendar=None, extra_time=""):
    nt, nk = values_raw.shape[:2]
    cal = f'\t\ttime:calendar = "{calendar}" ;\n' if calendar else ""
    head = f"""netcdf monthly {{
dimensions:
\tlon = {len(lon)} ;
\tlat = {len(lat)} ;
\tlevel = {nk} ;
\ttime = UNLIMITED ; // ({nt} currently)
variables:
\tfloat lat(lat) ;
\t\tlat:units = "degrees_north" ;
\t\tlat:actual_range = 90.f, -90.f ;
\t\tlat:long_name = "Latitude" ;
\tfloat lon(lon) ;
\t\tlon:units = "degrees_east" ;
\t\tlon:long_name = "Longitude" ;
\t\tlon:actual_range = 0.f, 357.5f ;
\tfloat level(level) ;
\t\tlevel:units = "millibar" ;
\t\tlevel:long_name = "Level" ;
\t\tlevel:positive = "down" ;
\t\tlevel:GRIB_id = 100s ;
\t\tlevel:GRIB_name = "hPa" ;
\t\tlevel:standard_name = "air_pressure" ;
\tdouble time(time) ;
\t\ttime:long_name = "Time" ;
\t\ttime:delta_t = "0000-01-00 00:00:00" ;
\t\ttime:avg_period = "0000-01-00 00:00:00" ;
\t\ttime:units = "{time_units}" ;
{cal}{extra_time}\tshort pv(time, level, lat, lon) ;
\t\tpv:long_name = "Monthly mean potential vorticity" ;
\t\tpv:valid_range = -32766s, 32766s ;
\t\tpv:units = "10**-6 K m**2 kg**-1 s**-1" ;
\t\tpv:add_offset = 0.f ;
\t\tpv:scale_factor = 0.0002f ;
\t\tpv:missing_value = 32767s ;
\t\tpv:precision = 4s ;
\t\tpv:GRIB_id = 4s ;
\t\tpv:var_desc = "Potential Vorticity" ;
\t\tpv:statistic = "Mean" ;

// global attributes:
\t\t:Conventions = "COARDS" ;
\t\t:title = "monthly mean from the test archive" ;
\t\t:history = "created 1997/03/11 by a test" ;
data:
"""
    body = [" lat = " + ", ".join(f"{v:g}" for v in lat) + " ;\n",
            " lon = " + ", ".join(f"{v:g}" for v in lon) + " ;\n",
            " level = " + ", ".join(f"{v:g}" for v in LEVELS[:nk]) + " ;\n"]
    return head + "".join(body)


def write_archive(path, time_units="months since 1958-1-1", times=None, calendar=None, months=MONTHS):
    """ncgen writes it from CDL: no netCDF library of Python in between."""
    lon = np.arange(0.0, 360.0, 2.5)
    lat = np.arange(90.0, -90.1, -2.5)
    asc = lat[::-1]
    values = []
    for t in range(months):
        step = []
        for k in range(len(LEVELS)):
            f = 2.0 + 2.0 * fm.breaking_waves(lon, asc, phase=11.0 * t + 25.0 * k)[::-1]
            step.append(np.where(lat[:, None] < 0, -f, f))  # southern PV is negative
        values.append(step)
    raw = np.round(np.array(values) / 0.0002).astype(np.int16)
    raw[0, 0, 40, 7] = 32767  # a missing value in the southern mid-latitudes
    times = list(range(months)) if times is None else times
    text = cdl_of(raw, lon, lat, time_units, calendar)
    text += " time = " + ", ".join(str(v) for v in times) + " ;\n"
    text += " pv = " + ", ".join(str(int(v)) for v in raw.ravel()) + " ;\n}\n"
    cdl = str(path) + ".cdl"
    with open(cdl, "w") as f:
        f.write(text)
    subprocess.run(["ncgen", "-k", "nc4", "-o", str(path), cdl], check=True)
    return str(path)


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    if shutil.which("ncgen") is None:
        pytest.skip("ncgen is not installed")
    return write_archive(tmp_path_factory.mktemp("archive") / "pv.mon.mean.nc")


def need(tool):
    if shutil.which(tool) is None:
        pytest.skip(f"{tool} is not installed")


def stamps(names, prefix):
    return [n[len(prefix):len(prefix) + 10] for n in sorted(names)]


# --- calendar months and years ------------------------------------------

def tiny_time_file(path, units, calendar, values):
    """A field of four by three points whose only interest is its time axis."""
    cal = f'time:calendar = "{calendar}" ;' if calendar else ""
    path.with_suffix(".cdl").write_text(f"""netcdf t {{
dimensions: lon = 4 ; lat = 3 ; time = UNLIMITED ;
variables:
  float lon(lon) ; lon:units = "degrees_east" ;
  float lat(lat) ; lat:units = "degrees_north" ;
  double time(time) ; time:units = "{units}" ; {cal}
  float pv(time, lat, lon) ;
data:
  lon = 0, 90, 180, 270 ; lat = -60, 0, 60 ; time = {", ".join(str(v) for v in values)} ;
}}
""")
    subprocess.run(["ncgen", "-k", "nc4", "-o", str(path), str(path.with_suffix(".cdl"))], check=True)


CALENDAR_CASES = {
    "months standard": ("months since 1958-1-15 06:00", "standard"),
    "months no calendar": ("months since 1958-1-1", None),
    "months noleap": ("months since 1958-1-15 06:00", "noleap"),
    "months 360_day": ("months since 1958-1-15 06:00", "360_day"),
    "months proleptic": ("months since 1958-1-15 06:00", "proleptic_gregorian"),
    "years standard": ("years since 1850-3-1", "standard"),
    "years 360_day": ("years since 1850-3-1", "360_day"),
}
MONTH_VALUES = [-13, -1, 0, 1, 11, 12, 25, 1200]


@pytest.mark.parametrize("case", CALENDAR_CASES)
def test_calendar_months_give_the_dates_cdo_reads(tmp_path, case):
    need("ncgen")
    need("cdo")
    units, calendar = CALENDAR_CASES[case]
    path = tmp_path / "t.nc"
    tiny_time_file(path, units, calendar, MONTH_VALUES)
    r = tonguescan(tmp_path, "contour", "--field", path, "--var", "pv", "--threshold", "0", "--layout", "B",
                   "--output", "c_{time}.txt", "--quiet")
    assert r.returncode == 0 and r.stderr == "", r.stderr
    mine = stamps((p.name for p in tmp_path.glob("c_*.txt")), "c_")
    cdo = subprocess.run(["cdo", "-s", "showtimestamp", str(path)], capture_output=True, text=True, check=True)
    want = sorted(re.sub(r"[-T:]", "", s)[:10] for s in cdo.stdout.split())
    assert mine == want
    if calendar == "360_day" and units.startswith("months"):
        # cftime decodes calendar months in this calendar only: a second witness
        got = cftime.num2date(MONTH_VALUES, units, calendar="360_day")
        assert mine == sorted(d.strftime("%Y%m%d%H") for d in got)


def test_a_fraction_of_a_month_is_one_line_and_status_1(tmp_path):
    need("ncgen")
    path = tmp_path / "t.nc"
    tiny_time_file(path, "months since 1958-1-1", None, [0, 0.5, 1])
    (tmp_path / "out").mkdir()
    for command in (["contour", "--layout", "B", "--output", "out/c_{time}.txt"],
                    ["climatology", "--sense", "out", "--output", "out/clim.nc"]):
        r = tonguescan(tmp_path, *command, "--field", path, "--var", "pv", "--threshold", "0")
        assert r.returncode == 1, r.stderr
        lines = r.stderr.splitlines()
        assert len(lines) == 1 and "time value 0.5 of time is not a whole number of months" in lines[0], r.stderr
        assert list((tmp_path / "out").iterdir()) == []


def test_one_date_selects_that_day_or_that_time(tmp_path, archive):
    r = tonguescan(tmp_path, "contour", "--field", archive, "--var", "pv", "--threshold", "2", "--layout", "B",
                   "--output", "c.txt", "--times", "1958-02-01", "--hem", "nh", "--levels", "300")
    assert r.returncode == 0, r.stderr
    dates = {tuple(line.split()[:4]) for line in (tmp_path / "c.txt").read_text().splitlines()}
    assert dates == {("1958", "02", "01", "00")}
    r = tonguescan(tmp_path, "contour", "--field", archive, "--var", "pv", "--threshold", "2", "--layout", "B",
                   "--output", "d.txt", "--times", "1958-02-01T06")
    assert r.returncode == 1 and "no time step" in r.stderr


# --- a threshold per hemisphere, one contour file per step ---------------

def test_contour_of_each_month_with_a_threshold_per_hemisphere(tmp_path, archive):
    r = tonguescan(tmp_path, "contour", "--field", archive, "--var", "pv", "--threshold", "2", "--threshold-sh",
                   "-2", "--layout", "B", "--output", "pv.mon.nc")
    assert r.returncode == 64, r.stderr
    assert len(r.stderr.splitlines()) == 1 and "{time}" in r.stderr and "3 time steps" in r.stderr
    assert not list(tmp_path.iterdir())

    r = tonguescan(tmp_path, "contour", "--field", archive, "--var", "pv", "--threshold", "2", "--threshold-sh",
                   "-2", "--layout", "B", "--output", "c_{time}.txt")
    assert r.returncode == 0, r.stderr
    names = sorted(p.name for p in tmp_path.glob("c_*.txt"))
    assert names == ["c_1958010100.txt", "c_1958020100.txt", "c_1958030100.txt"]
    for n in names:
        recs = [line.split() for line in (tmp_path / n).read_text().splitlines()]
        assert {tuple(x[:4]) for x in recs} == {(n[2:6], n[6:8], n[8:10], "00")}
        # the southern contour is that of -2 (there is none of 2 around the south pole)
        assert {(x[4], x[6]) for x in recs} == {("nh", "2"), ("sh", "-2")}
        assert all(float(x[8]) < 0 for x in recs if x[4] == "sh")


@pytest.mark.parametrize("sense,layout", [("out", "B"), ("in", "A")])
def test_manifest_then_batch_gives_the_legacy_climatology(tmp_path, archive, sense, layout):
    steps, whole = tmp_path / "steps", tmp_path / "whole"
    (steps / "legacy").mkdir(parents=True)
    whole.mkdir()
    r = tonguescan(steps, "contour", "--field", archive, "--var", "pv", "--threshold", "2", "--threshold-sh", "-2",
                   "--layout", layout, "--output", "c_{time}.txt", "--manifest", "runs.tsv",
                   "--manifest-outputs", "legacy")
    assert r.returncode == 0, r.stderr
    lines = (steps / "runs.tsv").read_text().splitlines()
    assert len(lines) == MONTHS * len(LEVELS) * 2
    first = lines[0].split("\t")
    assert first == ["c_1958010100.txt",
                     "legacy/cells_nh300.txt" if sense == "out" else "legacy/streamer_19580101_00_nh300.nc",
                     "nh", "300"]
    r = tonguescan(steps, "batch", "--sense", sense, "--jobs", "3", "--quiet", "runs.tsv")
    assert r.returncode == 0, r.stderr
    r = tonguescan(whole, "climatology", "--field", archive, "--var", "pv", "--threshold", "2", "--threshold-sh",
                   "-2", "--sense", sense, "--format", "legacy", "--output", "legacy", "--jobs", "3")
    assert r.returncode == 0, r.stderr
    outputs = sorted(p.name for p in (whole / "legacy").iterdir())
    # inside: a data file and its constants file per run; outside: a cell list per level and hemisphere
    assert len(outputs) == (MONTHS * len(LEVELS) * 2 * 2 if sense == "in" else len(LEVELS) * 2)
    assert sorted(p.name for p in (steps / "legacy").iterdir()) == outputs
    for name in outputs:
        assert (steps / "legacy" / name).read_bytes() == (whole / "legacy" / name).read_bytes(), name


# --- the CF file: thresholds, tools, re-runs, quiet ----------------------

def climatology(cwd, archive, *extra, env=None):
    return tonguescan(cwd, "climatology", "--field", archive, "--var", "pv", "--threshold", "2", "--threshold-sh",
                      "-2", "--sense", "out", "--output", "clim.nc", "--jobs", "2", *extra, env=env)


@pytest.fixture(scope="module")
def cf_file(tmp_path_factory, archive):
    d = tmp_path_factory.mktemp("cf")
    r = climatology(d, archive, "--metrics", "m.csv")
    assert r.returncode == 0, r.stderr
    return d


def test_cf_file_records_each_hemisphere_threshold(cf_file):
    with netCDF4.Dataset(cf_file / "clim.nc") as ds:
        assert ds["streamer_nh"].threshold == np.float32(2) and ds["streamer_sh"].threshold == np.float32(-2)
        assert ds.threshold == np.float32(2) and ds.threshold_sh == np.float32(-2)
        hem = list(ds["streamer_hemisphere"][:])
        thr = list(ds["streamer_threshold"][:])
    assert {(h, t) for h, t in zip(hem, thr)} == {("nh", 2.0), ("sh", -2.0)}
    rows = (cf_file / "m.csv").read_text().splitlines()
    col = rows[0].split(",")
    got = {(r.split(",")[col.index("hemisphere")], r.split(",")[col.index("threshold")]) for r in rows[1:]}
    assert got == {("nh", "2"), ("sh", "-2")}


def test_cf_file_reads_cleanly_in_xarray(cf_file, archive):
    xr = pytest.importorskip("xarray")
    with xr.open_dataset(cf_file / "clim.nc") as ds, netCDF4.Dataset(archive) as src:
        for name in ("streamer_hemisphere", "streamer_sense", "streamer_input", "streamer_date"):
            assert all(type(v) is str for v in ds[name].values.tolist()), name
        level = ds["level"]
        for attr in ("standard_name", "units", "positive"):
            assert level.attrs[attr] == src["level"].getncattr(attr), attr
        assert list(level.values) == LEVELS
        # months since 1958-1-1 stored as days since the same date: xarray
        # decodes them to the months that cftime names
        want = [cftime.DatetimeGregorian(1958, m, 1) for m in range(1, MONTHS + 1)]
        got = [cftime.DatetimeGregorian(t.year, t.month, t.day, t.hour) for t in
               (ds["time"].values.astype("datetime64[s]").tolist())]
        assert got == want
        assert re.match(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ: \S*tonguescan climatology --field ", ds.attrs["history"])


HISTORY_LINE = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ: \S*tonguescan "


def history_lines(path):
    with netCDF4.Dataset(path) as ds:
        return ds.history.split("\n")


def test_history_stacks_its_lines_as_the_netcdf_tools_do(tmp_path, cf_file):
    # The CF file's line on top of the archive's own history, as NCO and
    # CDO carry the history of what they read.
    mine = history_lines(cf_file / "clim.nc")
    assert len(mine) == 2 and re.match(HISTORY_LINE + "climatology --field ", mine[0]), mine
    assert mine[1] == "created 1997/03/11 by a test"
    # NCO, given the file, puts its line above and keeps ours as they are
    need("ncks")
    subprocess.run(["ncks", "-O", str(cf_file / "clim.nc"), str(tmp_path / "copy.nc")], check=True)
    copied = history_lines(tmp_path / "copy.nc")
    assert len(copied) == 3 and "ncks -O" in copied[0] and copied[1:] == mine
    # the files made from the climatology do the same
    for command in (["events", "--output", "ev.nc"], ["frequency", "--by", "month", "--output", "fr.nc"]):
        r = tonguescan(tmp_path, command[0], cf_file / "clim.nc", *command[1:], "--quiet")
        assert r.returncode == 0, r.stderr
        made = history_lines(tmp_path / command[-1])
        assert re.match(HISTORY_LINE + command[0] + " ", made[0]) and made[1:] == mine, made


@pytest.mark.parametrize("operator", ["sinfon", "timmean"])
def test_cdo_reads_the_cf_file_without_a_warning(tmp_path, cf_file, operator):
    need("cdo")
    args = ["cdo", operator, str(cf_file / "clim.nc")] + ([str(tmp_path / "mean.nc")] if operator == "timmean" else [])
    r = subprocess.run(args, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert "arning" not in r.stderr + r.stdout, r.stderr
    if operator == "sinfon":
        assert "lonlat" in r.stdout and "1958-03-01" in r.stdout


def test_runs_again_never_repeat_a_row(tmp_path, archive):
    assert climatology(tmp_path, archive, "--metrics", "m.csv").returncode == 0
    first_csv = (tmp_path / "m.csv").read_bytes()
    with netCDF4.Dataset(tmp_path / "clim.nc") as ds:
        rows = len(ds.dimensions["streamer"])
    assert rows > 0 and first_csv.count(b"\n") == rows + 1
    # again, afresh: the same table, replaced with the output
    r = climatology(tmp_path, archive, "--metrics", "m.csv")
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "m.csv").read_bytes() == first_csv
    # --resume of the finished output: one line, nothing touched
    before = {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in tmp_path.iterdir()}
    r = climatology(tmp_path, archive, "--metrics", "m.csv", "--resume")
    assert r.returncode == 0, r.stderr
    assert r.stderr.splitlines() == ["tonguescan: clim.nc is complete already (no interrupted run to resume); "
                                     "nothing changed"]
    assert {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in tmp_path.iterdir()} == before
    # killed, then resumed: still each row once, in the file and in the CSV
    r = climatology(tmp_path, archive, "--metrics", "m.csv", env={"TONGUESCAN_TEST_KILL": "after-journal:4"})
    assert r.returncode == -9
    r = climatology(tmp_path, archive, "--metrics", "m.csv", "--resume")
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "m.csv").read_bytes() == first_csv
    with netCDF4.Dataset(tmp_path / "clim.nc") as ds:
        assert len(ds.dimensions["streamer"]) == rows


def test_quiet_says_nothing_and_the_summary_counts_the_steps_without_contour(tmp_path, archive):
    # southern PV never reaches -4.5 in this file: no southern contour at all
    args = ["--threshold-sh", "-4.5"]
    r = tonguescan(tmp_path, "climatology", "--field", archive, "--var", "pv", "--threshold", "2", *args,
                   "--sense", "out", "--output", "a.nc", "--quiet")
    assert r.returncode == 0 and r.stderr == "", r.stderr
    r = tonguescan(tmp_path, "climatology", "--field", archive, "--var", "pv", "--threshold", "2", *args,
                   "--sense", "out", "--output", "b.nc")
    assert r.returncode == 0
    lines = r.stderr.splitlines()
    assert len(lines) == 1 and re.search(r", (\d+) without contour$", lines[0]), r.stderr
    missing = int(re.search(r", (\d+) without contour$", lines[0]).group(1))
    assert missing == MONTHS * len(LEVELS)
    r = tonguescan(tmp_path, "climatology", "--field", archive, "--var", "pv", "--threshold", "2", *args,
                   "--sense", "out", "--output", "c.nc", "--verbose")
    listed = [l for l in r.stderr.splitlines() if "no closed contour" in l]
    assert len(listed) == missing and all("south pole" in l for l in listed)
    for command in (["--layout", "B", "--output", "q_{time}.txt", "--quiet"],
                    ["--layout", "B", "--output", "v_{time}.txt", "--verbose"]):
        r = tonguescan(tmp_path, "contour", "--field", archive, "--var", "pv", "--threshold", "2", *args, *command)
        assert r.returncode == 0
        if "--quiet" in command:
            assert r.stderr == ""
        else:
            assert len([l for l in r.stderr.splitlines() if "no closed contour" in l]) == missing
            assert f", {missing} without contour" in r.stderr.splitlines()[-1]
