"""The climatology on the field's own grid (--grid field), what lies under
its streamers (--mean-of) and the date of every row of its table.

Witnesses: the default run on the program's grid (itself tied to the
programs by test_climatology_witness.py) for fields made on that grid, in
every longitude convention and latitude order; numpy for the area-weighted
means over the grids the file holds, with netCDF4's own masking and
unpacking of the variables; cftime for the dates."""
import csv

import numpy as np
import pytest

netCDF4 = pytest.importorskip("netCDF4")

import field_makers as fm
from command_runs import tonguescan

TIMES = [0.0, 6.0]
UNITS = "hours since 2003-02-29 18:00:00"  # a date of the 360_day calendar only


def climatology(cwd, field, sense, *extra):
    r = tonguescan(cwd, "climatology", "--field", field, "--var", "pv", "--threshold", "2", "--sense", sense,
                   "--quiet", *extra)
    assert r.returncode == 0, r.stderr
    return r


def grids(path):
    with netCDF4.Dataset(path) as ds:
        return (np.asarray(ds["lon"][:]), np.asarray(ds["lat"][:]),
                {h: np.asarray(ds[f"streamer_{h}"][:]) for h in ("nh", "sh") if f"streamer_{h}" in ds.variables})


def table_of(path):
    with netCDF4.Dataset(path) as ds:
        out = {}
        for name, v in ds.variables.items():
            if name.startswith("streamer_") and v.dimensions[:1] == ("streamer",):
                key = name[len("streamer_"):]
                if v.dtype == "S1":
                    out[key] = [str(row) for row in np.asarray(v[:])]  # UTF-8 text: one str per row
                else:
                    v.set_auto_mask(False)
                    out[key] = np.asarray(v[:])
        return out


def program_spacing(sense):
    return 1.5 if sense == "in" else 0.5


def waves(lon, lat, phase):
    """pv on (lat, lon) for any order and convention of the coordinates."""
    order = np.argsort(lat)
    asc = np.asarray(lat)[order]
    f = 2.0 + 2.0 * fm.breaking_waves(np.asarray(lon, dtype=np.float64), asc, phase=phase)
    out = np.empty_like(f)
    out[order] = f
    return out


def write_pv(path, lon, lat, **kw):
    data = np.stack([waves(lon, lat, p) for p in (0.0, 13.0)])
    fm.write_field(str(path), lon, lat, data, times=TIMES, time_units=UNITS, calendar="360_day", **kw)


# --- the field's grid -------------------------------------------------------

@pytest.mark.parametrize("sense", ["in", "out"])
def test_on_the_program_grid_the_field_grid_is_the_default(tmp_path, sense):
    """A field made on the program's own grid (the inside program's 241
    columns end at 180, the outside's 720 at 179.5): the same numbers, the
    same coordinates and the same table."""
    d = program_spacing(sense)
    nx, ny = (241, 121) if sense == "in" else (720, 361)
    write_pv(tmp_path / "pv.nc", -180.0 + d * np.arange(nx), -90.0 + d * np.arange(ny))
    climatology(tmp_path, "pv.nc", sense, "--output", "program.nc")
    climatology(tmp_path, "pv.nc", sense, "--output", "field.nc", "--grid", "field")
    a, b = grids(tmp_path / "program.nc"), grids(tmp_path / "field.nc")
    assert np.array_equal(a[0], b[0]) and np.array_equal(a[1], b[1])
    for h in ("nh", "sh"):
        assert a[2][h].shape == (2, 1, ny, nx)
        assert np.array_equal(a[2][h], b[2][h]), h
        assert (a[2][h] > 0).sum() > 50, h  # the field has streamers in this sense and hemisphere
    ta, tb = table_of(tmp_path / "program.nc"), table_of(tmp_path / "field.nc")
    assert ta.keys() == tb.keys()
    assert ta["output"] == ["program.nc"] * len(ta["output"])
    for k in ta.keys() - {"output"}:
        assert list(ta[k]) == list(tb[k]), k


def copies(d):
    """One field in several conventions at the program's spacing d: the
    longitudes of each copy as its file stores them, and its latitudes."""
    n = int(round(360.0 / d))
    east = d * np.arange(n)
    lat = -90.0 + d * np.arange(int(round(180.0 / d)) + 1)
    return {
        "0..360": (east, lat),
        "-180..180": (east - 180.0, lat),
        "0..360 closed": (d * np.arange(n + 1), lat),
        "descending": (east, lat[::-1]),
        "westward -180..180": ((east - 180.0)[::-1], lat),
    }


