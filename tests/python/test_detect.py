"""detect() against the programs: on the shared contours through the files of
an independent implementation, and on contours in the repository through the
programs themselves. Labels and grids must be exactly equal."""

import csv
import pathlib

import numpy as np
import pytest

import tonguescan
from conftest import (cells_of_grid_out, cells_of_list, need_shared_data, read_run_file, run_program,
                      selected_points, shared_data, source_dir)


def shared_runs():
    index = shared_data / "index.tsv"
    if not index.exists():
        return [pytest.param(None, None, marks=pytest.mark.skip(reason=f"no shared contour data at {shared_data}"))]
    with open(index) as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    return [pytest.param(r["case"], r["run_file"], id=f'{r["case"]}/{r["run_file"]}') for r in rows]


def read_labels_file(path):
    lines = pathlib.Path(path).read_text().splitlines()
    head = lines[0].split()
    rows = [line.split() for line in lines[1:]]
    return int(head[1]), int(head[3]), rows


def expected_point_labels(rows, lon, lat):
    """Each input point's label from the gridding's closed contour of the
    expected files: that contour runs f..n, 1, 1, 2..f-1 over the points
    (point 1 twice, as first and closing point) for the first unlabelled
    point f; a point's label is the non-zero one of its entries."""
    n = len(lon)
    lon = np.where(lon >= 180, lon - np.float32(360), lon)
    text = [(f"{float(x):.6f}", f"{float(y):.6f}") for x, y in zip(lon, lat)]
    entries = [(r[1], r[2]) for r in rows]
    for f in range(1, n + 1):
        order = list(range(f, n + 1)) + [1] + list(range(1, f))
        if [text[k - 1] for k in order] == entries:
            labels = np.zeros(n, dtype=np.int32)
            for k, r in zip(order, rows):
                labels[k - 1] = max(labels[k - 1], int(r[3]))
            return labels
    raise AssertionError("the expected contour is no rotation of the input points")


@pytest.mark.parametrize("case,run_file", shared_runs())
def test_detect_equals_expected_results_of_the_shared_runs(case, run_file):
    data = need_shared_data()
    case_dir = data / case
    rf = read_run_file(case_dir / run_file)
    sense = "out" if case.endswith("_out") else "in"
    lon, lat = selected_points(case_dir / rf["contours"], rf["hem"], rf["level"])
    expected = case_dir / "expected" / run_file
    result = tonguescan.detect(lon, lat, sense)

    m, count, rows = read_labels_file(expected / "labels.txt")
    assert len(result.contour["lon"]) == m
    assert result.streamer_count == count
    got = [[str(k), f"{float(x):.6f}", f"{float(y):.6f}", str(int(lab))]
           for k, (x, y, lab) in enumerate(zip(result.contour["lon"], result.contour["lat"], result.contour["label"]),
                                           start=1)]
    assert got == rows
    if len(lon):
        np.testing.assert_array_equal(result.labels, expected_point_labels(rows, lon, lat))

    if sense == "in":
        want = sorted((int(i), int(j), float(v))
                      for i, j, _, _, v in (line.split() for line in (expected / "streamer_cells.tsv").read_text()
                                            .splitlines() if line.strip()))
        values = result.grid.values
        jj, ii = np.nonzero(values)
        assert sorted((int(i) + 1, int(j) + 1, float(values[j, i])) for i, j in zip(ii, jj)) == want
    else:
        assert cells_of_grid_out(result.grid) == cells_of_list(expected / "cells.txt")


def example_points(sense):
    case = source_dir / "examples" / f"k5_day6_{sense}"
    rf = read_run_file(case / "fort.10")
    return selected_points(case / rf["contours"], rf["hem"], rf["level"])


def float32_text(values):
    # The shortest decimal that reads back as the same float32.
    return [np.format_float_positional(v, unique=True, trim="0") for v in values]


