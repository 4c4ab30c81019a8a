"""Quicklook maps: streamers on a polar stereographic map, one colour per
streamer number, the contour drawn over them, coastlines beneath; or how
often streamers occur (a frequency file's group), in percent with a colour
bar. Every cell is drawn as the filled patch of the sphere it stands for."""

from __future__ import annotations

import functools
import os
import shutil
import subprocess
import tempfile
import warnings

import numpy as np

# Colour k is the colour of streamer number k (cycled beyond the list).
streamer_colors = ["#e41a1c", "#377eb8", "#4daf4a", "#984ea3", "#ff7f00", "#a65628", "#f781bf", "#17becf",
                   "#bcbd22", "#6a3d9a", "#b15928", "#1f78b4"]
contour_color = "black"
coast_color = "#9a9a9a"


def streamer_color(number):
    return streamer_colors[(int(number) - 1) % len(streamer_colors)]


@functools.lru_cache(maxsize=1)
def coastlines():
    """Coastline segments [(lon, lat), ...] from the shoreline data base that
    Debian ships with its map tools (gmt, gmt-gshhg-low), low resolution,
    shorelines of land larger than 2000 km2 only (lakes and islets would
    hide the streamers of a quicklook).
    None, with one warning, when they are not installed: the map is then
    drawn without coastlines (no download is tried)."""
    exe = shutil.which("gmt")
    if exe is not None:
        try:
            # In a directory of its own: gmt leaves its history file (and
            # session files) where it runs, which must not be the user's.
            with tempfile.TemporaryDirectory(prefix="tonguescan-gmt-") as scratch:
                done = subprocess.run([exe, "coast", "-R-180/180/-90/90", "-Dl", "-A2000/0/1", "-W", "-M"],
                                      capture_output=True, text=True, timeout=120, cwd=scratch)
        except (OSError, subprocess.SubprocessError):
            done = None
        if done is not None and done.returncode == 0 and done.stdout.strip():
            return _segments(done.stdout)
    warnings.warn("no offline coastline data (install the Debian packages gmt and gmt-gshhg-low): "
                  "maps are drawn without coastlines", RuntimeWarning, stacklevel=3)
    return None


def _segments(text):
    segments, current = [], []
    for line in text.splitlines():
        if line.startswith(">"):
            if len(current) > 1:
                segments.append(np.array(current, dtype=float).T)
            current = []
        elif line.strip():
            x, y = line.split()[:2]
            current.append((float(x), float(y)))
    if len(current) > 1:
        segments.append(np.array(current, dtype=float).T)
    return segments


def _draw_coastlines(ax, projection, south):
    from matplotlib.collections import LineCollection

    segments = coastlines()
    if not segments:
        return
    # One collection projected once: a line per segment through cartopy's
    # transforms takes far longer than the map itself. The far hemisphere is
    # left out, where the projection runs off to infinity.
    lines = []
    for x, y in segments:
        keep = (y <= 30) if south else (y >= -30)
        if keep.sum() < 2:
            continue
        xy = projection.transform_points(ccrs_plate_carree(), x[keep], y[keep])[:, :2]
        lines.append(xy)
    ax.add_collection(LineCollection(lines, colors=coast_color, linewidths=0.5, zorder=1))


def ccrs_plate_carree():
    import cartopy.crs as ccrs

    return ccrs.PlateCarree()


hemisphere_names = {"nh": "northern hemisphere", "sh": "southern hemisphere"}


def _is_frequency(ds):
    return any(f"frequency_{h}" in ds.variables for h in ("nh", "sh"))


def _select_frequency(ds, group, level, hem, source=""):
    """One map of a frequency dataset: (percent DataArray on lat, lon, title)."""
    from . import _files

    names = [h for h in ("nh", "sh") if f"frequency_{h}" in ds.variables]
    hem = hem or names[0]
    if hem not in names:
        raise _files.FileFormatError(f"{source or 'dataset'}: no variable frequency_{hem}")
    da = ds[f"frequency_{hem}"]
    groups = [str(g) for g in ds["group"].values] if "group" in ds.variables else [str(k) for k in
                                                                                   range(da.sizes["time"])]
    k = _files._pick(groups, group, "group", source)
    da = da.isel(time=k)
    levels = da["level"].values.tolist()
    j = _files._pick(levels, level, "level", source)
    da = da.isel(level=j)
    runs = int(ds[f"runs_{hem}"].values[k, j]) if f"runs_{hem}" in ds.variables else None
    grouping = ds.attrs.get("grouping", "")
    what = groups[k] if grouping in ("", "all") else f"{grouping} {groups[k]}"
    parts = [f"{what}", f"level {levels[j]:g}", hemisphere_names[hem]]
    threshold = ds.attrs.get("threshold_sh" if hem == "sh" and "threshold_sh" in ds.attrs else "threshold")
    if threshold is not None:
        parts.append(f"threshold {float(threshold):g}")
    if runs is not None:
        parts.append(f"{runs} runs")
    percent = da * 100.0
    percent.attrs["hemisphere"] = hem
    return percent, "streamer frequency (% of runs)\n" + ", ".join(parts)


