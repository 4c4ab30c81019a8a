"""Maps show the streamers where the grid has them: the pixel at the centre
of a cell well inside a streamer has that streamer's colour, a pixel far
from every streamer has none of the streamer colours."""

import subprocess
import sys
import warnings

import matplotlib

matplotlib.use("Agg")

import matplotlib.colors
import matplotlib.image
import matplotlib.pyplot as plt
import numpy as np
import pytest
import xarray as xr
from matplotlib.colors import to_rgb

import tonguescan
from conftest import build_dir, run_program, source_dir
from test_detect import example_points, variants
from tonguescan import _files, _plot


def pixel_of(ax, lon, lat):
    import cartopy.crs as ccrs

    x, y = ax.projection.transform_point(float(lon), float(lat), ccrs.PlateCarree())
    px, py = ax.transData.transform((x, y))
    height = ax.figure.bbox.height
    return int(round(height - py - 0.5)), int(round(px - 0.5))


def interior_cells(grid, contour=None, per_streamer=3):
    """Cells whose 3 x 3 neighbourhood holds one streamer number, away from
    the contour line (which is drawn over the cells)."""
    v = np.rint(grid.values).astype(int)
    lat, lon = grid["lat"].values, grid["lon"].values
    step = float(lon[1] - lon[0])
    found = []
    for j in range(1, v.shape[0] - 1):
        for i in range(1, v.shape[1] - 1):
            block = v[j - 1:j + 2, i - 1:i + 2]
            if v[j, i] > 0 and (block == v[j, i]).all() and abs(lat[j]) < 85:
                if contour is not None:
                    near = (np.abs(contour[0] - lon[i]) < 3 * step) & (np.abs(contour[1] - lat[j]) < 3 * step)
                    if near.any():
                        continue
                found.append((j, i))
    # A few of every streamer, spread over its length.
    picks = []
    for number in sorted({v[j, i] for j, i in found}):
        own = [c for c in found if v[c] == number]
        picks += [own[k] for k in np.linspace(0, len(own) - 1, min(per_streamer, len(own))).astype(int)]
    return picks


