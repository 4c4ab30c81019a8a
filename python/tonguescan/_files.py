"""Readers for the three outputs a map is drawn from: the data file of
tonguescan_in, the cell list of tonguescan_out and the CF file of the
climatology. Each gives one streamer grid (xarray.DataArray, dims lat, lon)."""

from __future__ import annotations

import pathlib
import re

import numpy as np

from . import _core

# Grid of the cell list: tonguescan_out's, 0.5 degrees from (-180, -90),
# 720 x 361 cells.
cell_list_nx, cell_list_ny, _, _, cell_list_spacing_deg = _core.grid_spec("out")


class FileFormatError(ValueError):
    """A file that is none of the outputs, or a selection it does not hold."""


def _grid(values, lon, lat, attrs):
    import xarray as xr

    return xr.DataArray(np.asarray(values, dtype=np.float32), dims=("lat", "lon"),
                        coords={"lat": ("lat", np.asarray(lat, np.float32), {"units": "degrees_north"}),
                                "lon": ("lon", np.asarray(lon, np.float32), {"units": "degrees_east"})},
                        name="streamer", attrs=attrs)


def _axis(start, end, count):
    # The data file states its axis by its ends; the points between are evenly spaced.
    if count == 1:
        return np.array([start], np.float32)
    return (np.float32(start) + np.arange(count, dtype=np.float32) * ((np.float32(end) - np.float32(start)) /
                                                                     np.float32(count - 1))).astype(np.float32)


_command_date = re.compile(r"^(-?\d{1,6})-(\d{1,2})-(\d{1,2})(?:[T ](\d{1,2})(?::(\d{1,2})(?::(\d{1,2}))?)?)?$")
_stamp = re.compile(r"^(\d{4})(\d\d)(\d\d)(\d\d)$")


def _date_parts(value):
    """(year, month, day, hour, minute, second) of a date as the command
    writes it (YYYY-MM-DD[THH[:MM[:SS]]], a blank for the T too) or a cell
    list's YYYYMMDDHH, with None for the parts not given; None otherwise."""
    text = str(value).strip()
    m = _command_date.match(text[:19] if len(text) > 19 and text[19] in ".+" else text)
    if m:
        return tuple(int(g) if g is not None else None for g in m.groups())
    m = _stamp.match(text)
    if m:
        return tuple(int(g) for g in m.groups()) + (0, 0)
    return None


def _same_date(wanted, value):
    """True when `value` is at the date `wanted` names, to the parts given
    (a date alone: any time of that day)."""
    w = _date_parts(wanted) if isinstance(wanted, str) and "-" in wanted else None
    v = _date_parts(value)
    if w is None or v is None:
        return False
    return all(a is None or a == (b or 0) for a, b in zip(w, v))


def _pick(values, wanted, what, path):
    """Index of `wanted` among `values`: None takes the only or first entry,
    a date in the command's form (--times) the first entry at that date, an
    int that is not one of the values is an index."""
    values = list(values)
    if wanted is None:
        return 0
    for k, v in enumerate(values):
        if str(v) == str(wanted) or (_is_number(wanted) and _is_number(v) and float(v) == float(wanted)):
            return k
    for k, v in enumerate(values):
        if _same_date(wanted, v):
            return k
    if isinstance(wanted, int) or (isinstance(wanted, str) and wanted.lstrip("-").isdigit()):
        k = int(wanted)
        if -len(values) <= k < len(values):
            return k
    raise FileFormatError(f"{path}: {what} {wanted!r} not found (the file has {', '.join(map(str, values)) or 'none'})")


def _is_number(v):
    try:
        float(v)
        return True
    except (TypeError, ValueError):
        return False


def read_data_file(path, time=None, variable="STREAMER"):
    """The grid of a legacy data file (a tonguescan_in output); coordinates
    from the variable's xmin/xmax/ymin/ymax attributes."""
    import netCDF4

    with netCDF4.Dataset(path) as ds:
        if variable not in ds.variables:
            raise FileFormatError(f"{path}: no variable {variable!r}")
        var = ds.variables[variable]
        for a in ("xmin", "xmax", "ymin", "ymax"):
            if a not in var.ncattrs():
                raise FileFormatError(f"{path}: variable {variable!r} has no attribute {a!r}")
        if var.ndim != 4:
            raise FileFormatError(f"{path}: variable {variable!r} has {var.ndim} dimensions, 4 expected")
        times = ds.variables["time"][:].tolist() if "time" in ds.variables else list(range(var.shape[0]))
        t = _pick(times, time, "time", path)
        values = np.asarray(var[t, 0, :, :], dtype=np.float32)
        ny, nx = values.shape
        lon = _axis(var.xmin, var.xmax, nx)
        lat = _axis(var.ymin, var.ymax, ny)
        missing = getattr(var, "missing_data", None)
        if missing is not None:
            values = np.where(values == np.float32(missing), np.float32(0), values)
    return _grid(values, lon, lat, {"source": str(path), "time": times[t], "hemisphere": _hemisphere_of(values, lat)})