def _what_to_draw(obj, time, level, hem):
    """(grid, contour lon/lat or None, hemisphere, title, frequency map?) of anything plot() takes."""
    import xarray as xr

    from . import _files
    from ._detect import Detection

    if isinstance(obj, xr.Dataset) and _is_frequency(obj):
        grid, title = _select_frequency(obj, time, level, hem)
        return grid, None, grid.attrs["hemisphere"], title, True
    if isinstance(obj, (str, os.PathLike)) and _files._is_netcdf_path(obj):
        with xr.open_dataset(obj) as ds:
            if _is_frequency(ds):
                grid, title = _select_frequency(ds.load(), time, level, hem, source=str(obj))
                return grid, None, grid.attrs["hemisphere"], title, True

    if isinstance(obj, Detection):
        lat = obj.contour["lat"]
        hemisphere = "sh" if len(lat) and lat[0] < 0 else "nh"
        return obj.grid, (obj.contour["lon"], obj.contour["lat"]), hemisphere, f"tonguescan_{obj.sense}", False
    if isinstance(obj, xr.Dataset):
        grid = _files.select_climatology(obj, time, level, hem)
    elif isinstance(obj, xr.DataArray):
        grid = obj
        for dim in [d for d in grid.dims if d not in ("lat", "lon")]:
            grid = grid.isel({dim: 0})
        if set(grid.dims) != {"lat", "lon"}:
            raise ValueError(f"plot: a DataArray with dimensions lat and lon is needed, got {grid.dims}")
    elif isinstance(obj, (str, os.PathLike)):
        grid = _files.read_grid(obj, time, level, hem)
    else:
        raise ValueError("plot: expected a detect() result, a climatology Dataset, a streamer DataArray or the "
                         f"path of an output file, got {type(obj).__name__}")
    hemisphere = hem or grid.attrs.get("hemisphere") or _files._hemisphere_of(grid.values, grid["lat"].values)
    import pathlib

    parts = [pathlib.Path(str(grid.attrs["source"])).name] if grid.attrs.get("source") else []
    parts += [f"{k} {grid.attrs[k]}" for k in ("time", "level") if k in grid.attrs]
    title = ", ".join(parts)
    return grid, None, hemisphere, title, False


def _cell_patches(lon, lat, rows, cols, projection, data, samples=4):
    """The projected outline of each cell (rows[n], cols[n]): the band
    between the parallels half a spacing either side of its latitude
    (clipped at the poles) and the meridians half a spacing either side of
    its longitude, each edge sampled at `samples` points so that parallels
    bend as they do on the map."""
    dlon = float(lon[1] - lon[0]) if len(lon) > 1 else 1.0
    dlat = float(lat[1] - lat[0]) if len(lat) > 1 else 1.0
    lo, la = lon[cols].astype(float), lat[rows].astype(float)
    west, east = lo - dlon / 2, lo + dlon / 2
    south, north = np.maximum(la - dlat / 2, -90.0), np.minimum(la + dlat / 2, 90.0)
    f = np.linspace(0.0, 1.0, samples, endpoint=False)
    ring_lon = np.concatenate([west[:, None] + (east - west)[:, None] * f, np.repeat(east[:, None], samples, 1),
                               east[:, None] - (east - west)[:, None] * f, np.repeat(west[:, None], samples, 1)], 1)
    ring_lat = np.concatenate([np.repeat(south[:, None], samples, 1), south[:, None] + (north - south)[:, None] * f,
                               np.repeat(north[:, None], samples, 1), north[:, None] - (north - south)[:, None] * f],
                              1)
    xy = projection.transform_points(data, ring_lon.ravel(), ring_lat.ravel())[:, :2]
    return xy.reshape(len(rows), 4 * samples, 2)