@pytest.mark.parametrize("sense", ["in", "out"])
@pytest.mark.parametrize("copy", list(copies(1.5)))
def test_every_longitude_convention_and_latitude_order_gives_the_same_streamers(tmp_path, sense, copy):
    """Each copy's numbers, cell by cell at the same place, are those of the
    default run on the program's grid; a place held twice (a closing
    column) holds the same number twice; lat and lon are the file's own."""
    d = program_spacing(sense)
    lon, lat = copies(d)[copy]
    write_pv(tmp_path / "pv.nc", lon, lat)
    climatology(tmp_path, "pv.nc", sense, "--output", "program.nc")
    climatology(tmp_path, "pv.nc", sense, "--output", "field.nc", "--grid", "field")
    p_lon, p_lat, want = grids(tmp_path / "program.nc")
    f_lon, f_lat, got = grids(tmp_path / "field.nc")
    assert np.array_equal(f_lon, lon.astype(np.float32)) and np.array_equal(f_lat, lat.astype(np.float32))
    # Where each of the copy's cells lies on the program's grid: its
    # longitude brought into [-180, 180), as the contour's are.
    i = np.rint(((f_lon + 180.0) % 360.0) / d).astype(int)
    j = np.rint((f_lat + 90.0) / d).astype(int)
    for h in ("nh", "sh"):
        assert (got[h] > 0).sum() > 50, h
        assert np.array_equal(got[h], want[h][:, :, j][:, :, :, i]), h


@pytest.mark.parametrize("sense", ["in", "out"])
def test_a_regional_field_holds_the_streamers_of_the_global_one(tmp_path, sense):
    """Windows of one global field (a polar cap down to 12 degrees of each
    hemisphere, and the southern one on a grid offset by half a step) give
    the global field-grid numbers on their cells: the southern window needs
    rows its grid does not hold to mirror into."""
    lon = np.arange(360) * 1.0
    lat = -89.5 + np.arange(180) * 1.0
    write_pv(tmp_path / "global.nc", lon, lat)
    climatology(tmp_path, "global.nc", sense, "--output", "global_out.nc", "--grid", "field")
    _, _, whole = grids(tmp_path / "global_out.nc")
    for h, rows in (("nh", lat > 12.0), ("sh", lat < -12.0)):
        write_pv(tmp_path / f"{h}.nc", lon, lat[rows])
        climatology(tmp_path, f"{h}.nc", sense, "--output", f"{h}_out.nc", "--grid", "field", "--hem", h)
        _, w_lat, part = grids(tmp_path / f"{h}_out.nc")
        assert np.array_equal(w_lat, lat[rows].astype(np.float32))
        assert (part[h] > 0).sum() > 50, h
        assert np.array_equal(part[h], whole[h][:, :, rows]), h


def test_grid_field_is_refused_for_the_legacy_outputs(tmp_path):
    write_pv(tmp_path / "pv.nc", np.arange(180) * 2.0, -90.0 + 2.0 * np.arange(91))
    r = tonguescan(tmp_path, "climatology", "--field", "pv.nc", "--var", "pv", "--threshold", "2", "--sense", "in",
                   "--format", "legacy", "--output", "legacy", "--grid", "field")
    assert r.returncode == 64, r.stderr
    assert len(r.stderr.splitlines()) == 1 and "--grid field" in r.stderr
    assert not (tmp_path / "legacy").exists()


# --- what lies under the streamers ------------------------------------------

def add_variable(path, name, values, dims, packed=False, missing=None, fill=-999.0):
    """Adds `values` as variable `name` along `dims`: packed into shorts
    (scale_factor, add_offset, _FillValue) or as floats with a
    missing_value; `missing` marks cells to store as missing; NaN values
    stay NaN."""
    with netCDF4.Dataset(path, "a") as ds:
        if packed:
            v = ds.createVariable(name, "i2", dims, fill_value=np.int16(-32767))
            finite = values[np.isfinite(values)]
            v.scale_factor = (finite.max() - finite.min()) / 60000.0
            v.add_offset = (finite.max() + finite.min()) / 2.0
        else:
            v = ds.createVariable(name, "f4", dims)
            v.missing_value = np.float32(fill)
        v.set_auto_maskandscale(False)
        if packed:
            raw = np.round((values - v.add_offset) / v.scale_factor)
            raw = np.where(np.isfinite(raw), raw, -32767).astype(np.int16)
            if missing is not None:
                raw[missing] = -32767
        else:
            raw = values.astype(np.float32)
            if missing is not None:
                raw[missing] = np.float32(fill)
        v[:] = raw


