"""Bad input is a Python exception with a message naming the argument,
never a crash."""

import numpy as np
import pytest

import tonguescan

f32 = np.float32
ok_lon = np.array([0, 90, 180, 270], dtype=f32)
ok_lat = np.array([60, 60, 60, 60], dtype=f32)


def too_many():
    n = tonguescan.max_points + 1
    t = np.linspace(0, 360, n, endpoint=False, dtype=f32)
    return t, np.full(n, 60, dtype=f32)


cases = {
    "different lengths": (lambda: (ok_lon, ok_lat[:3]), "lon and lat: different lengths \\(4 and 3\\)"),
    "NaN longitude": (lambda: (np.array([0, np.nan, 180, 270], f32), ok_lat), "lon: value nan at index 1"),
    "NaN latitude": (lambda: (ok_lon, np.array([60, 60, 60, np.nan], f32)), "lat: value nan at index 3"),
    "infinite latitude": (lambda: (ok_lon, np.array([60, np.inf, 60, 60], f32)), "lat: value inf at index 1"),
    "too many points": (too_many, "33333 points, more than the 33332 the library holds"),
    "two dimensions": (lambda: (ok_lon.reshape(2, 2), ok_lat), "lon: expected a 1-D array, got 2 dimensions"),
    "text": (lambda: (np.array(["a", "b"]), ok_lat[:2]), "lon: expected float32 numbers, got dtype <U1"),
    "ragged": (lambda: ([1.0, [2.0, 3.0]], ok_lat[:2]), "lon: not an array of numbers"),
    "both hemispheres": (lambda: (ok_lon, np.array([60, 60, -60, 60], f32)),
                         "lat: Inconsistent latitudes: must be all on NH or SH"),
    "huge integers": (lambda: (np.array([2**25, 0, 1, 2]), ok_lat), "lon: integers beyond 2\\*\\*24"),
    # 2**24 itself is a float32: converted exactly, then out of range.
    "integer 2**24": (lambda: (np.array([2**24, 0, 1, 2]), ok_lat), "lon: value 1.67772e\\+07 at index 0 is outside"),
    "integer 2**24 + 1": (lambda: (np.array([2**24 + 1, 0, 1, 2]), ok_lat), "lon: integers beyond 2\\*\\*24"),
    "integer -2**24 - 1": (lambda: (ok_lon, np.array([60, -2**24 - 1, 60, 60])), "lat: integers beyond 2\\*\\*24"),
    "largest unsigned": (lambda: (np.array([2**64 - 1, 0, 1, 2], np.uint64), ok_lat), "lon: integers beyond 2\\*\\*24"),
    "smallest int64": (lambda: (np.array([-2**63, 0, 1, 2], np.int64), ok_lat), "lon: integers beyond 2\\*\\*24"),
}


@pytest.mark.parametrize("name", list(cases))
@pytest.mark.parametrize("sense", ["in", "out"])
def test_bad_points_raise_value_error_naming_the_argument(name, sense):
    make, message = cases[name]
    lon, lat = make()
    with pytest.raises(ValueError, match=message):
        tonguescan.detect(lon, lat, sense)


def test_the_compiled_core_checks_on_its_own():
    # The Python layer converts first; the core must still refuse what would
    # otherwise be read out of bounds or cast.
    from tonguescan import _core

    with pytest.raises(ValueError, match="lat: expected dtype float32, got float64"):
        _core.detect(ok_lon, ok_lat.astype(np.float64), "in")
    with pytest.raises(ValueError, match="lon: expected a numpy array"):
        _core.detect([0.0, 1.0], ok_lat[:2], "in")
    with pytest.raises(ValueError, match="lon and lat: different lengths"):
        _core.detect(ok_lon, ok_lat[:2], "out")


def test_unknown_sense():
    with pytest.raises(ValueError, match='sense: expected "in" or "out", got \'both\''):
        tonguescan.detect(ok_lon, ok_lat, "both")


def test_strided_input_is_read_as_given():
    lon = np.array([0, -1, 90, -1, 180, -1, 270, -1], dtype=f32)[::2]
    lat = np.array([60, 0, 60, 0, 60, 0, 60, 0], dtype=f32)[::2]
    a = tonguescan.detect(lon, lat, "in")
    b = tonguescan.detect(np.ascontiguousarray(lon), np.ascontiguousarray(lat), "in")
    np.testing.assert_array_equal(a.grid.values, b.grid.values)
    np.testing.assert_array_equal(a.contour["lon"], [0, 90, -180, -90, 0])


def _plot_cases():
    import xarray as xr

    return {
        "DataArray without lat and lon": (xr.DataArray(np.zeros((3, 4)), dims=("y", "x")),
                                          "plot: a DataArray with dimensions lat and lon is needed"),
        "Dataset without streamers": (xr.Dataset({"pv": (("lat", "lon"), np.zeros((3, 4)))}),
                                      "dataset: no variable streamer_nh or streamer_sh"),
        "a number": (42, "plot: expected a detect\\(\\) result, a climatology Dataset, .* got int"),
        "a missing file": ("no/such/file.nc", "no/such/file.nc: no such file"),
    }


@pytest.mark.parametrize("name", list(_plot_cases()))
def test_plot_refuses_what_it_cannot_draw(name, tmp_path):
    obj, message = _plot_cases()[name]
    with pytest.raises(ValueError, match=message):
        tonguescan.plot(obj, output=tmp_path / "map.png")
    assert not (tmp_path / "map.png").exists()
