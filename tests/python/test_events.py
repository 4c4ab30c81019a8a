"""tonguescan events / frequency (the commands and the Python functions)
against witnesses computed apart from the code: the overlap links' connected
components by scipy.sparse.csgraph, areas and centroids by numerical
integration over the cells, paths as great-circle distances, frequencies by
xarray's groupby."""

import subprocess

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import tonguescan
from tonguescan import _core

from conftest import build_dir

pytestmark = pytest.mark.skipif(not getattr(_core, "has_events", False), reason="built without the events library")

# The climatology's grid of the inside sense: 1.5 degrees from (-180, -90).
spacing = 1.5
lon = (-180.0 + np.arange(241) * np.float32(spacing)).astype(np.float64)
lat = (-90.0 + np.arange(121) * np.float32(spacing)).astype(np.float64)
radius_km = 6370.0


def command():
    exe = build_dir / "cli" / "tonguescan"
    if not exe.exists():
        pytest.skip(f"{exe} is not built")
    return exe


def box(grid, number, i0, j0, ni, nj):
    grid[j0:j0 + nj, i0:i0 + ni] = number


def write_climatology(path, hours, nh, sh=None, status_nh=None, status_sh=None, levels=(320.0, 330.0),
                      units="hours since 2000-01-01 00:00:00", calendar="proleptic_gregorian", lat=lat, lon=lon):
    """A climatology file as the command writes it, from grids of streamer
    numbers (time, level, lat, lon) and run status (time, level)."""
    nt, nk = len(hours), len(levels)
    data = {}
    for code, grids, status in (("nh", nh, status_nh), ("sh", sh, status_sh)):
        if grids is None:
            continue
        data[f"streamer_{code}"] = (("time", "level", "lat", "lon"), np.asarray(grids, dtype=np.int16))
        st = np.zeros((nt, nk), np.int8) if status is None else np.asarray(status, np.int8)
        data[f"status_{code}"] = (("time", "level"), st, {"flag_values": np.array([0, 1, 2], np.int8),
                                                        "flag_meanings": "ran no_closed_contour failed"})
    ds = xr.Dataset(data, coords={"time": ("time", np.asarray(hours, np.float64),
                                           {"units": units, "calendar": calendar, "standard_name": "time"}),
                                  "level": ("level", np.asarray(levels, np.float64), {"axis": "Z"}),
                                  "lat": ("lat", lat), "lon": ("lon", lon)})
    ds.attrs.update({"Conventions": "CF-1.8", "sense": "in", "threshold": np.float32(2.0)})
    enc = {n: {"_FillValue": -1} for n in data if n.startswith("streamer_")}
    enc.update({n: {"_FillValue": None} for n in data if n.startswith("status_")})
    for c in ("time", "level", "lat", "lon"):
        enc[c] = {"_FillValue": None}
    ds.to_netcdf(path, encoding=enc, unlimited_dims=["time"])
    return path


def empty(nt, nk=2):
    return np.zeros((nt, nk, len(lat), len(lon)), np.int16)


def tongues_field():
    """Tongues that drift, grow, split and merge, a gap in the record, a
    failed and a contour-less step, on level 320 (nh); level 330 holds two
    tongues that overlap by exactly 3 cells; sh holds none."""
    hours = [0, 6, 12, 18, 24, 30, 54, 60]  # a gap of a day before 54
    g = empty(len(hours))
    # Level 0: tongue 1 drifts east and grows ...
    box(g[0, 0], 1, 10, 90, 6, 4)
    box(g[1, 0], 1, 12, 90, 7, 5)
    box(g[2, 0], 1, 14, 90, 8, 6)
    box(g[2, 0], 2, 60, 95, 5, 5)  # a second tongue appears apart
    # ... splits into two at step 3 (both overlap step 2's tongue 1) ...
    box(g[3, 0], 1, 14, 90, 4, 6)
    box(g[3, 0], 2, 19, 90, 4, 6)
    box(g[3, 0], 3, 61, 95, 5, 5)
    # ... and the pieces merge with the other tongue at step 4.
    box(g[4, 0], 1, 15, 90, 50, 8)
    box(g[5, 0], 1, 16, 90, 50, 8)
    # After the gap: the same place, a new event.
    box(g[6, 0], 1, 16, 90, 50, 8)
    box(g[7, 0], 1, 17, 91, 40, 8)
    # Level 1: a failed step (2) and one without contour (5) between
    # overlapping tongues; two tongues overlapping by 3 cells at 0 -> 1.
    box(g[0, 1], 1, 100, 80, 5, 5)
    box(g[1, 1], 1, 104, 82, 3, 1)  # overlaps 1 column x 1 row ... widened below
    g[1, 1, 82, 102:107] = 1  # 3 cells of overlap with step 0's (columns 102..104)
    g[1, 1, 82, 100:102] = 0
    box(g[1, 1], 2, 200, 100, 3, 3)
    box(g[3, 1], 1, 200, 100, 3, 3)
    box(g[4, 1], 1, 200, 100, 3, 3)
    g[2, 1] = -1
    box(g[6, 1], 1, 200, 100, 3, 3)
    box(g[7, 1], 1, 200, 100, 3, 3)
    status = np.zeros((len(hours), 2), np.int8)
    status[2, 1] = 2
    status[5, 1] = 1
    # The column at 180 repeats the one at -180: a tongue across it.
    box(g[7, 1], 2, 236, 70, 5, 2)
    g[7, 1, 70:72, 0:3] = 2
    return hours, g, status