def write_case(directory, sense, lon, lat, hem):
    directory.mkdir()
    with open(directory / "contours.txt", "w") as f:
        for x, y in zip(float32_text(lon), float32_text(lat)):
            if sense == "in":
                f.write(f"fixture {hem} 320 2.0 {x} {y}\n")
            else:
                f.write(f"2021 01 16 00 {hem} 320 2.0 {x} {y}\n")
    out_name = "streamer.nc" if sense == "in" else "cells.txt"
    (directory / "fort.10").write_text(f"contours.txt\n{out_name}\n{hem}\n320\n")
    return directory


def program_grid_in(nc_path):
    import netCDF4

    with netCDF4.Dataset(nc_path) as ds:
        return np.asarray(ds.variables["STREAMER"][0, 0, :, :], dtype=np.float32)


# Contours in the repository, and the same points moved so that other paths of
# the detection run: mirrored to the south and reversed, started elsewhere,
# every second point, and longitudes given from 0 to 360.
def _south_reversed(lon, lat):
    return lon[::-1].copy(), -lat[::-1]


def _started_at_third(lon, lat):
    k = len(lon) // 3
    return np.roll(lon, -k), np.roll(lat, -k)


def _every_second(lon, lat):
    return lon[::2].copy(), lat[::2].copy()


def _east_longitudes(lon, lat):
    return np.where(lon < 0, lon + np.float32(360), lon).astype(np.float32), lat


variants = {"as_shipped": lambda lon, lat: (lon, lat), "south_reversed": _south_reversed,
            "started_at_third": _started_at_third, "every_second": _every_second,
            "east_longitudes": _east_longitudes}


@pytest.mark.parametrize("sense", ["in", "out"])
@pytest.mark.parametrize("variant", list(variants))
def test_detect_equals_the_program_on_repository_contours(sense, variant, scratch):
    lon, lat = variants[variant](*example_points(sense))
    hem = "sh" if lat[0] < 0 else "nh"
    case = write_case(scratch / f"{variant}_{sense}", sense, lon, lat, hem)
    run_dir = run_program(sense, case, scratch / "runs")
    result = tonguescan.detect(lon, lat, sense)
    if sense == "in":
        np.testing.assert_array_equal(result.grid.values, program_grid_in(run_dir / "streamer.nc"))
    else:
        assert cells_of_grid_out(result.grid) == cells_of_list(run_dir / "cells.txt")
    assert result.streamer_count > 0
    # Every labelled point carries a number the grid also holds.
    assert set(np.unique(result.labels)) - {0} <= set(np.unique(result.grid.values).astype(int))


@pytest.mark.parametrize("variant", list(variants))
def test_labels_are_the_gridded_contour_mapped_back_to_input_order(variant):
    lon, lat = variants[variant](*example_points("in"))
    result = tonguescan.detect(lon, lat, "in")
    rows = [[str(k), f"{float(x):.6f}", f"{float(y):.6f}", str(int(lab))]
            for k, (x, y, lab) in enumerate(zip(result.contour["lon"], result.contour["lat"], result.contour["label"]),
                                            start=1)]
    np.testing.assert_array_equal(result.labels, expected_point_labels(rows, lon, lat))
    assert result.labels.dtype == np.int32 and result.labels.shape == lon.shape


@pytest.mark.parametrize("sense", ["in", "out"])
def test_fast_path_equals_the_reference(sense):
    lon, lat = example_points(sense)
    fast = tonguescan.detect(lon, lat, sense)
    plain = tonguescan.detect(lon, lat, sense, reference=True)
    np.testing.assert_array_equal(fast.labels, plain.labels)
    np.testing.assert_array_equal(fast.grid.values, plain.grid.values)


@pytest.mark.parametrize("sense", ["in", "out"])
def test_exact_point_test_equals_legacy_in_both_hemispheres_and_orders(sense):
    lon, lat = example_points(sense)
    for south in (False, True):
        for backwards in (False, True):
            a, b = lon, (-lat if south else lat)
            if backwards:
                a, b = a[::-1].copy(), b[::-1].copy()
            legacy = tonguescan.detect(a, b, sense)
            exact = tonguescan.detect(a, b, sense, point_test="exact")
            assert legacy.streamer_count > 0
            np.testing.assert_array_equal(exact.labels, legacy.labels)
            np.testing.assert_array_equal(exact.grid.values, legacy.grid.values)
            assert exact.messages == legacy.messages
    with pytest.raises(ValueError, match='point_test: expected "legacy" or "exact", got "fast"'):
        tonguescan.detect(lon, lat, sense, point_test="fast")


