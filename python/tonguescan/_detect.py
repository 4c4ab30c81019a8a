"""Detection on the points of one closed contour, as the programs do it."""

from __future__ import annotations

import dataclasses

import numpy as np

from . import _core

max_points = _core.max_points

# Float32 holds every integer up to 2**24 exactly.
_exact_int_limit = 2**24


def _points(values, name):
    """The points as float32: floats rounded to the nearest float32, integers
    only where float32 holds them exactly."""
    try:
        a = np.asarray(values)
    except Exception as e:  # a ragged list, an object numpy cannot take
        raise ValueError(f"{name}: not an array of numbers ({e})") from None
    if a.ndim != 1:
        raise ValueError(f"{name}: expected a 1-D array, got {a.ndim} dimensions")
    if a.dtype == np.float32:
        return a
    if a.dtype.kind in "iu":
        if a.size and np.abs(a.astype(np.int64)).max() > _exact_int_limit:
            raise ValueError(f"{name}: integers beyond 2**24 do not convert to float32 exactly")
        return a.astype(np.float32)
    if a.dtype.kind == "f":
        # Rounded to the nearest float32, as the programs' reading of a
        # printed value rounds it: they compute on float32 only.
        return a.astype(np.float32)
    raise ValueError(f"{name}: expected float32 numbers, got dtype {a.dtype}")


def _sense(sense):
    if sense not in ("in", "out"):
        raise ValueError(f'sense: expected "in" or "out", got {sense!r}')
    return sense


def grid_coordinates(sense):
    """Longitudes and latitudes (float32, degrees) of the program's grid cells."""
    nx, ny, lon0, lat0, spacing = _core.grid_spec(_sense(sense))
    # Cell (i, j) lies at lon0 + (i - 1) * spacing, lat0 + (j - 1) * spacing,
    # computed in float32 as the gridding computes it.
    i = np.arange(1, nx + 1, dtype=np.float32)
    j = np.arange(1, ny + 1, dtype=np.float32)
    spacing = np.float32(spacing)
    return (i - np.float32(1)) * spacing + np.float32(lon0), (j - np.float32(1)) * spacing + np.float32(lat0)


@dataclasses.dataclass
class Detection:
    """The streamers of one closed contour.

    labels: streamer number of each input point (in input order), 0 for none.
    grid: the program's grid (xarray.DataArray, dims lat, lon): 0 or the number
        of the streamer that covers a cell.
    metrics: the measures of each streamer (pandas.DataFrame, one row per
        streamer indexed by its number; the columns of the programs' streamer
        table, units in metrics.attrs["units"]).
    contour: the closed contour as the gridding receives it (lon, lat, label;
        rotated to start at an unlabelled point, southern latitudes negative).
    messages: what the program would have printed about the detection.
    """

    sense: str
    lon: np.ndarray
    lat: np.ndarray
    labels: np.ndarray
    grid: "xarray.DataArray"  # noqa: F821
    contour: dict
    messages: list
    metrics: "pandas.DataFrame" = None  # noqa: F821

    @property
    def streamer_count(self):
        return int(self.contour["label"].max(initial=0))


def detect(lon, lat, sense="in", *, reference=False, point_test="legacy"):
    """Finds the streamers of the closed contour through the points (lon, lat).

    lon, lat: the points of one contour in order (the closing point not
    repeated), degrees, all in one hemisphere, at most `max_points`. The
    programs compute on float32: float64 (and other float) values are
    rounded to the nearest float32, as the programs round the printed
    values they read; integers must be within 2**24 (exact in float32).
    sense: "in" (tongues whose base lies inside the contour, 1.5-degree grid,
    as tonguescan_in) or "out" (outside, 0.5-degree grid, as tonguescan_out).
    reference: take the plain algorithm instead of the fast path (same result).
    point_test: "legacy" (default, the programs' float angle sums) or "exact"
        (exact winding numbers: the same results, and no slow contours).
    """
    import xarray as xr

    sense = _sense(sense)
    lon = _points(lon, "lon")
    lat = _points(lat, "lat")
    # As the programs refuse a contour file's records: coordinates of no
    # point on the sphere are bad input, not a contour (non-finite ones the
    # core refuses).
    for name, values, bound in (("lat", lat, 90.0), ("lon", lon, 360.0)):
        bad = np.isfinite(values) & (np.abs(values) > bound)
        if bad.any():
            k = int(np.argmax(bad))
            raise ValueError(f"{name}: value {float(values[k]):.6g} at index {k} is outside [-{bound:g}, {bound:g}]")
    raw = _core.detect(lon, lat, sense, reference, point_test)
    grid_lon, grid_lat = grid_coordinates(sense)
    grid = xr.DataArray(
        raw["grid"],
        dims=("lat", "lon"),
        coords={
            "lat": ("lat", grid_lat, {"units": "degrees_north", "standard_name": "latitude", "axis": "Y"}),
            "lon": ("lon", grid_lon, {"units": "degrees_east", "standard_name": "longitude", "axis": "X"}),
        },
        name="streamer",
        attrs={"long_name": "number of the streamer covering the cell (0: none)"},
    )
    contour = {"lon": raw["contour_lon"], "lat": raw["contour_lat"], "label": raw["contour_label"]}
    metrics = _metrics(raw)
    return Detection(sense, lon, lat, raw["labels"], grid, contour, list(raw["messages"]), metrics)


def _metrics(raw):
    """The streamer table's measures, one row per streamer, indexed by the
    streamer's number; units and descriptions in .attrs."""
    import pandas as pd

    if "metrics" not in raw:
        raise RuntimeError("this build of tonguescan has no streamer measures (built without the measures library)")
    schema = _core.metrics_schema()
    frame = pd.DataFrame({name: raw["metrics"][name] for name, _, _ in schema}, columns=[n for n, _, _ in schema])
    frame = frame.set_index("number")
    frame.attrs["units"] = {name: units for name, units, _ in schema if units}
    frame.attrs["descriptions"] = {name: text for name, _, text in schema}
    return frame