def read_cell_list(path, time=None, level=None, hem=None):
    """The grid of one run of a cell list (a tonguescan_out output, runs
    appended). A run is told by its date, hemisphere code and level; the list
    holds no streamer numbers, so marked cells are 1."""
    runs = {}
    with open(path) as f:
        for number, line in enumerate(f, start=1):
            fields = line.split()
            if not fields:
                continue
            if len(fields) < 9:
                raise FileFormatError(f"{path} line {number}: not a cell list line")
            try:
                lon, lat = float(fields[7]), float(fields[8])
            except ValueError:
                raise FileFormatError(f"{path} line {number}: not a cell list line") from None
            key = ("".join(fields[0:4]), fields[4], fields[5])
            runs.setdefault(key, []).append((lon, lat))
    if not runs:
        raise FileFormatError(f"{path}: no cells")
    keys = [k for k in runs if (hem is None or k[1] == hem) and (level is None or k[2] == str(level))]
    if not keys:
        raise FileFormatError(f"{path}: no run with hemisphere {hem} and level {level} "
                              f"(the file has {', '.join(' '.join(k) for k in runs)})")
    key = keys[_pick([k[0] for k in keys], time, "time", path)]
    values = np.zeros((cell_list_ny, cell_list_nx), np.float32)
    for lon, lat in runs[key]:
        # The list shows longitudes 0..359.5; the grid starts at -180.
        i = int(round((lon + 180.0) / cell_list_spacing_deg)) % cell_list_nx
        j = int(round((lat + 90.0) / cell_list_spacing_deg))
        if 0 <= j < cell_list_ny:
            values[j, i] = 1
    step = np.float32(cell_list_spacing_deg)
    glon = np.arange(cell_list_nx, dtype=np.float32) * step - np.float32(180)
    glat = np.arange(cell_list_ny, dtype=np.float32) * step - np.float32(90)
    hemisphere = "sh" if key[1].lower() == "sh" else "nh"
    return _grid(values, glon, glat, {"source": str(path), "time": key[0], "level": key[2], "hemisphere": hemisphere})


def select_climatology(ds, time=None, level=None, hem=None, source=""):
    """One grid of a climatology dataset (variables streamer_nh, streamer_sh
    on time, level, lat, lon)."""
    names = [h for h in ("nh", "sh") if f"streamer_{h}" in ds.variables]
    if not names:
        raise FileFormatError(f"{source or 'dataset'}: no variable streamer_nh or streamer_sh")
    if hem is None:
        hem = names[0]
    if hem not in names:
        raise FileFormatError(f"{source or 'dataset'}: no variable streamer_{hem}")
    da = ds[f"streamer_{hem}"]
    shown = {}
    if "time" in da.dims:
        if "time" in da.coords:
            times = [str(t)[:19] for t in da["time"].values]
        else:  # a field without time: one step, numbered
            times = [str(k) for k in range(da.sizes["time"])]
        k = _pick(times, time, "time", source)
        if "time" in da.coords:
            shown["time"] = times[k]
        da = da.isel(time=k)
    if "level" in da.dims:
        levels = da["level"].values.tolist()
        k = _pick(levels, level, "level", source)
        da = da.isel(level=k)
        shown["level"] = f"{levels[k]:g}"
    out = _grid(da.values, da["lon"].values, da["lat"].values, dict(da.attrs))
    out.attrs.update({"source": str(source), "hemisphere": hem, **shown})
    return out


def _is_netcdf(path):
    with open(path, "rb") as f:
        head = f.read(8)
    return head[:3] == b"CDF" or head[:8] == b"\x89HDF\r\n\x1a\n"


def _is_netcdf_path(path):
    try:
        return pathlib.Path(path).is_file() and _is_netcdf(path)
    except OSError:
        return False


def read_grid(path, time=None, level=None, hem=None):
    """The grid of any of the three outputs, told apart by their content."""
    path = pathlib.Path(path)
    if not path.exists():
        raise FileFormatError(f"{path}: no such file")
    if not _is_netcdf(path):
        return read_cell_list(path, time, level, hem)
    import netCDF4

    with netCDF4.Dataset(path) as ds:
        legacy = "STREAMER" in ds.variables
    if legacy:
        return read_data_file(path, time)
    import xarray as xr

    with xr.open_dataset(path) as ds:
        return select_climatology(ds.load(), time, level, hem, source=path)


def _hemisphere_of(values, lat):
    rows = np.nonzero(values.any(axis=1))[0]
    if len(rows) and np.mean(np.asarray(lat)[rows]) < 0:
        return "sh"
    return "nh"