def test_grid_coordinates_are_the_programs_cells():
    grid = tonguescan.detect(*example_points("in"), "in").grid
    assert grid.dims == ("lat", "lon")
    assert grid.shape == (121, 241)
    assert grid["lon"].values[0] == -180 and grid["lon"].values[-1] == 180
    assert grid["lat"].values[0] == -90 and grid["lat"].values[-1] == 90
    out = tonguescan.detect(*example_points("out"), "out").grid
    assert out.shape == (361, 720)
    assert out["lon"].values[1] == np.float32(-179.5) and out["lon"].values[-1] == np.float32(179.5)


def test_exact_float64_is_accepted_and_inexact_is_refused():
    lon, lat = example_points("in")
    a = tonguescan.detect(lon.astype(np.float64), lat.astype(np.float64), "in")
    b = tonguescan.detect(lon, lat, "in")
    np.testing.assert_array_equal(a.grid.values, b.grid.values)
    with pytest.raises(ValueError, match="lon: dtype float64"):
        tonguescan.detect(lon.astype(np.float64) + 1e-9, lat, "in")


def test_no_points_gives_an_empty_result():
    result = tonguescan.detect(np.zeros(0, np.float32), np.zeros(0, np.float32), "in")
    assert result.labels.shape == (0,)
    assert not result.grid.values.any()
    assert result.streamer_count == 0


def test_results_are_handed_over_without_copies():
    # The compiled core writes the labels and the grid into numpy's own
    # arrays and hands its contour vectors over as they are: none of them is
    # a copy owned by numpy after the fact.
    from tonguescan import _core

    lon, lat = example_points("in")
    raw = _core.detect(lon, lat, "in", False)
    for name in ("contour_lon", "contour_lat", "contour_label"):
        assert not raw[name].flags.owndata and type(raw[name].base).__name__ == "PyCapsule", name
    result = tonguescan.detect(lon, lat, "in")
    assert result.lon is lon  # float32 input is taken as it is


def narrow_tongue():
    """A ring at 60N with a tongue 0.5 degrees wide between the cells of the
    inside program's 1.5-degree grid: a streamer that marks no cell."""
    pts = []
    for lo in np.arange(-179.0, 180.0, 1.0):
        pts.append((lo, 60.0))
        if lo == 0.0:
            pts += [(0.3, la) for la in np.arange(59.5, 35.0, -0.5)]
            pts += [(0.8, la) for la in np.arange(35.0, 59.6, 0.5)]
    a = np.array(pts, dtype=np.float32)
    return a[:, 0], a[:, 1]


def test_the_gridding_messages_are_the_results_not_standard_output(capfd):
    lon, lat = narrow_tongue()
    result = tonguescan.detect(lon, lat, "in")
    assert result.streamer_count == 1 and int((result.grid.values > 0).sum()) == 0
    assert result.messages == ["Error in gridding... Missing streamer"]
    out, _ = capfd.readouterr()
    assert out == ""


@pytest.mark.parametrize("lon_at, lat_at, says", [
    (0.0, 90.5, r"lat: value 90.5 at index 3 is outside \[-90, 90\]"),
    (0.0, -91.0, r"lat: value -91 at index 3 is outside \[-90, 90\]"),
    (1e30, 60.0, r"lon: value 1e\+30 at index 3 is outside \[-360, 360\]"),
    (-361.0, 60.0, r"lon: value -361 at index 3 is outside \[-360, 360\]"),
])
def test_coordinates_of_no_point_on_the_sphere_are_refused_as_the_programs_refuse_them(lon_at, lat_at, says):
    lon, lat = narrow_tongue()
    lon[3], lat[3] = lon_at, lat_at
    with pytest.raises(ValueError, match=says):
        tonguescan.detect(lon, lat, "in")