# --- the witness -----------------------------------------------------------

def cell_integrals(j, i, lat, lon):
    """Area (km^2) and first moment of cell (j, i) by a 40 x 40 midpoint rule."""
    n = 40
    spacing = abs(float(lat[1] - lat[0]))
    h = spacing / 2
    south, north = max(-90.0, lat[j] - h), min(90.0, lat[j] + h)
    phi = np.radians(south + (np.arange(n) + 0.5) * (north - south) / n)
    lam = np.radians(lon[i] - h + (np.arange(n) + 0.5) * spacing / n)
    P, L = np.meshgrid(phi, lam, indexing="ij")
    w = np.cos(P) * np.radians(north - south) / n * np.radians(spacing) / n * radius_km ** 2
    return w.sum(), np.array([(w * np.cos(P) * np.cos(L)).sum(), (w * np.cos(P) * np.sin(L)).sum(),
                              (w * np.sin(P)).sum()])


def distinct_cells(grid, number, lon):
    """Cells of a number, a column a whole turn east of another with the
    same number counted once (its area and moment are that cell's)."""
    turn = int(round(360 / abs(float(lon[1] - lon[0]))))
    js, is_ = np.nonzero(grid == number)
    return [(j, i) for j, i in zip(js, is_)
            if not (i >= turn and lon[i] - lon[i - turn] == 360 and grid[j, i - turn] == number)], len(js)


def centroid(moment):
    x, y, z = moment
    return np.degrees(np.arctan2(y, x)), np.degrees(np.arctan2(z, np.hypot(x, y)))


def great_circle_km(a, b):
    (lo1, la1), (lo2, la2) = np.radians(a), np.radians(b)
    c = np.sin(la1) * np.sin(la2) + np.cos(la1) * np.cos(la2) * np.cos(lo2 - lo1)
    return radius_km * np.arccos(np.clip(c, -1, 1))