@pytest.fixture(scope="module")
def with_winds(tmp_path_factory):
    """pv on levels 320 and 330 on a 0..360, north-to-south 1-degree grid,
    with wind (time, level, lat, lon: floats, some missing, some NaN) and
    rain (time, lat, lon: packed shorts, some missing, and missing
    everywhere at the second time step)."""
    d = tmp_path_factory.mktemp("winds")
    lon = np.arange(360) * 1.0
    lat = 90.0 - np.arange(181) * 1.0
    pv = np.stack([np.stack([waves(lon, lat, 9.0 * t + 20.0 * k) for k in range(2)]) for t in range(2)])
    path = d / "pv.nc"
    fm.write_field(str(path), lon, lat, pv, levels=[320.0, 330.0], times=TIMES, time_units=UNITS,
                   calendar="360_day")
    rng = np.random.default_rng(19)
    LON, LAT = np.meshgrid(lon, lat)
    wind = np.stack([np.stack([20.0 + 15.0 * np.cos(np.radians(LON * (k + 1) + 40 * t)) * np.cos(np.radians(LAT))
                               + rng.normal(0, 1, LON.shape) for k in range(2)]) for t in range(2)])
    wind_missing = rng.random(wind.shape) < 0.05
    wind[rng.random(wind.shape) < 0.03] = np.nan
    add_variable(path, "wind", wind, ("time", "level", "lat", "lon"), missing=wind_missing)
    rain = np.stack([np.abs(np.sin(np.radians(3 * LON + t * 30)) * np.sin(np.radians(2 * LAT))) * 8.0
                     for t in range(2)])
    rain_missing = rng.random(rain.shape) < 0.1
    rain_missing[1] = True
    add_variable(path, "rain", rain, ("time", "lat", "lon"), packed=True, missing=rain_missing)
    # Beside them: a variable on another grid and one on another time axis.
    with netCDF4.Dataset(path, "a") as ds:
        ds.createDimension("lat2", 91)
        la = ds.createVariable("lat2", "f4", ("lat2",))
        la.units = "degrees_north"
        la[:] = 90.0 - 2.0 * np.arange(91)
        v = ds.createVariable("coarse", "f4", ("time", "lat2", "lon"))
        v[:] = np.zeros((2, 91, 360))
        ds.createDimension("time2", 1)
        t2 = ds.createVariable("time2", "f8", ("time2",))
        t2.units, t2.calendar, t2.standard_name = UNITS, "360_day", "time"
        t2[:] = [0.0]
        v = ds.createVariable("once", "f4", ("time2", "lat", "lon"))
        v[:] = np.zeros((1, 181, 360))
    return path


def area_weights(lat):
    """sin(upper) - sin(lower) of each row, its edges halfway to the
    neighbouring rows (half a step beyond the first and last), clipped to
    the poles."""
    lat = np.asarray(lat, dtype=np.float64)
    mid = (lat[1:] + lat[:-1]) / 2.0
    edges = np.concatenate([[lat[0] - (lat[1] - lat[0]) / 2.0], mid, [lat[-1] + (lat[-1] - lat[-2]) / 2.0]])
    edges = np.radians(np.clip(edges, -90.0, 90.0))
    return np.abs(np.sin(edges[1:]) - np.sin(edges[:-1]))


@pytest.mark.parametrize("sense", ["in", "out"])
def test_means_under_the_streamers_are_numpy_s_on_the_written_grids(tmp_path, with_winds, sense):
    climatology(tmp_path, with_winds, sense, "--output", "clim.nc", "--grid", "field", "--mean-of", "wind,rain",
                "--metrics", "m.csv", "--jobs", "3")
    _, lat, got = grids(tmp_path / "clim.nc")
    table = table_of(tmp_path / "clim.nc")
    with netCDF4.Dataset(with_winds) as ds:
        wind = np.ma.filled(ds["wind"][:].astype(np.float64), np.nan)
        rain = np.ma.filled(ds["rain"][:].astype(np.float64), np.nan)
    w = area_weights(lat)[:, None] * np.ones(got["nh"].shape[-1])
    n = len(table["number"])
    assert n > 5
    times = [0.0, 6.0]
    levels = [320.0, 330.0]
    empty_rain = skipped = 0
    for r in range(n):
        t, k = times.index(table["time"][r]), levels.index(float(table["level"][r]))
        cells = got[table["hemisphere"][r]][t, k] == table["number"][r]
        for name, values in (("wind", wind[t, k]), ("rain", rain[t])):
            valid = cells & np.isfinite(values)
            mean, low, high = (table[f"{name}_{s}"][r] for s in ("mean", "min", "max"))
            if not valid.any():
                assert np.isnan(mean) and np.isnan(low) and np.isnan(high)
                empty_rain += name == "rain"
                continue
            assert mean == pytest.approx(np.sum(w[valid] * values[valid]) / np.sum(w[valid]), rel=1e-12, abs=1e-12)
            assert (low, high) == (values[valid].min(), values[valid].max())
            skipped += int(valid.sum() < cells.sum())
    assert empty_rain >= 1  # the second time step has no rain at all
    assert skipped > 2  # missing values lay under streamers

    with open(tmp_path / "m.csv", newline="") as f:
        rows = list(csv.DictReader(f, strict=True))
    assert list(rows[0])[-6:] == ["wind_mean", "wind_min", "wind_max", "rain_mean", "rain_min", "rain_max"]
    assert len(rows) == n
    for r, row in enumerate(rows):
        for name in ("wind", "rain"):
            for s in ("mean", "min", "max"):
                value, text = table[f"{name}_{s}"][r], row[f"{name}_{s}"]
                if np.isnan(value):
                    assert text == ""
                else:
                    assert float(text) == value and len(text) <= len(repr(float(value)))