def empty_cells(grid, south):
    v = grid.values
    lat, lon = grid["lat"].values, grid["lon"].values
    out = []
    for target_lat in (40, 60, 75):
        j = int(np.argmin(np.abs(lat - (-target_lat if south else target_lat))))
        for i in range(0, len(lon), len(lon) // 7):
            window = v[max(j - 4, 0):j + 5, max(i - 4, 0):i + 5]
            if not window.any():
                out.append((j, i))
    return out


def check_pixels(ax, image, grid, contour=None, south=False):
    cells = interior_cells(grid, contour)
    assert cells, "the grid has no cell well inside a streamer"
    step = float(grid["lon"].values[1] - grid["lon"].values[0])
    for j, i in cells:
        want = to_rgb(_plot.streamer_color(int(round(float(grid.values[j, i])))))
        # The centre and points towards the corners: a cell is filled, not
        # drawn as a stripe through its centre.
        for dx, dy in ((0, 0), (0.35, 0.35), (-0.35, 0.35), (0.35, -0.35), (-0.35, -0.35)):
            r, c = pixel_of(ax, grid["lon"].values[i] + dx * step, grid["lat"].values[j] + dy * step)
            np.testing.assert_allclose(image[r, c, :3], want, atol=0.02,
                                       err_msg=f"cell lon {grid['lon'].values[i]} lat {grid['lat'].values[j]} "
                                               f"at {dx}, {dy}")
    colours = np.array([to_rgb(c) for c in _plot.streamer_colors])
    blanks = empty_cells(grid, south)
    assert blanks
    for j, i in blanks:
        r, c = pixel_of(ax, grid["lon"].values[i], grid["lat"].values[j])
        assert np.abs(colours - image[r, c, :3]).max(axis=1).min() > 0.1


@pytest.mark.parametrize("sense,variant", [("in", "as_shipped"), ("out", "as_shipped"), ("in", "south_reversed")])
def test_map_of_a_detection(sense, variant, scratch):
    lon, lat = variants[variant](*example_points(sense))
    result = tonguescan.detect(lon, lat, sense)
    ax = tonguescan.plot(result, output=scratch / "map.png")
    image = matplotlib.image.imread(scratch / "map.png")
    assert image.shape[:2] == (700, 700)
    check_pixels(ax, image, result.grid, (result.contour["lon"], result.contour["lat"]), south=lat[0] < 0)
    # The contour is drawn: some pixels are black.
    assert (image[:, :, :3].max(axis=2) < 0.1).sum() > 500
    plt.close(ax.figure)


def test_map_of_the_programs_output_files(scratch):
    for sense in ("in", "out"):
        run = run_program(sense, source_dir / "examples" / f"k5_day6_{sense}", scratch)
        output = run / ("streamer_nh320.nc" if sense == "in" else "cells_nh320.txt")
        ax = tonguescan.plot(output, output=scratch / f"{sense}.png")
        image = matplotlib.image.imread(scratch / f"{sense}.png")
        expected = tonguescan.detect(*example_points(sense), sense).grid
        if sense == "out":
            # The cell list knows marked cells, not their numbers: all in colour 1.
            expected = (expected > 0).astype(np.float32)
        check_pixels(ax, image, expected)
        plt.close(ax.figure)


def climatology_like(result):
    values = result.grid.values[None, None, :, :]
    return xr.Dataset(
        {"streamer_nh": (("time", "level", "lat", "lon"), values),
         "streamer_sh": (("time", "level", "lat", "lon"), np.zeros_like(values))},
        coords={"time": np.array(["2021-01-16T00:00"], dtype="datetime64[ns]"), "level": [320.0],
                "lat": result.grid["lat"].values, "lon": result.grid["lon"].values})


def test_map_of_a_climatology_dataset_and_file(scratch):
    result = tonguescan.detect(*example_points("in"), "in")
    ds = climatology_like(result)
    ax = tonguescan.plot(ds, output=scratch / "ds.png", hem="nh")
    check_pixels(ax, matplotlib.image.imread(scratch / "ds.png"), result.grid)
    plt.close(ax.figure)
    ds.to_netcdf(scratch / "clim.nc")
    done = subprocess.run([sys.executable, "-m", "tonguescan", "plot", str(scratch / "clim.nc"), "--time", "0",
                           "--level", "320", "--hem", "nh", "-o", str(scratch / "cli.png")],
                          capture_output=True, text=True, env=_env())
    assert done.returncode == 0, done.stderr
    # The command draws what the function draws for the same file (the
    # file's name is in both titles).
    ax = tonguescan.plot(scratch / "clim.nc", output=scratch / "file.png", time=0, level=320, hem="nh")
    plt.close(ax.figure)
    np.testing.assert_array_equal(matplotlib.image.imread(scratch / "cli.png"),
                                  matplotlib.image.imread(scratch / "file.png"))


def frequency_like(result):
    """A frequency dataset as tonguescan.frequency makes it: the detection's
    streamer cells at 25 % (number 1) and 75 % (others), one season."""
    v = np.rint(result.grid.values).astype(int)
    freq = np.where(v == 1, 0.25, np.where(v > 1, 0.75, 0.0)).astype(np.float32)
    dims = ("time", "level", "lat", "lon")
    return xr.Dataset(
        {"frequency_nh": (dims, freq[None, None]), "runs_nh": (("time", "level"), np.array([[120]], np.int32)),
         "group": ("time", np.array(["DJF"], dtype=object))},
        coords={"level": [320.0], "lat": result.grid["lat"].values, "lon": result.grid["lon"].values},
        attrs={"grouping": "season", "threshold": np.float32(2.0)})


def test_map_of_a_frequency_in_percent_with_colour_bar_and_title(scratch):
    result = tonguescan.detect(*example_points("in"), "in")
    ds = frequency_like(result)
    ax = tonguescan.plot(ds, output=scratch / "freq.png")
    title = ax.get_title()
    for part in ("frequency", "season DJF", "level 320", "northern hemisphere", "threshold 2", "120 runs"):
        assert part in title, title
    bars = [a for a in ax.figure.axes if a is not ax]
    assert len(bars) == 1 and "%" in bars[0].get_ylabel()
    image = matplotlib.image.imread(scratch / "freq.png")
    norm = matplotlib.colors.Normalize(0.0, 75.0)
    cmap = plt.get_cmap("YlOrRd")
    grid = result.grid
    step = float(grid["lon"].values[1] - grid["lon"].values[0])
    cells = interior_cells(grid)
    assert cells
    for j, i in cells:
        percent = 25.0 if round(float(grid.values[j, i])) == 1 else 75.0
        for dx, dy in ((0, 0), (0.35, 0.35), (-0.35, -0.35)):
            r, c = pixel_of(ax, grid["lon"].values[i] + dx * step, grid["lat"].values[j] + dy * step)
            np.testing.assert_allclose(image[r, c, :3], cmap(norm(percent))[:3], atol=0.02)
    plt.close(ax.figure)
    ds.to_netcdf(scratch / "freq.nc")
    done = subprocess.run([sys.executable, "-m", "tonguescan", "plot", str(scratch / "freq.nc"), "--group", "DJF",
                           "-o", str(scratch / "cli.png")], capture_output=True, text=True, env=_env())
    assert done.returncode == 0, done.stderr
    ax = tonguescan.plot(scratch / "freq.nc", output=scratch / "file.png", time="DJF")
    plt.close(ax.figure)
    np.testing.assert_array_equal(matplotlib.image.imread(scratch / "cli.png"),
                                  matplotlib.image.imread(scratch / "file.png"))


def _env():
    import os

    env = dict(os.environ)
    env["PYTHONPATH"] = str(build_dir / "python")
    return env


def test_plot_draws_into_a_given_axes(scratch):
    import cartopy.crs as ccrs

    fig, axes = plt.subplots(1, 2, figsize=(10, 5), subplot_kw={"projection": ccrs.NorthPolarStereo()})
    result = tonguescan.detect(*example_points("in"), "in")
    assert tonguescan.plot(result, ax=axes[1], coast=False) is axes[1]
    assert not (scratch / "map.png").exists()
    assert len(axes[1].collections) > len(axes[0].collections)
    plt.close(fig)


def test_coastlines_leave_no_files_where_the_map_is_drawn(scratch):
    import shutil

    if shutil.which("gmt") is None:
        pytest.skip("gmt is not installed")
    _plot.coastlines.cache_clear()
    try:
        assert _plot.coastlines()
        ax = tonguescan.plot(tonguescan.detect(*example_points("in"), "in"), output=scratch / "map.png")
        plt.close(ax.figure)
        assert sorted(p.name for p in scratch.iterdir()) == ["map.png"]
    finally:
        _plot.coastlines.cache_clear()


def test_missing_coastline_data_warns_once_and_draws(scratch, monkeypatch):
    monkeypatch.setattr(_plot.shutil, "which", lambda name: None)
    _plot.coastlines.cache_clear()
    try:
        result = tonguescan.detect(*example_points("in"), "in")
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            for k in range(2):
                ax = tonguescan.plot(result, output=scratch / f"m{k}.png")
                plt.close(ax.figure)
        assert [str(w.message) for w in caught if "coastline" in str(w.message)] == [
            "no offline coastline data (install the Debian packages gmt and gmt-gshhg-low): "
            "maps are drawn without coastlines"]
        assert (scratch / "m1.png").exists()
    finally:
        _plot.coastlines.cache_clear()


cli_cases = [
    (["plot"], 64, "the following arguments are required: file"),
    (["plot", "missing.nc"], 1, "missing.nc: no such file"),
    (["plot", "junk.txt"], 1, "junk.txt line 1: not a cell list line"),
    (["plot", "cells.txt", "--level", "999"], 1, "no run with hemisphere None and level 999"),
    (["plot", "cells.txt", "-o", "no/such/dir/map.png"], 2, "cannot write no/such/dir/map.png"),
    (["plot", "cells.txt", "--hem", "xx"], 64, "invalid choice: 'xx'"),
    # The contour file as the program reads it: its own line for a record it
    # refuses, and a level that no contour file can hold.
    (["plot", "cells.txt", "--contour", "bad_contours.txt"], 1,
     'contour file "bad_contours.txt" line 2: latitude 95 is outside [-90, 90]'),
    (["plot", "cells.txt", "--contour", "contours.txt", "--level", "320.5"], 1,
     "--level: '320.5' is not a level of a contour file"),
    (["plot", "cells.txt", "--contour", "contours.txt", "--level", "330"], 1,
     "contours.txt: no contour records for hemisphere None and level 330"),
]


@pytest.mark.parametrize("args,status,message", cli_cases, ids=[" ".join(c[0]) for c in cli_cases])
def test_plot_command_reports_bad_input(args, status, message, scratch):
    (scratch / "junk.txt").write_text("hello\n")
    (scratch / "cells.txt").write_text(" 2021 01 16 00 nh  320      2.00    159.50     37.50 tr\n")
    (scratch / "contours.txt").write_text("2021 01 16 00 nh 320 2.0 10.0 60.0\n2021 01 16 00 nh 320 2.0 20.0 61.0\n")
    (scratch / "bad_contours.txt").write_text("2021 01 16 00 nh 320 2.0 10.0 60.0\n2021 01 16 00 nh 320 2.0 20.0 95\n")
    done = subprocess.run([sys.executable, "-m", "tonguescan", *args], capture_output=True, text=True, env=_env(),
                          cwd=scratch)
    assert done.returncode == status
    assert message in done.stderr
    assert "Traceback" not in done.stderr


def test_plot_time_takes_the_dates_of_the_commands_times(scratch):
    # Two steps, the second one drawn by its date in the command's form (as
    # --times takes it), from a climatology file and from a cell list.
    result = tonguescan.detect(*example_points("in"), "in")
    ds = climatology_like(result)
    two = xr.concat([ds.assign(streamer_nh=ds["streamer_nh"] * 0), ds], dim="time")
    two = two.assign_coords(time=np.array(["2021-01-16T00:00", "2021-01-16T06:00"], dtype="datetime64[ns]"))
    two.to_netcdf(scratch / "two.nc")
    by_index = _files.read_grid(scratch / "two.nc", time=1, hem="nh")
    for form in ("2021-01-16T06", "2021-01-16 06:00", "2021-01-16T06:00:00"):
        np.testing.assert_array_equal(_files.read_grid(scratch / "two.nc", time=form, hem="nh").values,
                                      by_index.values, err_msg=form)
    cells = scratch / "cells.txt"
    line = "{} 01 16 {} nh         320    2.0 {:8.2f} {:8.2f}\n"
    cells.write_text(line.format("2021", "00", 10.0, 60.0) + line.format("2021", "06", 20.0, 60.0))
    grid = _files.read_grid(cells, time="2021-01-16T06", level=320, hem="nh")
    assert grid.attrs["time"] == "2021011606"
    with pytest.raises(_files.FileFormatError, match="not found"):
        _files.read_grid(cells, time="2021-01-17", level=320, hem="nh")


def test_the_module_says_its_version():
    done = subprocess.run([sys.executable, "-m", "tonguescan", "--version"], capture_output=True, text=True,
                          env=_env())
    assert done.returncode == 0 and done.stdout == f"tonguescan {tonguescan._core.version}\n", done.stderr


def test_streamer_n_takes_the_nth_colour_of_the_legend_cycled():
    # The map's legend lists the colours in order: streamer 1 is the first.
    n = len(_plot.streamer_colors)
    assert [_plot.streamer_color(k) for k in (1, 2, n, n + 1, 2 * n + 3)] == [
        _plot.streamer_colors[0], _plot.streamer_colors[1], _plot.streamer_colors[-1], _plot.streamer_colors[0],
        _plot.streamer_colors[2]]


# The records of a contour file as the programs read them (the overlay of
# plot --contour): each program's layout, its free format (quoted names,
# commas), its selection by hemisphere code and level, its checks on the
# selected records only.
dated = ("2021 01 16 00 nh 320 2.0 10.0 60.0\n"
         "2021 01 16 00 nh 320 2.0 20.0 61.5\n"
         "2021 01 16 00 sh 320 2.0 30.0 -60.0\n"
         "2021 01 16 00 nh 330 2.0 40.0 95.0\n")
undated = ("'a b.nc', nh, 320, 2.0, 10.0, 60.0\n"
           "'a b.nc' nh 320 2.0 370.0 61.0\n"
           "'a b.nc' nh 330 2.0 20.0 62.0\n")
contour_file_cases = [
    ("dated nh 320", dated, "out", "nh", 320, ([10, 20, 10], [60, 61.5, 60]), None),
    ("dated sh", dated, "out", "sh", None, ([30, 30], [-60, -60]), None),
    ("dated of another code", dated, "out", "NH", 320, ([], []), None),
    ("dated all", dated, "out", None, None, None, "latitude 95 is outside [-90, 90]"),
    ("dated level 330", dated, "out", "nh", 330, None, 'line 4: latitude 95 is outside [-90, 90]'),
    ("undated 330", undated, "in", None, 330, ([20, 20], [62, 62]), None),
    ("undated 320", undated, "in", "nh", 320, None, "longitude 370 is outside [-360, 360]"),
    ("undated read as dated", undated, "out", "nh", 320, None, "tonguescan_out: contour file"),
]


@pytest.mark.parametrize("name,text,sense,hem,level,points,error", contour_file_cases,
                         ids=[c[0] for c in contour_file_cases])
def test_contour_file_points_are_the_programs_records(name, text, sense, hem, level, points, error, scratch):
    from tonguescan import _core

    path = scratch / "contours.txt"
    path.write_text(text)
    if error is not None:
        with pytest.raises(ValueError, match=error.replace("[", r"\[").replace("]", r"\]")):
            _core.contour_file_points(str(path), sense, hem, level)
        return
    lon, lat = _core.contour_file_points(str(path), sense, hem, level)
    assert lon.dtype == np.float32 and lat.dtype == np.float32
    np.testing.assert_array_equal(lon, np.float32(points[0]))
    np.testing.assert_array_equal(lat, np.float32(points[1]))


def test_plot_command_draws_a_contour_file_over_the_map(scratch):
    run = run_program("out", source_dir / "examples" / "k5_day6_out", scratch)
    contours = next(p for p in (source_dir / "examples" / "k5_day6_out").iterdir() if p.name != "fort.10")
    done = subprocess.run([sys.executable, "-m", "tonguescan", "plot", str(run / "cells_nh320.txt"), "--contour",
                           str(contours), "--level", "320", "--hem", "nh", "--no-coast", "-o", str(scratch / "m.png")],
                          capture_output=True, text=True, env=_env(), cwd=scratch)
    assert done.returncode == 0, done.stderr
    with_line = matplotlib.image.imread(scratch / "m.png")
    done = subprocess.run([sys.executable, "-m", "tonguescan", "plot", str(run / "cells_nh320.txt"), "--level", "320",
                           "--no-coast", "-o", str(scratch / "plain.png")], capture_output=True, text=True, env=_env(),
                          cwd=scratch)
    assert done.returncode == 0, done.stderr
    plain = matplotlib.image.imread(scratch / "plain.png")
    # The contour is drawn in black over the map.
    black = lambda image: int((image[:, :, :3].max(axis=2) < 0.1).sum())
    assert black(with_line) > black(plain) + 100