def witness_events(path, min_overlap=1):
    """Event grids and table, from the file by the definition."""
    from scipy.sparse import coo_matrix
    from scipy.sparse.csgraph import connected_components

    ds = xr.open_dataset(path, decode_times=False, mask_and_scale=False)
    hours = ds["time"].values
    steps = np.diff(hours)
    values, counts = np.unique(steps, return_counts=True)
    usual = values[np.argmax(counts)] if len(steps) else None
    hems = [h for h in ("nh", "sh") if f"streamer_{h}" in ds]
    nodes, index, links = [], {}, []
    grids = {h: ds[f"streamer_{h}"].values for h in hems}
    status = {h: ds[f"status_{h}"].values for h in hems}
    for t in range(len(hours)):
        for h in hems:
            for k in range(ds.sizes["level"]):
                if status[h][t, k] != 0:
                    continue
                for n in np.unique(grids[h][t, k]):
                    if n > 0:
                        index[(t, h, k, n)] = len(nodes)
                        nodes.append((t, h, k, n))
                if t == 0 or status[h][t - 1, k] != 0 or abs(hours[t] - hours[t - 1]) > usual:
                    continue
                a, b = grids[h][t - 1, k].ravel(), grids[h][t, k].ravel()
                both = (a > 0) & (b > 0)
                pairs, shared = np.unique(np.stack([a[both], b[both]]), axis=1, return_counts=True)
                for (p, q), c in zip(pairs.T, shared):
                    if c >= min_overlap:
                        links.append((index[(t - 1, h, k, p)], index[(t, h, k, q)]))
    n = len(nodes)
    rows, cols = (zip(*links) if links else ((), ()))
    graph = coo_matrix((np.ones(len(links)), (list(rows), list(cols))), shape=(n, n))
    _, label = connected_components(graph, directed=False)
    ids, next_id = {}, 1
    for lab in label:  # nodes are in order of first appearance
        if lab not in ids:
            ids[lab] = next_id
            next_id += 1
    event_grids = {h: np.zeros(grids[h].shape, np.int32) for h in hems}
    per_event = {}
    for node, lab in zip(nodes, label):
        t, h, k, num = node
        e = ids[lab]
        event_grids[h][t, k][grids[h][t, k] == num] = e
        cells, total = distinct_cells(grids[h][t, k], num, ds["lon"].values)
        step = per_event.setdefault(e, {"hem": h, "k": k, "streamers": 0, "steps": {}})
        step["streamers"] += 1
        s = step["steps"].setdefault(t, [0, 0.0, np.zeros(3)])
        s[0] += total
        for j, i in cells:
            area, moment = cell_integrals(j, i, ds["lat"].values, ds["lon"].values)
            s[1] += area
            s[2] += moment
    table = []
    for e in sorted(per_event):
        ev = per_event[e]
        ts = sorted(ev["steps"])
        cents = [centroid(ev["steps"][t][2]) for t in ts]
        table.append({"id": e, "hemisphere": ev["hem"], "level": ds["level"].values[ev["k"]],
                      "first": ts[0], "last": ts[-1], "duration_hours": hours[ts[-1]] - hours[ts[0]],
                      "steps": len(ts), "streamers": ev["streamers"],
                      "max_cells": max(ev["steps"][t][0] for t in ts),
                      "max_area_km2": max(ev["steps"][t][1] for t in ts),
                      "genesis_lon": cents[0][0], "genesis_lat": cents[0][1],
                      "lysis_lon": cents[-1][0], "lysis_lat": cents[-1][1],
                      "path_km": sum(great_circle_km(a, b) for a, b in zip(cents, cents[1:]))})
    return event_grids, pd.DataFrame(table)


