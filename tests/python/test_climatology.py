"""contour() and climatology() against the climatology command's own run
(the library call behind the command, bound as _core.climatology_file),
serially and on a LocalCluster of two worker processes."""

import pathlib
import re

import numpy as np
import pytest
import xarray as xr

import tonguescan
from tonguescan import _core

from conftest import build_dir, source_dir

pytestmark = pytest.mark.skipif(not getattr(_core, "has_fields", False),
                                reason="built without the climatology library")

example_field = source_dir / "examples" / "field" / "pv_waves.nc"
streamer_vars = ("streamer_nh", "streamer_sh")


def need_example():
    if not example_field.exists():
        pytest.skip(f"{example_field} is not there")
    return example_field


def command_file(tmp_path, field, variable, threshold, sense, **options):
    """The command's CF file, opened as stored (the -1 fill not masked)."""
    out = tmp_path / f"command_{sense}.nc"
    summary = _core.climatology_file(str(field), variable, str(out), threshold, sense, **options)
    return xr.open_dataset(out, mask_and_scale=False), summary


def assert_same_grids(ds, ref, hems=streamer_vars):
    status = tuple(name.replace("streamer_", "status_") for name in hems)
    # the grids and their statuses, beside the streamer table's columns
    assert set(v for v in ds.data_vars if "streamer" not in ds[v].dims) == set(hems) | set(status)
    for name in status:
        assert ds[name].dims == ref[name].dims == ("time", "level")
        assert ds[name].dtype == ref[name].dtype == np.int8
        np.testing.assert_array_equal(ds[name].values, ref[name].values, err_msg=name)
        for key in ("flag_values", "flag_meanings", "long_name"):
            np.testing.assert_array_equal(ds[name].attrs[key], ref[name].attrs[key], err_msg=f"{name} {key}")
    for name in hems:
        # The texts of the command's file, word for word.
        for key in ("long_name", "comment", "units"):
            assert ds[name].attrs[key] == ref[name].attrs[key], f"{name} {key}"
        assert ds[name].dims == ref[name].dims == ("time", "level", "lat", "lon")
        assert ds[name].dtype == np.int16
        np.testing.assert_array_equal(ds[name].values, ref[name].values, err_msg=name)
    for coord in ("lat", "lon", "level"):
        np.testing.assert_array_equal(ds[coord].values, ref[coord].values, err_msg=coord)


