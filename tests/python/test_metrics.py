"""detect().metrics: the streamer measures, checked against what the result
itself shows (labelled points, grid cells) and against GeographicLib's
command-line tools on the sphere of the measures (radius 6370 km)."""

import shutil
import subprocess

import numpy as np
import pytest

import tonguescan
from tonguescan import _core

from test_detect import example_points

pytestmark = pytest.mark.skipif(not getattr(_core, "has_measures", False), reason="built without the measures")

sphere = ["-e", "6370000", "0"]


def geographiclib(tool, lines, *options):
    exe = shutil.which(tool)
    if exe is None:
        pytest.skip(f"{tool} (geographiclib-tools) is not installed")
    done = subprocess.run([exe, *sphere, *options], input="\n".join(lines) + "\n", capture_output=True, text=True,
                          check=True)
    return [[float(v) for v in line.split()] for line in done.stdout.splitlines()]


def streamer_points(result, number):
    """The labelled points of one streamer in contour order (the gridded
    contour starts at an unlabelled point, so no streamer wraps)."""
    c = result.contour
    picked = np.nonzero(c["label"] == number)[0]
    assert (np.diff(picked) == 1).all()
    return c["lon"][picked].astype(np.float64), c["lat"][picked].astype(np.float64)


def cases():
    lon, lat = example_points("in")
    out_lon, out_lat = example_points("out")
    return {"in": ("in", lon, lat), "out": ("out", out_lon, out_lat),
            "in, south, reversed": ("in", lon[::-1].copy(), -lat[::-1])}


@pytest.mark.parametrize("case", list(cases()))
def test_metrics_are_those_of_the_labelled_points_and_cells(case):
    sense, lon, lat = cases()[case]
    result = tonguescan.detect(lon, lat, sense)
    m = result.metrics
    assert result.streamer_count >= 1
    assert list(m.index) == list(range(1, result.streamer_count + 1))
    assert m.index.name == "number"
    grid = np.rint(result.grid.values)
    for number, row in m.iterrows():
        s_lon, s_lat = streamer_points(result, number)
        assert row["cells"] == (grid == number).sum() > 0
        assert (row["base_start_lon"], row["base_start_lat"]) == (s_lon[0], s_lat[0])
        assert (row["base_end_lon"], row["base_end_lat"]) == (s_lon[-1], s_lat[-1])
        assert (row["lat_min"], row["lat_max"]) == (s_lat.min(), s_lat.max())
        assert row["axis_direction"] in ("equatorward", "poleward")
        assert row["tilt"] in ("anticyclonic", "cyclonic")
        # Witnesses: the geodesic between the base points, the area of the
        # labelled points closed by the base.
        (_, _, s12), = geographiclib("GeodSolve", [f"{s_lat[0]!r} {s_lon[0]!r} {s_lat[-1]!r} {s_lon[-1]!r}"], "-i",
                                     "-p", "9")
        assert row["base_length_km"] == pytest.approx(s12 / 1000.0, abs=1e-6)
        (_, _, area), = geographiclib("Planimeter", [f"{y!r} {x!r}" for x, y in zip(s_lon, s_lat)], "-p", "9")
        assert row["area_km2"] == pytest.approx(abs(area) / 1e6, rel=1e-9)
    assert m.attrs["units"]["area_km2"] == "km2" and "number" not in m.attrs["units"]
    assert set(m.attrs["descriptions"]) == {"number", *m.columns}


def test_a_contour_without_streamers_has_an_empty_table_with_every_column():
    t = np.linspace(0, 360, 400, endpoint=False, dtype=np.float32)
    t = np.where(t >= 180, t - np.float32(360), t)
    result = tonguescan.detect(t, np.full(400, 60, dtype=np.float32), "in")
    assert result.streamer_count == 0
    assert len(result.metrics) == 0
    assert {"area_km2", "tilt", "cells", "axis_azimuth_deg"} <= set(result.metrics.columns)