def run_events(clim, tmp_path, *extra):
    out, table = tmp_path / "events.nc", tmp_path / "events.csv"
    r = subprocess.run([command(), "events", str(clim), "--output", str(out), "--table", str(table), "--quiet",
                        *extra], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return xr.open_dataset(out), pd.read_csv(table, dtype={"first_time": str, "last_time": str})


def assert_events_match(ds, table, witness_grids, witness_table, hours_to_text):
    for h, g in witness_grids.items():
        assert ds[f"event_{h}"].dtype == np.int32
        np.testing.assert_array_equal(ds[f"event_{h}"].values, g, err_msg=h)
    assert list(table.columns) == ["id", "hemisphere", "level", "first_time", "last_time", "duration_hours",
                                   "steps", "streamers", "max_cells", "max_area_km2", "genesis_lon",
                                   "genesis_lat", "lysis_lon", "lysis_lat", "path_km"]
    assert len(table) == len(witness_table) == ds.sizes["event"]
    w = witness_table
    for col in ("id", "steps", "streamers", "max_cells"):
        np.testing.assert_array_equal(table[col].values, w[col].values, err_msg=col)
    assert list(table["hemisphere"]) == list(w["hemisphere"])
    np.testing.assert_array_equal(table["level"].values, w["level"].values)
    assert list(table["first_time"]) == [hours_to_text(t) for t in w["first"]]
    assert list(table["last_time"]) == [hours_to_text(t) for t in w["last"]]
    np.testing.assert_allclose(table["duration_hours"].values, w["duration_hours"].values)
    np.testing.assert_allclose(table["max_area_km2"].values, w["max_area_km2"].values, rtol=1e-6)
    for col in ("genesis_lon", "genesis_lat", "lysis_lon", "lysis_lat"):
        np.testing.assert_allclose(table[col].values, w[col].values, atol=2e-5, err_msg=col)
    np.testing.assert_allclose(table["path_km"].values, w["path_km"].values, atol=5e-3)
    # The file's table is the CSV's.
    np.testing.assert_array_equal(ds["event"].values, table["id"].values)
    np.testing.assert_array_equal(ds["steps"].values, table["steps"].values)
    np.testing.assert_allclose(ds["path_km"].values, table["path_km"].values, atol=5e-4)


def hour_text(hours):
    return lambda t: (np.datetime64("2000-01-01T00:00:00") + np.timedelta64(int(hours[t]), "h")).astype(
        str).replace("T", " ")


@pytest.mark.parametrize("min_overlap", [1, 3, 4], ids=lambda n: f"min_overlap_{n}")
def test_events_are_the_connected_components_of_the_overlap_links(tmp_path, min_overlap):
    hours, g, status = tongues_field()
    clim = write_climatology(tmp_path / "clim.nc", hours, g, empty(len(hours)), status)
    ds, table = run_events(clim, tmp_path, "--min-overlap", str(min_overlap))
    grids, witness = witness_events(clim, min_overlap)
    assert_events_match(ds, table, grids, witness, hour_text(hours))
    nh = ds["event_nh"].values
    # Drift, growth, split and merge: one event through step 5; the gap
    # starts another; the tongue that appeared apart at step 2 joined it.
    assert len(np.unique(nh[0:6, 0][nh[0:6, 0] > 0])) == 1
    assert nh[6, 0].max() != nh[5, 0].max()
    # Failed (2) and contour-less (5) steps cut the events of level 330.
    assert nh[1, 1][nh[1, 1] > 0].min() != nh[3, 1].max() != nh[6, 1].max()
    # 3 cells of overlap: linked up to --min-overlap 3, not at 4.
    linked = nh[0, 1].max() == nh[1, 1][g[1, 1] == 1].max()
    assert linked == (min_overlap <= 3)
    # The hemisphere without streamers: none.
    assert (ds["event_sh"].values == 0).all()
    assert set(table["hemisphere"]) == {"nh"}


def test_events_over_the_dateline_and_in_the_south_and_one_step(tmp_path):
    hours = [0]
    g, s = empty(1, 1), empty(1, 1)
    box(s[0, 0], 1, 236, 10, 5, 3)
    s[0, 0, 10:13, 0:4] = 1  # the same tongue across 180
    box(s[0, 0], 2, 100, 20, 3, 3)
    clim = write_climatology(tmp_path / "clim.nc", hours, g, s, levels=(500.0,))
    ds, table = run_events(clim, tmp_path)
    grids, witness = witness_events(clim)
    assert_events_match(ds, table, grids, witness, hour_text(hours))
    assert list(table["steps"]) == [1, 1] and list(table["path_km"]) == [0.0, 0.0]
    assert abs(table["genesis_lon"][0]) > 178  # the centroid of a tongue across 180 lies by it


def test_events_on_a_fields_own_grid_north_to_south_and_0_to_360(tmp_path):
    # As `climatology --grid field` stores a field's grid: rows from the
    # north, longitudes 0 .. 360 with the closing column.
    own_lat, own_lon = np.arange(90.0, -90.5, -1.0), np.arange(0.0, 360.5, 1.0)
    hours = [0, 6, 12]
    g = np.zeros((3, 1, len(own_lat), len(own_lon)), np.int16)
    for t in range(3):
        g[t, 0, 20:26, 350 + 2 * t:361] = 1  # a tongue across the closing column ...
        g[t, 0, 20:26, 0:2 * t + 1] = 1      # ... and its twin at 0
        g[t, 0, 40:44, 100 + 3 * t:110 + 3 * t] = 2
    clim = write_climatology(tmp_path / "clim.nc", hours, g, levels=(500.0,), lat=own_lat, lon=own_lon)
    ds, table = run_events(clim, tmp_path)
    grids, witness = witness_events(clim)
    assert_events_match(ds, table, grids, witness, hour_text(hours))
    assert len(table) == 2


def test_events_of_the_climatology_command_and_the_python_function_agree(tmp_path):
    field = build_dir.parent / "examples" / "field" / "pv_waves.nc"
    if not field.exists():
        pytest.skip("no example field")
    clim = tmp_path / "clim.nc"
    r = subprocess.run([command(), "climatology", "--field", str(field), "--var", "pv", "--threshold", "2",
                        "--sense", "in", "--output", str(clim), "--quiet"], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    ds, table = run_events(clim, tmp_path)
    grids, witness = witness_events(clim)
    hours = xr.open_dataset(clim, decode_times=False)["time"].values
    text = lambda t: (np.datetime64("2021-01-16T00:00:00") + np.timedelta64(int(hours[t]), "h")).astype(
        str).replace("T", " ")
    assert_events_match(ds, table, grids, witness, text)
    # The Python function on the file opened with xarray and on the
    # Dataset of tonguescan.climatology gives the command's file and table.
    for source in (xr.open_dataset(clim), tonguescan.climatology(xr.open_dataset(field)["pv"], 2.0, "in")):
        ev, frame = tonguescan.events(source)
        pd.testing.assert_frame_equal(frame, table)
        for h in ("nh", "sh"):
            np.testing.assert_array_equal(ev[f"event_{h}"].values, ds[f"event_{h}"].values)


def witness_frequency(clim, by):
    ds = xr.open_dataset(clim)
    out = {}
    for h in ("nh", "sh"):
        if f"streamer_{h}" not in ds:
            continue
        ran = ds[f"status_{h}"] == 0
        inside = (ds[f"streamer_{h}"] > 0).astype(np.float64).where(ran)
        if by == "all":
            out[h] = (inside.mean("time").expand_dims(group=["all"]), ran.sum("time").expand_dims(group=["all"]))
            continue
        key = {"season": "time.season", "month": "time.month", "year": "time.year"}[by]
        freq = inside.groupby(key).mean("time")
        runs = ran.groupby(key).sum("time")
        name = key.split(".")[1]
        order = {"season": ["DJF", "MAM", "JJA", "SON"], "month": list(range(1, 13))}.get(by)
        if order is not None:
            freq, runs = freq.reindex({name: order}), runs.reindex({name: order}, fill_value=0)
        out[h] = (freq, runs)
    return out


def frequency_field():
    # Four-daily steps over two years with a failed run, a run without
    # contour and a month (May) never present.
    start = np.datetime64("2000-01-01")
    days = [d for d in range(0, 730, 4) if (start + np.timedelta64(d, "D")).astype("datetime64[M]").astype(int) % 12 != 4]
    hours = [24 * d for d in days]
    rng = np.random.default_rng(7)
    g = empty(len(hours))
    for t in range(len(hours)):
        for k in range(2):
            for n in range(1, rng.integers(1, 4)):
                box(g[t, k], n, rng.integers(0, 230), rng.integers(60, 110), rng.integers(2, 10), rng.integers(2, 6))
    status = np.zeros((len(hours), 2), np.int8)
    status[3, 0], status[9, 1] = 2, 1
    g[3, 0] = -1
    g[9, 1] = 0
    return hours, g, status


@pytest.mark.parametrize("by", ["all", "season", "month", "year"])
def test_frequencies_are_xarrays_groupby_means_over_the_steps_that_ran(tmp_path, by):
    hours, g, status = frequency_field()
    clim = write_climatology(tmp_path / "clim.nc", hours, g, None, status)
    out = tmp_path / "freq.nc"
    r = subprocess.run([command(), "frequency", str(clim), "--by", by, "--output", str(out), "--quiet"],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    ds = xr.open_dataset(out)
    freq, runs = witness_frequency(clim, by)["nh"]
    assert "frequency_sh" not in ds
    assert ds["frequency_nh"].dtype == np.float32 and ds["runs_nh"].dtype == np.int32
    np.testing.assert_array_equal(ds["frequency_nh"].values, freq.values.astype(np.float32))
    np.testing.assert_array_equal(ds["runs_nh"].values, runs.values)
    expected_groups = {"all": ["all"], "season": ["DJF", "MAM", "JJA", "SON"],
                       "month": [str(m) for m in range(1, 13)], "year": ["2000", "2001"]}[by]
    assert list(ds["group"].values) == expected_groups
    if by == "month":
        assert ds["runs_nh"].values[4].tolist() == [0, 0] and np.isnan(ds["frequency_nh"].values[4]).all()
    # CF climatological time: bounds that hold each group's steps.
    raw = xr.open_dataset(out, decode_times=False)
    assert raw["time"].attrs["climatology"] == "climatology_bounds"
    assert "time: mean" in raw["frequency_nh"].attrs["cell_methods"]
    bounds = raw["climatology_bounds"].values
    assert (bounds[:, 0] <= bounds[:, 1]).all()
    present = ds["runs_nh"].values[:, 0] > 0
    assert (raw["time"].values[present] >= bounds[present, 0]).all()
    # The Python function gives the command's file.
    py = tonguescan.frequency(xr.open_dataset(clim), by=by)
    np.testing.assert_array_equal(py["frequency_nh"].values, ds["frequency_nh"].values)
    np.testing.assert_array_equal(py["runs_nh"].values, ds["runs_nh"].values)


def test_frequency_with_a_360_day_calendar_groups_by_its_dates(tmp_path):
    pytest.importorskip("cftime")
    hours, g, status = frequency_field()
    clim = write_climatology(tmp_path / "clim.nc", hours, g, None, status, units="days since 2000-01-01",
                             calendar="360_day")
    out = tmp_path / "freq.nc"
    r = subprocess.run([command(), "frequency", str(clim), "--by", "month", "--output", str(out), "--quiet"],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    ds = xr.open_dataset(out, use_cftime=True)
    freq, runs = witness_frequency(clim, "month")["nh"]
    np.testing.assert_array_equal(ds["frequency_nh"].values, freq.values.astype(np.float32))
    np.testing.assert_array_equal(ds["runs_nh"].values, runs.values)


def bad_inputs(tmp_path):
    hours, g, status = tongues_field()
    clim = write_climatology(tmp_path / "clim.nc", hours, g, None, status)
    no_status = tmp_path / "no_status.nc"
    xr.open_dataset(clim, mask_and_scale=False).drop_vars("status_nh").to_netcdf(no_status)
    text = tmp_path / "text.nc"
    text.write_text("not netCDF\n")
    field = tmp_path / "field.nc"
    xr.Dataset({"pv": (("lat", "lon"), np.zeros((3, 4)))}, coords={"lat": [0, 1, 2], "lon": [0, 1, 2, 3]}).to_netcdf(
        field)
    return {"no_status": (no_status, "no run status"), "text": (text, "not a readable netCDF file"),
            "field": (field, "not a tonguescan climatology file"), "clim": (clim, None)}


@pytest.mark.parametrize("case", [
    ("events", "no_status", []), ("events", "text", []), ("events", "field", []),
    ("frequency", "no_status", ["--by", "season"]), ("frequency", "field", ["--by", "all"]),
    ("frequency", "clim", ["--by", "decade"]), ("frequency", "missing", ["--by", "month"]),
    ("frequency", "clim", []), ("events", "clim", ["--min-overlap", "0"]),
], ids=lambda c: f"{c[0]}-{c[1]}-{'-'.join(a.lstrip('-') for a in c[2]) or 'default'}")
def test_bad_input_is_one_line_a_non_zero_exit_and_nothing_written(tmp_path, case):
    sub, name, extra = case
    inputs = bad_inputs(tmp_path)
    path, message = inputs.get(name, (tmp_path / "missing.nc", "not a readable netCDF file"))
    out = tmp_path / "out" / "result.nc"
    out.parent.mkdir()
    argv = [command(), sub, str(path), "--output", str(out), *extra]
    if sub == "events":
        argv += ["--table", str(tmp_path / "out" / "table.csv")]
    r = subprocess.run(argv, capture_output=True, text=True)
    assert r.returncode != 0
    lines = r.stderr.strip().splitlines()
    assert len(lines) == 1, r.stderr
    if message:
        assert message in lines[0]
    assert list(out.parent.iterdir()) == []


def test_python_functions_refuse_what_is_not_a_climatology():
    with pytest.raises(ValueError, match="no run status"):
        tonguescan.events(xr.Dataset({"streamer_nh": (("time", "level", "lat", "lon"), np.zeros((1, 1, 2, 2)))}))
    with pytest.raises(ValueError, match="not a tonguescan climatology"):
        tonguescan.frequency(xr.Dataset())
    with pytest.raises(ValueError, match="by"):
        tonguescan.frequency(xr.Dataset(), by="decade")


def test_the_readme_path_from_a_field_to_a_frequency_map_and_an_event_table(tmp_path):
    import os
    import re
    import shlex
    import sys

    from conftest import source_dir

    field = source_dir / "examples" / "field" / "pv_waves.nc"
    if not field.exists():
        pytest.skip("no example field")
    text = (source_dir / "README.md").read_text()
    start = text.index("## Quick start: a climatology and its map")
    block = re.search(r"\n\n((?:    .*\n)+)", text[start:]).group(1)
    commands = [shlex.split(line.strip()) for line in block.splitlines()]
    assert [c[0] for c in commands] == ["tonguescan"] * 2 + ["python3"]
    (tmp_path / "examples" / "field").mkdir(parents=True)
    (tmp_path / "examples" / "field" / "pv_waves.nc").symlink_to(field)
    env = dict(os.environ, PYTHONPATH=str(build_dir / "python"), MPLBACKEND="Agg")
    for argv in commands:
        exe = [str(command())] if argv[0] == "tonguescan" else [sys.executable]
        r = subprocess.run(exe + argv[1:], cwd=tmp_path, capture_output=True, text=True, env=env)
        assert r.returncode == 0, (argv, r.stderr)
    table = pd.read_csv(tmp_path / "events.csv", dtype={"first_time": str, "last_time": str})
    _, frame = tonguescan.events(xr.open_dataset(tmp_path / "clim.nc"))
    pd.testing.assert_frame_equal(table, frame)
    # The map is the season's frequency: what the plot draws from the
    # frequency command's file.
    import matplotlib.image

    subprocess.run([str(command()), "frequency", "clim.nc", "--by", "season", "--output", "freq.nc", "--quiet"],
                   cwd=tmp_path, check=True)
    argv = ["freq.nc" if a == "clim.nc" else "from_file.png" if a == "freq_djf.png" else a for a in commands[2]]
    r = subprocess.run([sys.executable] + argv[1:], cwd=tmp_path, capture_output=True, text=True, env=env)
    assert r.returncode == 0, r.stderr
    np.testing.assert_array_equal(matplotlib.image.imread(tmp_path / "freq_djf.png"),
                                  matplotlib.image.imread(tmp_path / "from_file.png"))


def test_the_plot_draws_a_group_s_frequency_straight_from_a_climatology(tmp_path):
    """plot CLIM --group G draws what plot FREQ --group G draws for the
    frequency file of the command; a group it cannot place asks for --by."""
    import os
    import sys

    import matplotlib.image

    from conftest import source_dir

    field = source_dir / "examples" / "field" / "pv_waves.nc"
    if not field.exists():
        pytest.skip("no example field")
    exe = str(command())
    subprocess.run([exe, "climatology", "--field", str(field), "--var", "pv", "--threshold", "2", "--sense", "in",
                    "--output", "clim.nc", "--quiet"], cwd=tmp_path, check=True)
    env = dict(os.environ, PYTHONPATH=str(build_dir / "python"), MPLBACKEND="Agg")

    def plot(*args):
        return subprocess.run([sys.executable, "-m", "tonguescan", "plot", *args, "--no-coast"], cwd=tmp_path,
                              capture_output=True, text=True, env=env)

    for by, group, extra in (("season", "DJF", []), ("month", "1", ["--by", "month"]), ("all", "all", [])):
        subprocess.run([exe, "frequency", "clim.nc", "--by", by, "--output", f"freq_{by}.nc", "--quiet"],
                       cwd=tmp_path, check=True)
        for source, name in (("clim.nc", "direct"), (f"freq_{by}.nc", "file")):
            done = plot(source, "--group", group, *extra, "--level", "330", "--hem", "sh", "-o", f"{name}_{by}.png")
            assert done.returncode == 0, (by, source, done.stderr)
        direct = matplotlib.image.imread(tmp_path / f"direct_{by}.png")
        np.testing.assert_array_equal(direct, matplotlib.image.imread(tmp_path / f"file_{by}.png"))
        # A map of the frequency, not of one step: the colour bar's ramp.
        assert len(np.unique(direct.reshape(-1, direct.shape[-1]), axis=0)) > 20, by

    for args, message in ((["clim.nc", "--group", "7"], "--by month or --by year"),
                          (["clim.nc", "--by", "season"], "--by needs --group"),
                          (["clim.nc", "--group", "DJF", "--by", "decade"], "invalid choice")):
        done = plot(*args, "-o", "refused.png")
        assert done.returncode == 64, (args, done.stderr)
        assert message in done.stderr.splitlines()[-1], done.stderr
        assert not (tmp_path / "refused.png").exists()