@pytest.mark.parametrize("sense", ["in", "out"])
def test_serial_climatology_is_the_commands_file(tmp_path, sense):
    # The example is packed (short integers with scale_factor and
    # add_offset) as reanalysis files are; xarray decodes it to float32,
    # the command unpacks in double: the grids must still agree cell for cell.
    field = need_example()
    ref, summary = command_file(tmp_path, field, "pv", 2.0, sense)
    da = xr.open_dataset(field)["pv"]
    assert da.dtype == np.float32
    ds = tonguescan.climatology(da, 2.0, sense)
    assert_same_grids(ds, ref)
    np.testing.assert_array_equal(ds["time"].values, ref["time"].values)
    for key in ("Conventions", "source", "sense", "threshold", "input_variable"):
        assert ds.attrs[key] == ref.attrs[key], key
    # each history starts with the time it was made, as the command's does
    for history in (ds.attrs["history"], ref.attrs["history"]):
        assert re.match(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ: tonguescan[ .]climatology", history), history
    assert ds.attrs["streamers"] == summary["streamers"] > 0
    assert ds.attrs["runs"] == summary["runs"] == 16
    # Written out, the dataset reads back as the command's file does.
    ds.to_netcdf(tmp_path / "python.nc")
    back = xr.open_dataset(tmp_path / "python.nc", mask_and_scale=False)
    assert_same_grids(back, ref)
    assert back["streamer_nh"].attrs["_FillValue"] == ref["streamer_nh"].attrs["_FillValue"] == -1
    # xarray writes "hours since 2021-01-16" for "... 00:00:00": the same times.
    np.testing.assert_array_equal(back["time"].values, ref["time"].values)
    assert back["time"].encoding["units"].split(" since ")[0] == ref["time"].encoding["units"].split(" since ")[0]
    assert back["time"].encoding["calendar"] == ref["time"].encoding["calendar"]


@pytest.mark.parametrize("sense", ["in", "out"])
def test_the_dataset_carries_the_streamer_table_of_the_commands_file(tmp_path, sense):
    field = need_example()
    import subprocess

    exe = build_dir / "cli" / "tonguescan"
    if not exe.exists():
        pytest.skip(f"{exe} is not built")
    # A southern threshold of its own: the rows carry each hemisphere's.
    out = tmp_path / "command.nc"
    done = subprocess.run([str(exe), "climatology", "--field", str(field), "--var", "pv", "--threshold", "2",
                           "--threshold-sh", "2.5", "--sense", sense, "--jobs", "3", "--quiet", "--output", str(out)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    ref = xr.open_dataset(out, mask_and_scale=False)
    ds = tonguescan.climatology(xr.open_dataset(field)["pv"], 2.0, sense, threshold_sh=2.5, block_size=3)
    assert ds.sizes["streamer"] == ref.sizes["streamer"] > 0
    assert set(zip(ds["streamer_hemisphere"].values, ds["streamer_threshold"].values)) == {("nh", 2.0), ("sh", 2.5)}
    # The run's files, date and source text name what the function has not got.
    left_out = {"streamer_input", "streamer_output", "streamer_date", "streamer_source"}
    columns = [n for n in ref.variables if ref[n].dims == ("streamer",) and n not in left_out]
    assert len(columns) > 20 and set(columns) <= set(ds.variables)
    for name in columns:
        assert list(ds[name].values) == list(ref[name].values), name
        assert ds[name].attrs.get("long_name") == ref[name].attrs.get("long_name"), name
        assert ds[name].attrs.get("units") == ref[name].attrs.get("units"), name


@pytest.mark.parametrize("sense", ["in", "out"])
def test_exact_point_test_gives_the_legacy_climatology(tmp_path, sense):
    field = need_example()
    da = xr.open_dataset(field)["pv"]
    legacy = tonguescan.climatology(da, 2.0, sense)
    assert legacy.attrs["streamers"] > 0
    assert_same_grids(tonguescan.climatology(da, 2.0, sense, point_test="exact"), legacy)
    ref, _ = command_file(tmp_path, field, "pv", 2.0, sense, point_test="exact")
    assert_same_grids(ref, legacy)
    with pytest.raises(ValueError, match="point_test"):
        tonguescan.climatology(da, 2.0, sense, point_test="Exact")


@pytest.mark.parametrize("sense", ["in", "out"])
def test_the_tonguescan_climatology_command_writes_what_the_function_returns(tmp_path, sense):
    import subprocess

    exe = build_dir / "cli" / "tonguescan"
    if not exe.exists():
        pytest.skip(f"{exe} is not built")
    field = need_example()
    out = tmp_path / "command.nc"
    done = subprocess.run([str(exe), "climatology", "--field", str(field), "--var", "pv", "--threshold", "2",
                           "--sense", sense, "--levels", "330", "--hem", "both", "--jobs", "3", "--quiet",
                           "--output", str(out)], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    ref = xr.open_dataset(out, mask_and_scale=False)
    ds = tonguescan.climatology(xr.open_dataset(field)["pv"], 2.0, sense, levels=[330])
    assert_same_grids(ds, ref)
    assert ds.attrs["source"] == ref.attrs["source"]


def test_levels_and_hemispheres_are_taken_in_the_order_asked(tmp_path):
    field = need_example()
    ref, _ = command_file(tmp_path, field, "pv", 2.0, "in", levels=[330.0, 320.0], hemispheres=["sh"])
    raw = xr.open_dataset(field, mask_and_scale=False)["pv"]  # packed integers, unpacked here
    ds = tonguescan.climatology(raw, 2.0, "in", levels=[330, 320], hemispheres=("sh",))
    assert_same_grids(ds, ref, hems=("streamer_sh",))
    np.testing.assert_array_equal(ds["level"].values, [330.0, 320.0])
    with pytest.raises(ValueError, match=r"levels: level 325 is not in level \[320.0, 330.0\]"):
        tonguescan.climatology(raw, 2.0, "in", levels=[325])


def test_contour_then_detect_is_one_run_of_the_climatology():
    field = need_example()
    da = xr.open_dataset(field)["pv"]
    ds = tonguescan.climatology(da.isel(time=[2]), 2.0, "in", levels=[330])
    for hem in ("nh", "sh"):
        c = tonguescan.contour(da.isel(time=2).sel(level=330), 2.0, hem)
        assert len(c) > 100 and len(c.lon_text) == len(c)
        # The points are the floats the programs read back from the text.
        np.testing.assert_array_equal(c.lon, np.array([float(t) for t in c.lon_text], dtype=np.float32))
        assert (c.lat > 0).all() if hem == "nh" else (c.lat < 0).all()
        result = tonguescan.detect(c.lon, c.lat, "in")
        np.testing.assert_array_equal(np.rint(result.grid.values).astype(np.int16),
                                      ds[f"streamer_{hem}"].values[0, 0])
        assert result.streamer_count > 0


def synthetic_field(nt=3, with_time=True, with_level=True, descending_lat=False, lon0=-180.0):
    """A polar vortex with narrow tongues that drift east and grow with
    time, mirrored on both hemispheres, in float64 on a 2-degree grid;
    level 500 is level 850 plus 0.1."""
    lon = lon0 + 2.0 * np.arange(180)
    lat = np.linspace(-90.0, 90.0, 91)
    if descending_lat:
        lat = lat[::-1]
    LON, LAT = np.meshgrid(np.radians(lon), lat)
    steps = []
    for t in range(nt):
        edge = 60.0 + 3.0 * np.cos(3 * LON - 0.2 * t)
        for centre, depth in ((-120.0, -25.0), (10.0, -20.0), (100.0, 18.0)):
            # Narrow tongues: of the polar region equatorward (depth < 0),
            # of the outer region poleward.
            offset = np.degrees(np.angle(np.exp(1j * (LON - np.radians(centre + 8.0 * t)))))
            edge = edge + (depth - 3.0 * t * np.sign(depth)) * np.exp(-(offset / 6.0) ** 2)
        steps.append([np.tanh((np.abs(LAT) - edge) / 4.0) + 0.1 * k for k in range(2)])
    da = xr.DataArray(np.array(steps), dims=("time", "level", "lat", "lon"), name="q", coords={
        "time": ("time", np.datetime64("2000-01-01T00", "ns") + np.arange(nt) * np.timedelta64(6, "h")),
        "level": ("level", [850.0, 500.0], {"units": "hPa", "axis": "Z"}),
        "lat": ("lat", lat, {"units": "degrees_north"}), "lon": ("lon", lon, {"units": "degrees_east"})})
    if not with_time:
        da = da.isel(time=0, drop=True)
    if not with_level:
        da = da.isel(level=0, drop=True)
    return da


@pytest.mark.parametrize("shape", ["time and level", "no time", "no level", "neither",
                                   "descending latitudes from 0 east"])
def test_fields_of_every_shape_match_the_command(tmp_path, shape):
    da = synthetic_field(with_time=shape not in ("no time", "neither"),
                         with_level=shape not in ("no level", "neither"),
                         descending_lat="descending" in shape, lon0=0.0 if "from 0" in shape else -180.0)
    da.to_dataset().to_netcdf(tmp_path / "field.nc")
    ref, summary = command_file(tmp_path, tmp_path / "field.nc", "q", 0.0, "in")
    ds = tonguescan.climatology(da, 0.0, "in")
    assert_same_grids(ds, ref)
    assert ("time" in ds.coords) == ("time" in ref.coords) == ("time" in da.dims)
    assert ds.sizes["time"] == ref.sizes["time"]
    assert ds.attrs["streamers"] == summary["streamers"] > 0


def test_runs_without_contour_and_runs_too_long_are_marked_as_the_command_marks_them(tmp_path):
    da = synthetic_field(nt=2)
    # Level 500 lies 0.1 above level 850 everywhere; threshold 1.05 is
    # above every value of 850 (no contour) and crossed near the poles at 500.
    da.to_dataset().to_netcdf(tmp_path / "field.nc")
    ref, summary = command_file(tmp_path, tmp_path / "field.nc", "q", 1.05, "out", spacing_km=0.25)
    ds = tonguescan.climatology(da, 1.05, "out", spacing_km=0.25)
    assert_same_grids(ds, ref)
    nh = ds["streamer_nh"].values
    assert (nh[:, 0] == 0).all()  # no contour: a run with no point, no streamer
    assert summary["without_contour"] == ds.attrs["without_contour"] == 2 * 2
    # A quarter-km spacing gives more points than a run holds: no run, the
    # fill.
    assert summary["failed"] == ds.attrs["failed"] > 0
    assert (nh[:, 1] == -1).all()
    # The status tells the three apart where the grids cannot: a step
    # without contour and one without streamer both read 0.
    for status in (ds["status_nh"].values, ref["status_nh"].values):
        np.testing.assert_array_equal(status, [[1, 2], [1, 2]])
    assert ref["status_nh"].attrs["flag_meanings"] == "ran no_closed_contour failed"
    assert "more than the 33332 a run can hold" in ds.attrs["notes"]
    assert "no closed contour of 1.05 around the north pole" in ds.attrs["notes"]


def wait_until_idle(client):
    """Until no task of an earlier test is waiting or running on the
    cluster: the task stream of the next computation would count it."""
    import time

    def busy(dask_scheduler):
        return sum(1 for ts in dask_scheduler.tasks.values() if ts.state in ("waiting", "processing", "queued",
                                                                               "no-worker"))
    while client.run_on_scheduler(busy):
        time.sleep(0.01)


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=50) as cluster, distributed.Client(cluster) as c:
        yield c


def test_on_a_cluster_of_two_worker_processes_the_result_is_the_serial_one(tmp_path, client):
    field = need_example()
    ref, _ = command_file(tmp_path, field, "pv", 2.0, "in")
    serial = tonguescan.climatology(xr.open_dataset(field)["pv"], 2.0, "in")
    # Dask-backed: one task per time chunk, each worker reading its own
    # time steps from the file.
    import distributed

    lazy = xr.open_dataset(field, chunks={"time": 1})["pv"]
    done = []
    wait_until_idle(client)
    with distributed.get_task_stream(client) as stream:
        on_cluster = tonguescan.climatology(lazy, 2.0, "in", client=client,
                                            progress=lambda a, b: done.append((a, b)))
    assert done[-1] == (16, 16) and len(done) == 4
    # The file's reads were made on the workers, inside the tasks that run
    # their time steps: one task per time chunk and nothing else, the
    # array here never loaded.
    names = [str(t["key"]) for t in stream.data]
    assert len(names) == 4 and all("_run_block_sparse" in name for name in names), names
    assert {t["worker"] for t in stream.data} <= set(client.scheduler_info()["workers"])
    assert not lazy.variable._in_memory
    # Held in memory: blocks of 3 and 1 time steps shipped to the workers.
    held = tonguescan.climatology(xr.open_dataset(field)["pv"].load(), 2.0, "in", client=client, block_size=3)
    for ds in (on_cluster, held):
        assert_same_grids(ds, ref)
        assert_same_grids(ds, serial)
        np.testing.assert_array_equal(ds["time"].values, serial["time"].values)
        assert ds.attrs["streamers"] == serial.attrs["streamers"]
    assert client.run(lambda: __import__("tonguescan").__name__)  # the workers ran the package


# How a field of 7 time steps is cut into blocks on a cluster of 2 workers:
# (Dask time chunks or None for an array held here, block_size, blocks per
# worker when no block size is given, the blocks expected).
block_cases = {
    "chunks of 1 step grouped by four": (1, None, 1, [(0, 4), (4, 7)]),
    "uneven chunks, the short one joined to the next": ((3, 1, 3), None, 2, [(0, 3), (3, 7)]),
    "chunks cut along latitude and longitude too": ({"time": 2, "lat": 40, "lon": 100}, None, 2,
                                                    [(0, 2), (2, 4), (4, 6), (6, 7)]),
    "a block size across the chunks": (2, 3, None, [(0, 3), (3, 6), (6, 7)]),
    "a block size along the chunks, fewer steps at the end": (2, 4, None, [(0, 4), (4, 7)]),
    "one block longer than the field": (7, 10, None, [(0, 7)]),
    "held here, a block size not dividing the steps": (None, 3, None, [(0, 3), (3, 6), (6, 7)]),
    "held here, by blocks per worker": (None, None, 1, [(0, 4), (4, 7)]),
}


@pytest.mark.parametrize("case", list(block_cases))
def test_on_a_cluster_any_cut_into_blocks_gives_the_serial_result(tmp_path, client, monkeypatch, case):
    from tonguescan import _climatology

    chunks, block_size, per_worker, blocks = block_cases[case]
    if per_worker is not None:
        monkeypatch.setattr(_climatology, "cluster_blocks_per_worker", per_worker)
    # Level 850 has no contour of 1.05 (a note per run), level 500 has
    # streamers: both the grids and the notes of every block are compared.
    synthetic_field(nt=7).to_dataset().to_netcdf(tmp_path / "field.nc")
    ref, summary = command_file(tmp_path, tmp_path / "field.nc", "q", 1.05, "in")
    serial = tonguescan.climatology(xr.open_dataset(tmp_path / "field.nc")["q"], 1.05, "in")
    if chunks is None:
        da = xr.open_dataset(tmp_path / "field.nc")["q"].load()
    else:
        da = xr.open_dataset(tmp_path / "field.nc", chunks=chunks if isinstance(chunks, dict) else {"time": chunks})
        da = da["q"]
    import distributed

    wait_until_idle(client)
    with distributed.get_task_stream(client) as stream:
        ds = tonguescan.climatology(da, 1.05, "in", client=client, block_size=block_size)
    runs = sorted(t["key"] for t in stream.data if "_run_block_sparse" in str(t["key"]))
    assert len(runs) == len(blocks)
    if chunks is not None and "across" not in case:
        # Blocks of whole time chunks: the reads are in the runs' tasks.
        assert len(stream.data) == len(blocks), sorted(str(t["key"]) for t in stream.data)
    assert _climatology._cluster_blocks(7, chunks and da.chunks[0], block_size, 2) == blocks
    assert_same_grids(ds, ref)
    assert_same_grids(ds, serial)
    assert ds.attrs["notes"] == serial.attrs["notes"] and ds.attrs["notes"].count("\n") == 7 * 2 - 1
    for key in ("runs", "without_contour", "failed", "streamers"):
        assert ds.attrs[key] == serial.attrs[key] == summary[key], key


def test_a_dask_array_of_values_held_here_keeps_them_out_of_every_task(client):
    from tonguescan import _climatology

    # The values are one piece of the graph, fetched by the workers; the
    # small things of a graph (a file's lazy array) go into each task.
    da = synthetic_field(nt=5)
    assert not _climatology._small_constant(da.values)
    import dask.core

    lazy = xr.open_dataset(need_example(), chunks={"time": 1})["pv"]
    constants = [v for v in dict(lazy.data.__dask_graph__()).values() if not dask.core.istask(v)]
    assert constants and all(_climatology._small_constant(v) for v in constants)
    serial = tonguescan.climatology(da, 0.0, "in")
    on_cluster = tonguescan.climatology(da.chunk({"time": 2}), 0.0, "in", client=client)
    assert_same_grids(on_cluster, serial)
    assert on_cluster.attrs["streamers"] == serial.attrs["streamers"] > 0


def test_sparse_blocks_hold_the_nonzero_cells_of_the_dense_ones():
    # Level 850 has no contour of 1.05 (zeros), level 500 too many points
    # at a quarter-km spacing (the -1 fill) or streamers at the default.
    da = synthetic_field(nt=3).transpose("time", "level", "lat", "lon")
    lon, lat = (np.asarray(da[c].values, dtype=np.float64) for c in ("lon", "lat"))
    for spacing in (None, 0.25):
        args = (da.values, lon, lat, 1.05, "out", ["nh", "sh"], [850.0, 500.0], ["a", "b", "c"], spacing, -1)
        dense = _core.climatology_block(*args)
        sparse = _core.climatology_block(*args, sparse=True)
        grids = dense["grids"]
        assert "grids" not in sparse and tuple(sparse["shape"]) == grids.shape
        flat = grids.reshape(-1)
        np.testing.assert_array_equal(sparse["cells"], np.flatnonzero(flat))
        np.testing.assert_array_equal(sparse["values"], flat[flat != 0])
        assert (flat == -1).any() == (spacing is not None) and (flat > 0).any() == (spacing is None)
        for key in ("runs", "without_contour", "failed", "streamers", "notes"):
            assert sparse[key] == dense[key], key


def test_sparse_results_are_put_back_where_their_block_lies():
    from tonguescan import _climatology

    # Streamer numbers beyond int8 travel as int16; a block of the wrong
    # grid is refused rather than written across its neighbours.
    grids = np.zeros((5, 1, 2, 3, 4), dtype=np.int16)
    dense = np.zeros((2, 1, 2, 3, 4), dtype=np.int16)
    dense[0, 0, 1, 2, 3], dense[1, 0, 0, 0, 0], dense[1, 0, 1, 1, 2] = 300, -1, 2
    flat = dense.reshape(-1)
    cells = np.flatnonzero(flat).astype(np.int32)
    _climatology._store({"start": 3, "shape": dense.shape, "cells": cells, "values": flat[cells]}, grids)
    np.testing.assert_array_equal(grids[3:], dense)
    assert not grids[:3].any()
    for start, shape in ((0, (2, 1, 1, 3, 4)), (4, dense.shape)):
        with pytest.raises(ValueError, match=rf"block at time step {start}: grids of shape .* do not fit in"):
            _climatology._store({"start": start, "shape": shape, "cells": cells, "values": flat[cells]}, grids)


def test_a_failing_read_on_a_worker_raises_here(client):
    import dask.array as dsa

    da = synthetic_field(nt=4)

    def unreadable(block, block_info=None):
        if block_info[0]["chunk-location"][0] == 2:
            raise OSError("time step 2 cannot be read")
        return block

    lazy = da.copy(data=dsa.from_array(da.values, chunks=(1, 2, 91, 180)).map_blocks(unreadable, dtype=da.dtype))
    with pytest.raises(OSError, match="time step 2 cannot be read"):
        tonguescan.climatology(lazy, 0.0, "in", client=client)
    # The cluster is still usable afterwards.
    ok = tonguescan.climatology(da.isel(time=[0, 1]), 0.0, "in", client=client)
    assert ok.attrs["runs"] == 8


bad_fields = {
    "no longitude or latitude": (lambda da: da.rename({"lon": "a", "lat": "b"}).drop_vars(["a", "b"]),
                                 r"data_array: no longitude and latitude dimension"),
    "latitude without values": (lambda da: da.drop_vars("lat"), r"data_array: no latitude dimension|"
                                                                 r"dimension 'lat' has no coordinate values"),
    "NaN longitude": (lambda da: da.assign_coords(lon=np.where(np.arange(da.sizes["lon"]) == 3, np.nan,
                                                               da["lon"].values)),
                      "lon: coordinate holds a non-finite value"),
    "irregular latitudes": (lambda da: da.assign_coords(lat=np.sort(np.r_[da["lat"].values[:-1], 89.9])),
                            "lat: latitudes are not a regular grid"),
    "latitudes beyond the pole": (lambda da: da.assign_coords(lat=da["lat"].values * 1.01),
                                  r"lat: coordinate holds a value outside -90..90"),
    "two extra dimensions": (lambda da: da.expand_dims(member=2), r"only one level dimension"),
    "not a DataArray": (lambda da: da.values, "data_array: expected an xarray.DataArray, got ndarray"),
}


@pytest.mark.parametrize("name", list(bad_fields))
def test_bad_fields_raise_value_errors_that_say_what_is_wrong(name):
    make, message = bad_fields[name]
    with pytest.raises(ValueError, match=message):
        tonguescan.climatology(make(synthetic_field(nt=1)), 0.0, "in")


@pytest.mark.parametrize("kwargs, message", [
    ({"threshold": float("nan")}, "threshold: expected a finite number"),
    ({"threshold": "high"}, "threshold: expected a number"),
    ({"sense": "both"}, 'sense: expected "in" or "out"'),
    ({"hemispheres": ("nh", "nh")}, 'hemispheres: expected "nh", "sh" or both'),
    ({"hemispheres": ()}, 'hemispheres: expected "nh", "sh" or both'),
    ({"block_size": 0}, "block_size: expected a positive number"),
    ({"spacing_km": 0.0}, "spacing_km: expected a positive number"),
    ({"levels": [1.0], "data_array": synthetic_field(nt=1, with_level=False)},
     "levels: the data array has no level dimension"),
    ({"levels": []}, r"levels: an empty list selects nothing; give level values of level \[850.0, 500.0\]"),
])
def test_bad_arguments_raise_value_errors(kwargs, message):
    args = {"data_array": synthetic_field(nt=1), "threshold": 0.0, "sense": "in"}
    args.update(kwargs)
    with pytest.raises(ValueError, match=message):
        tonguescan.climatology(**args)


def test_contour_refuses_what_is_not_one_horizontal_field():
    da = synthetic_field(nt=2)
    with pytest.raises(ValueError, match="field: one horizontal field is needed; select one value of time, level"):
        tonguescan.contour(da, 0.0, "nh")
    with pytest.raises(ValueError, match='hemisphere: expected "nh" or "sh", got \'north\''):
        tonguescan.contour(da.isel(time=0, level=0), 0.0, "north")
    with pytest.raises(ValueError, match="field: no longitude and latitude dimension"):
        tonguescan.contour(da.isel(time=0, level=0).rename({"lon": "a", "lat": "b"}).drop_vars(["a", "b"]),
                           0.0, "nh")
    # No contour around the pole: empty, not an error.
    assert len(tonguescan.contour(da.isel(time=0, level=0), 5.0, "nh")) == 0


def test_the_compiled_core_checks_fields_on_its_own():
    lon, lat = np.arange(0.0, 360.0, 10.0), np.linspace(-90.0, 90.0, 19)
    with pytest.raises(ValueError, match=r"field: shape \(\.\.\., 19, 35\) does not match 19 latitudes and 36"):
        _core.polar_contour(np.zeros((19, 35)), lon, lat, 0.0, "nh")
    with pytest.raises(ValueError, match="field: expected dtype float32 or float64, got int64"):
        _core.polar_contour(np.zeros((19, 36), dtype=np.int64), lon, lat, 0.0, "nh")
    with pytest.raises(ValueError, match="field: expected 4 dimensions, got 2"):
        _core.climatology_block(np.zeros((19, 36)), lon, lat, 0.0, "in", ["nh"], [0.0], [""])
    with pytest.raises(ValueError, match="levels, times: expected one per level and per time step"):
        _core.climatology_block(np.zeros((2, 1, 19, 36)), lon, lat, 0.0, "in", ["nh"], [0.0], [""])
    with pytest.raises(ValueError, match="lat: the grid needs at least two latitudes"):
        _core.polar_contour(np.zeros((1, 36)), lon, lat[:1], 0.0, "nh")


def test_packed_values_are_unpacked_in_double_precision_as_the_command_does():
    from tonguescan import _climatology

    netCDF4 = pytest.importorskip("netCDF4")
    field = need_example()
    with netCDF4.Dataset(field) as nc:
        var = nc["pv"]
        var.set_auto_maskandscale(False)
        raw = var[:]
        fill = var.getncattr("_FillValue")
        command = np.where(raw == fill, np.nan, raw.astype(np.float64) * var.scale_factor + var.add_offset)
    decoded = xr.open_dataset(field)["pv"]
    as_stored = xr.open_dataset(field, mask_and_scale=False)["pv"]
    # xarray's float32 values are not the command's ...
    assert not np.array_equal(decoded.values.astype(np.float64), command, equal_nan=True)
    # ... the unpacked ones are, to the last bit, from either form.
    for da in (decoded, as_stored):
        np.testing.assert_array_equal(_climatology._unpack(da.values, _climatology._packing(da)), command)
    # Stored values at the fill or at a missing_value are missing (NaN), not
    # unpacked into numbers.
    holed = as_stored.copy(deep=True)
    holed.attrs["missing_value"] = np.int16(fill - 1)
    flat = holed.values.reshape(-1)
    flat[:3] = fill
    flat[3] = fill - 1
    got = _climatology._unpack(holed.values, _climatology._packing(holed)).reshape(-1)
    assert np.isnan(got[:4]).all()
    np.testing.assert_array_equal(got[4:], command.reshape(-1)[4:])
    # Values that did not come from these attributes are left alone.
    edited = decoded + np.float32(2e-5)  # 0.3 of a step of the packing
    edited.encoding = decoded.encoding
    np.testing.assert_array_equal(_climatology._unpack(edited.values, _climatology._packing(edited)),
                                  edited.values.astype(np.float64))


def test_a_field_beyond_the_commands_size_is_refused_before_it_is_read():
    # 36000 x 18001 cells (a 0.01-degree grid): a view of one value, which
    # reading would turn into gigabytes.
    lon = np.arange(36000) * 0.01 - 180.0
    lat = np.linspace(-90.0, 90.0, 18001)
    big = xr.DataArray(np.broadcast_to(np.float32(1.0), (18001, 36000)), dims=("lat", "lon"),
                       coords={"lat": ("lat", lat, {"units": "degrees_north"}),
                               "lon": ("lon", lon, {"units": "degrees_east"})})
    for call in (lambda: tonguescan.contour(big, 0.5, "nh"), lambda: tonguescan.climatology(big, 0.5, "in")):
        with pytest.raises(ValueError, match="field: a grid of 36000 x 18001 cells is larger than the 67108864"):
            call()


@pytest.mark.parametrize("sense", ["in", "out"])
@pytest.mark.parametrize("lon0, descending", [(0.0, True), (-180.0, False)])
def test_on_the_field_grid_the_function_gives_the_commands_file(tmp_path, sense, lon0, descending):
    """grid="field": the numbers on the data array's own lat and lon, in its
    order, as the command's --grid field writes them."""
    da = synthetic_field(nt=2, descending_lat=descending, lon0=lon0)
    da.to_dataset().to_netcdf(tmp_path / "field.nc")
    ref, _ = command_file(tmp_path, tmp_path / "field.nc", "q", 0.0, sense, grid="field")
    ds = tonguescan.climatology(da, 0.0, sense, grid="field", block_size=1)
    assert_same_grids(ds, ref)
    np.testing.assert_array_equal(ds["lat"].values, da["lat"].values)
    np.testing.assert_array_equal(ds["lon"].values, da["lon"].values)
    assert (ds["streamer_nh"].values > 0).sum() > 20
    with pytest.raises(ValueError, match='grid: expected "program" or "field"'):
        tonguescan.climatology(da, 0.0, sense, grid="native")


def test_mean_of_gives_the_commands_table(tmp_path):
    """mean_of, as names of the file's variables and as a DataArray: the
    table of the command's --mean-of, value for value; packed values and
    missing ones as the command reads them."""
    import subprocess

    exe = build_dir / "cli" / "tonguescan"
    if not exe.exists():
        pytest.skip(f"{exe} is not built")
    da = synthetic_field(nt=2, descending_lat=True, lon0=0.0)
    lon, lat = np.meshgrid(da.lon.values, da.lat.values)
    wind = np.broadcast_to(10 + 5 * np.cos(np.radians(lon)) * np.cos(np.radians(lat)), da.shape).copy()
    wind[..., ::7, ::5] = np.nan
    ds = da.to_dataset().assign(wind=(da.dims, wind), rain=(("time", "lat", "lon"), wind[:, 0] / 4 + 1))
    ds.rain.encoding.update({"dtype": "int16", "scale_factor": 0.001, "add_offset": 3.0, "_FillValue": -32767})
    ds.to_netcdf(tmp_path / "field.nc")
    done = subprocess.run([str(exe), "climatology", "--field", "field.nc", "--var", "q", "--threshold", "0", "--sense",
                           "in", "--grid", "field", "--mean-of", "wind,rain", "--output", "ref.nc", "--quiet"],
                          cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    opened = xr.open_dataset(tmp_path / "field.nc")
    got = tonguescan.climatology(opened.q, 0.0, "in", grid="field", mean_of=["wind", "rain"])
    also = tonguescan.climatology(da, 0.0, "in", grid="field", mean_of=[ds.wind])
    with xr.open_dataset(tmp_path / "ref.nc") as ref:
        assert got.sizes["streamer"] == ref.sizes["streamer"] > 3
        for name in ("number", "hemisphere", "level", "wind_mean", "wind_min", "wind_max", "rain_mean", "rain_max"):
            np.testing.assert_array_equal(got[f"streamer_{name}"].values, ref[f"streamer_{name}"].values, err_msg=name)
        np.testing.assert_array_equal(also["streamer_wind_mean"].values, ref["streamer_wind_mean"].values)
        np.testing.assert_array_equal(got["streamer_time"].values, ref["streamer_time"].values)
    with pytest.raises(ValueError, match="lies on another grid"):
        tonguescan.climatology(da, 0.0, "in", grid="field", mean_of=[ds.wind.isel(lat=slice(1, None))])
    with pytest.raises(ValueError, match="not in"):
        tonguescan.climatology(opened.q, 0.0, "in", mean_of=["nope"])


# Levels asked for are matched as the command matches them: within a
# millionth of their size (of 1 below 1), the first of the file's values.
level_cases = [
    ("exact", [850.0, 500.0], 500.0, 1),
    ("text of a double", [0.1 + 0.2], 0.3, 0),
    ("within a millionth", [850.0008], 850.0, 0),
    ("beyond a millionth", [850.001], 850.0, -1),
    ("small levels within a millionth of 1", [1e-3 + 9e-7], 1e-3, 0),
    ("small levels beyond", [1e-3 + 2e-6], 1e-3, -1),
    ("first of two", [850.0, 850.0000001], 850.0000001, 0),
    ("none", [], 850.0, -1),
]


@pytest.mark.parametrize("name,values,wanted,index", level_cases, ids=[c[0] for c in level_cases])
def test_levels_are_matched_as_the_command_matches_them(name, values, wanted, index):
    assert _core.level_index(values, wanted) == index


def test_unpacking_is_one_product_and_one_sum_in_double():
    # numpy's float64 product and sum, each rounded: no fused multiply-add,
    # which would differ in the last bit for these.
    rng = np.random.default_rng(7)
    raw = np.concatenate([rng.integers(-32768, 32767, 1000).astype(np.float64), [np.nan]])
    scale, offset = 0.0001234567, 3.3
    got = _core.unpack(raw, scale, offset)
    assert got.dtype == np.float64 and got.shape == raw.shape
    np.testing.assert_array_equal(got, raw * scale + offset)