def test_means_with_the_program_grid_are_those_of_the_field_grid(tmp_path, with_winds):
    climatology(tmp_path, with_winds, "in", "--output", "a.nc", "--mean-of", "wind", "--hem", "nh")
    climatology(tmp_path, with_winds, "in", "--output", "b.nc", "--mean-of", "wind", "--hem", "nh", "--grid",
                "field")
    a, b = table_of(tmp_path / "a.nc"), table_of(tmp_path / "b.nc")
    assert grids(tmp_path / "a.nc")[2]["nh"].shape[-1] == 241
    for s in ("mean", "min", "max"):
        assert np.array_equal(a[f"wind_{s}"], b[f"wind_{s}"], equal_nan=True)


@pytest.mark.parametrize("variable, why", [("nope", "not in the file"), ("coarse", "another grid"),
                                           ("once", "another time axis"), ("wind,nope", "not in the file")])
def test_a_mean_of_variable_that_does_not_fit_is_one_line_status_1_nothing_written(tmp_path, with_winds, variable,
                                                                                     why):
    r = tonguescan(tmp_path, "climatology", "--field", with_winds, "--var", "pv", "--threshold", "2", "--sense", "in",
                   "--output", "clim.nc", "--mean-of", variable)
    assert r.returncode == 1, r.stderr
    lines = r.stderr.splitlines()
    assert len(lines) == 1 and why in lines[0] and variable.split(",")[-1] in lines[0], r.stderr
    assert list(tmp_path.iterdir()) == []


# --- the date of every row ----------------------------------------------------

@pytest.mark.parametrize("sense", ["in", "out"])
def test_every_row_carries_its_run_s_date(tmp_path, with_winds, sense):
    cftime = pytest.importorskip("cftime")
    climatology(tmp_path, with_winds, sense, "--output", "clim.nc", "--metrics", "m.csv")
    table = table_of(tmp_path / "clim.nc")
    want = [cftime.num2date(t, UNITS, calendar="360_day").strftime("%Y-%m-%d %H") for t in table["time"]]
    assert len(want) > 5 and len(set(want)) == 2
    assert table["date"] == want
    with open(tmp_path / "m.csv", newline="") as f:
        assert [row["date"] for row in csv.DictReader(f)] == want


def test_a_resumed_climatology_keeps_the_means_of_the_runs_before(tmp_path, with_winds):
    whole, cut = tmp_path / "whole", tmp_path / "cut"
    whole.mkdir()
    cut.mkdir()
    args = ["--output", "clim.nc", "--grid", "field", "--mean-of", "wind,rain", "--jobs", "2", "--metrics", "m.csv"]
    climatology(whole, with_winds, "out", *args)
    r = tonguescan(cut, "climatology", "--field", with_winds, "--var", "pv", "--threshold", "2", "--sense", "out",
                   "--quiet", *args, env={"TONGUESCAN_TEST_KILL": "after-journal:4"})
    assert r.returncode == -9, r.stderr
    climatology(cut, with_winds, "out", *args, "--resume")
    assert (cut / "m.csv").read_bytes() == (whole / "m.csv").read_bytes()
    a, b = table_of(whole / "clim.nc"), table_of(cut / "clim.nc")
    for k in ("wind_mean", "rain_min", "number"):
        assert np.array_equal(a[k], b[k], equal_nan=True), k
    assert np.array_equal(grids(whole / "clim.nc")[2]["nh"], grids(cut / "clim.nc")[2]["nh"])