def _draw_cells(ax, lon, lat, values, shown_rows, colors_of, projection, data):
    """Fills the cells of `values` that colors_of() gives a colour (returns
    None for cells not drawn)."""
    from matplotlib.collections import PolyCollection

    sub = values[shown_rows]
    colors, keep = colors_of(sub)
    rows, cols = np.nonzero(keep)
    if not len(rows):
        return
    patches = _cell_patches(lon, lat[shown_rows], rows, cols, projection, data)
    # Not antialiased: neighbouring cells would show the background through
    # their blended edges, a seam of lighter colour at every cell.
    ax.add_collection(PolyCollection(patches, facecolors=colors[rows, cols], edgecolors="face", linewidths=0.3,
                                     antialiaseds=False, zorder=2))


def plot(obj, output="map.png", *, ax=None, time=None, level=None, hem=None, contour=None, title=None,
         coast=True, dpi=100):
    """Draws the streamers of `obj` on a polar stereographic map, or how
    often they occur.

    obj: a detect() result, a climatology Dataset, a streamer DataArray
    (dims lat, lon), a frequency Dataset (tonguescan.frequency), or the path
    of a tonguescan_in data file, a tonguescan_out cell list, a climatology
    file or a frequency file. time, level, hem select one grid of a file or
    dataset holding several; for a frequency, time is the group ("DJF", "7",
    "1999", "all" or an index), drawn in percent with a colour bar. contour: (lon, lat) to
    draw (a detect() result brings its own). ax: a cartopy GeoAxes to draw
    into (then nothing is saved unless output is given explicitly).
    Returns the axes.
    """
    import matplotlib

    if ax is None:
        matplotlib.use("Agg")
    import cartopy.crs as ccrs
    import matplotlib.pyplot as plt
    from matplotlib.colors import Normalize, to_rgba_array

    grid, own_contour, hemisphere, default_title, frequency = _what_to_draw(obj, time, level, hem)
    contour = contour if contour is not None else own_contour
    south = hemisphere == "sh"
    projection = ccrs.SouthPolarStereo() if south else ccrs.NorthPolarStereo()
    created = ax is None
    if created:
        fig, ax = plt.subplots(figsize=(7, 7), dpi=dpi, subplot_kw={"projection": projection})
    else:
        fig = ax.figure
    data = ccrs.PlateCarree()
    values = np.asarray(grid.values, dtype=np.float32)
    if frequency:
        numbers = (np.nan_to_num(values) > 0).astype(int)
    else:
        numbers = np.rint(values).astype(int)
    lat = np.asarray(grid["lat"].values, dtype=float)
    lon = np.asarray(grid["lon"].values, dtype=float)
    # The hemisphere down to the equator, further where a streamer reaches.
    rows = np.nonzero(numbers.any(axis=1))[0]
    edge = 0.0
    if len(rows):
        edge = min(0.0, float(lat[rows].min()) - 2) if not south else max(0.0, float(lat[rows].max()) + 2)
    ax.set_extent([-180, 180, edge, -90 if south else 90], crs=data)

    if coast:
        _draw_coastlines(ax, projection, south)
    # Only the rows of the map's hemisphere are drawn.
    shown = (lat <= edge + 1) if south else (lat >= edge - 1)
    if frequency:
        finite = values[np.isfinite(values)]
        top = max(float(finite.max()) if finite.size else 0.0, 1e-9)
        norm = Normalize(vmin=0.0, vmax=top)
        cmap = plt.get_cmap("YlOrRd")

        def colors_of(v):
            return cmap(norm(np.nan_to_num(v))), np.nan_to_num(v) > 0

        _draw_cells(ax, lon, lat, values, shown, colors_of, projection, data)
        bar = fig.colorbar(plt.cm.ScalarMappable(norm=norm, cmap=cmap), ax=ax, shrink=0.7, pad=0.04)
        bar.set_label("% of the runs with the cell in a streamer")
    else:
        palette = to_rgba_array(streamer_colors)

        def colors_of(v):
            n = np.rint(v).astype(int)
            return palette[(np.maximum(n, 1) - 1) % len(palette)], n > 0

        _draw_cells(ax, lon, lat, values, shown, colors_of, projection, data)
    if contour is not None:
        clon, clat = (np.asarray(c, dtype=float) for c in contour)
        ax.plot(clon, clat, color=contour_color, linewidth=0.7, transform=ccrs.Geodetic(), zorder=3)
    ax.gridlines(linewidth=0.3, color="#cccccc", zorder=0)
    ax.set_title(title if title is not None else default_title)
    if created or output != "map.png":
        fig.savefig(output, dpi=dpi)
    return ax
