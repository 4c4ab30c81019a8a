"""Contours of fields and streamer climatologies from xarray, serially or on
a Dask cluster.

Every run (one time step, level and hemisphere) is the climatology
command's run: the polar contour of the field as the contour files print it,
read back as the programs read it, detected and gridded by the programs'
code. The work is cut along time only, so a block of time steps is the unit
of work everywhere: in the serial loop, in a task on a cluster.
"""

from __future__ import annotations

import dataclasses
import datetime
import math
import os
import sys

import numpy as np

from . import _core
from ._detect import _sense, grid_coordinates

# The texts and flags of the command's CF file, which the datasets carry too.
_schema = _core.cf_schema()

# Where a run could not be made (a contour longer than a run holds), as the
# command's file marks it.
no_run_fill = _schema["no_run_fill"]

# How a run went, as the command's status_nh / status_sh hold it.
run_status_values = _schema["status_values"]
run_status_meanings = _schema["status_meanings"]

# Time steps per block when nothing else says: enough to make a task's own
# cost (tens of milliseconds) small against its runs (several per field),
# few enough that a block of 0.25-degree fields stays within tens of MB.
default_block_steps = 8

_lon_names = ("lon", "longitude", "x")
_lat_names = ("lat", "latitude", "y")
_time_names = ("time", "t")
_lon_units = _core.longitude_units
_lat_units = _core.latitude_units


def _history_time():
    """Now in UTC as the history of the command's files gives it (ISO 8601);
    SOURCE_DATE_EPOCH, when set, is the time, for reproducible files."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    now = (datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch.isdigit()
           else datetime.datetime.now(datetime.timezone.utc))
    return now.strftime("%Y-%m-%dT%H:%M:%SZ")


def _find_dim(da, names, units, what):
    """The dimension of `da` that is its longitude or latitude: by the
    coordinate's units, standard_name or axis (as the command's reader), else
    by its name."""
    axis = {"longitude": "X", "latitude": "Y"}[what]
    for d in da.dims:
        coord = da.coords.get(d)
        attrs = coord.attrs if coord is not None else {}
        if str(attrs.get("units", "")).lower() in units:
            return d
        if attrs.get("standard_name") == what or attrs.get("axis") == axis:
            return d
    for d in da.dims:
        if str(d).lower() in names:
            return d
    return None


def _axes(da, name="data_array"):
    """Names of the longitude, latitude, time and level dimensions of `da`
    (time and level None when absent)."""
    import xarray as xr

    if not isinstance(da, xr.DataArray):
        raise ValueError(f"{name}: expected an xarray.DataArray, got {type(da).__name__}")
    lon = _find_dim(da, _lon_names, _lon_units, "longitude")
    lat = _find_dim(da, _lat_names, _lat_units, "latitude")
    if lon is None or lat is None or lon == lat:
        missing = " and ".join(w for w, d in (("longitude", lon), ("latitude", lat)) if d is None) or "latitude"
        raise ValueError(f"{name}: no {missing} dimension (dims {tuple(da.dims)}; name them lon and lat, or give "
                         "their coordinates units degrees_east / degrees_north)")
    for d in (lon, lat):
        if d not in da.coords:
            raise ValueError(f"{name}: dimension {d!r} has no coordinate values")
    rest = [d for d in da.dims if d not in (lon, lat)]

    def is_time(d):
        return (str(d).lower() in _time_names or (d in da.coords and (
            np.issubdtype(da[d].dtype, np.datetime64) or da[d].dtype == object or da[d].attrs.get("axis") == "T")))

    time = next((d for d in rest if is_time(d)), None)
    rest = [d for d in rest if d != time]
    level = None
    if rest:
        with_values = [d for d in rest if d in da.coords]
        level = next((d for d in with_values if da[d].attrs.get("axis") == "Z"), None)
        if level is None and len(with_values) == 1:
            level = with_values[0]
        others = [d for d in rest if d != level]
        if any(da.sizes[d] != 1 for d in others):
            raise ValueError(f"{name}: dimensions {tuple(rest)} besides time: only one level dimension "
                             "(with coordinate values; others of length 1) can be handled")
    return lon, lat, time, level


def _coordinate(da, dim):
    values = np.asarray(da[dim].values)
    if values.dtype.kind not in "fiu":
        raise ValueError(f"coordinate {dim!r}: expected numbers, got dtype {values.dtype}")
    return np.ascontiguousarray(values, dtype=np.float64)


def _field_values(values):
    """Values as the compiled core reads them: float32 or float64 as they
    are (no copy when already in C order), anything else widened."""
    values = np.asarray(values)
    if values.dtype not in (np.float32, np.float64):
        values = values.astype(np.float64)
    return np.ascontiguousarray(values)


@dataclasses.dataclass(frozen=True)
class _Packing:
    """How a packed variable (integers with scale_factor / add_offset) is
    unpacked the way the command's reader unpacks it: raw * scale + offset
    in double precision. xarray decodes such variables to float32 (or
    float64 computed otherwise); those values are taken back to the raw
    integers they came from and unpacked again, so that the fields are
    the command's to the last bit."""

    scale: float
    offset: float
    decoded: bool  # values are xarray's decoded floats, not the raw integers
    missing: tuple = ()  # raw values that mean missing (not decoded only)


def _packing(da):
    def number(mapping, key, default):
        value = mapping.get(key, default)
        return float(np.asarray(value).ravel()[0])

    attrs, encoding = da.attrs, da.encoding
    if "scale_factor" in attrs or "add_offset" in attrs:
        missing = tuple(float(np.asarray(attrs[k]).ravel()[0]) for k in ("_FillValue", "missing_value") if k in attrs)
        return _Packing(number(attrs, "scale_factor", 1.0), number(attrs, "add_offset", 0.0), False, missing)
    stored = np.dtype(encoding.get("dtype", da.dtype))
    if ("scale_factor" in encoding or "add_offset" in encoding) and stored.kind in "iu":
        return _Packing(number(encoding, "scale_factor", 1.0), number(encoding, "add_offset", 0.0), True)
    return None


def _unpack(values, packing):
    if packing is None:
        return values
    values = np.asarray(values, dtype=np.float64)
    if packing.decoded:
        raw = np.rint((values - packing.offset) / packing.scale)
        # Decoded floats lie within a rounding error (a few thousandths of a
        # unit of the raw integer) of raw * scale + offset; much farther,
        # they were not decoded from these attributes: left as they are.
        finite = np.isfinite(values)
        if np.any(np.abs((values[finite] - packing.offset) / packing.scale - raw[finite]) > 0.25):
            return values
    else:
        raw = values.copy()
        for m in packing.missing:
            raw[raw == m] = np.nan
    return _core.unpack(np.ascontiguousarray(raw), packing.scale, packing.offset)


@dataclasses.dataclass
class Contour:
    """The points of one polar contour as the contour files print them (the
    closing point not repeated); lon, lat are the float32 values the
    programs read back from lon_text, lat_text."""

    lon: np.ndarray
    lat: np.ndarray
    lon_text: list
    lat_text: list
    hemisphere: str
    threshold: float

    def __len__(self):
        return len(self.lon)


def contour(field, threshold, hemisphere, *, spacing_km=None):
    """The closed contour of `threshold` around the pole of `hemisphere`
    ("nh" or "sh") of a 2-D xarray.DataArray on longitude and latitude, as
    the contour command extracts it (marching squares, the higher values on
    the left, resampled every `spacing_km` km when given). No contour: an
    empty Contour. Pass the points to detect():

        c = tonguescan.contour(pv.isel(time=0, level=0), 2.0, "nh")
        result = tonguescan.detect(c.lon, c.lat, "in")
    """
    lon, lat, time, level = _axes(field, "field")
    _check_field_size(field, lon, lat)
    extra = [d for d in field.dims if d not in (lon, lat) and field.sizes[d] != 1]
    if extra:
        raise ValueError(f"field: one horizontal field is needed; select one value of {', '.join(map(str, extra))}")
    if hemisphere not in ("nh", "sh"):
        raise ValueError(f'hemisphere: expected "nh" or "sh", got {hemisphere!r}')
    flat = field.squeeze([d for d in field.dims if d not in (lon, lat)]).transpose(lat, lon)
    values = _field_values(_unpack(flat.values, _packing(field)))
    c_lon, c_lat, lon_text, lat_text = _core.polar_contour(values, _coordinate(field, lon),
                                                           _coordinate(field, lat), float(threshold), hemisphere,
                                                           spacing_km)
    return Contour(c_lon, c_lat, list(lon_text), list(lat_text), hemisphere, float(threshold))


def _check_field_size(da, lon, lat):
    """The command's bound on one horizontal field, checked before any value
    is read: beyond it a field's arrays alone take gigabytes."""
    cells = int(da.sizes[lon]) * int(da.sizes[lat])
    if cells > _core.max_field_cells:
        raise ValueError(f"field: a grid of {da.sizes[lon]} x {da.sizes[lat]} cells is larger than the "
                         f"{_core.max_field_cells} a field may have")


def _select_levels(da, level, levels):
    """The levels asked for, in that order, matched as the command matches
    them: within 1e-6 of their size."""
    if levels is None:
        return da
    if level is None:
        raise ValueError("levels: the data array has no level dimension")
    values = np.asarray(da[level].values, dtype=np.float64)
    wanted = np.atleast_1d(np.asarray(levels, dtype=np.float64))
    if wanted.size == 0:
        raise ValueError(f"levels: an empty list selects nothing; give level values of {level} "
                         f"{values.tolist()}, or None for all")
    picks = []
    for want in wanted:
        hit = _core.level_index(values.tolist(), float(want))
        if hit < 0:
            raise ValueError(f"levels: level {want:g} is not in {level} {values.tolist()}")
        picks.append(hit)
    return da.isel({level: picks})


def _time_label(value):
    """A time step as the command names it in its notes."""
    if isinstance(value, np.datetime64):
        return str(np.datetime_as_string(value, unit="s")).replace("T", " ")
    if hasattr(value, "strftime"):
        return value.strftime("%Y-%m-%d %H:%M:%S")
    return str(value)


def _time_labels(values):
    """_time_label of every time step (numpy datetimes converted at once)."""
    values = np.asarray(values)
    if np.issubdtype(values.dtype, np.datetime64):
        return [str(t).replace("T", " ") for t in np.datetime_as_string(values, unit="s")]
    return [_time_label(v) for v in values]


@dataclasses.dataclass
class _Plan:
    """Everything about a climatology but its field values and time steps:
    small, and sent with every task (each task gets the names of its own
    time steps only: a list of every step's name, carried by every task,
    cost the client more than the task's scheduling)."""

    lon: np.ndarray
    lat: np.ndarray
    threshold: float
    sense: str
    hemispheres: tuple
    level_values: list
    spacing_km: float | None
    packing: _Packing | None
    threshold_sh: float | None = None
    grid: str = "program"
    point_test: str = "legacy"

    def threshold_of(self, hemisphere):
        return self.threshold_sh if hemisphere == "sh" and self.threshold_sh is not None else self.threshold

    def __dask_tokenize__(self):
        # Dask would otherwise walk and hash the plan again for every task.
        if not hasattr(self, "_token"):
            import dask.base

            self._token = dask.base.tokenize(self.lon, self.lat, self.threshold, self.sense, self.hemispheres,
                                             self.level_values, self.spacing_km, self.packing, self.threshold_sh,
                                             self.grid, self.point_test)
        return self._token


def _run_block(values, plan, start, time_labels, sparse=False, under=()):
    """The runs of the time steps start, start+1, ... of a block (time,
    level, lat, lon) named time_labels: a dict with grids (time, level,
    hemisphere, lat, lon), or with sparse their shape and nonzero cells,
    and the counts and notes of its runs."""
    values = _field_values(_unpack(values, plan.packing))
    if len(time_labels) != values.shape[0]:
        raise ValueError(f"block at time step {start}: {values.shape[0]} time steps, {len(time_labels)} names")
    out = _core.climatology_block(values, plan.lon, plan.lat, plan.threshold, plan.sense, list(plan.hemispheres),
                                  plan.level_values, list(time_labels), plan.spacing_km, no_run_fill, sparse,
                                  plan.threshold_sh, plan.grid, [np.ascontiguousarray(u, dtype=np.float64) for u in under],
                                  plan.point_test)
    out["start"] = start
    return out


def _run_block_sparse(values, plan, start, time_labels):
    """_run_block for a cluster: the grids travel back as their nonzero
    cells (flat index and value; a few per mille of the cells), as int32
    and int8 where they fit, whose dense transfer would otherwise cost as
    much as the runs. The dense grids are not even made: a worker process
    hands freed memory back to the system at once, and would fault a fresh
    block of grids in for every task."""
    if isinstance(values, list):
        # A block of several time chunks of a Dask-backed array.
        values = values[0] if len(values) == 1 else np.concatenate(values, axis=0)
    out = _run_block(values, plan, start, time_labels, sparse=True)
    cells, kept = out["cells"], out["values"]
    if int(np.prod(out["shape"], dtype=np.int64)) <= np.iinfo(np.int32).max:
        out["cells"] = cells.astype(np.int32)
    if kept.size == 0 or (kept.min() >= np.iinfo(np.int8).min and kept.max() <= np.iinfo(np.int8).max):
        out["values"] = kept.astype(np.int8)
    return out


def _store(result, grids):
    """Puts a block's result into grids (time, level, hemisphere, lat,
    lon), zero where the block's sparse result has no cell."""
    s = result["start"]
    if "grids" in result:
        g = result["grids"]
        grids[s:s + g.shape[0]] = g
        return
    shape = tuple(result["shape"])
    if shape[1:] != grids.shape[1:] or not 0 <= s <= s + shape[0] <= grids.shape[0]:
        raise ValueError(f"block at time step {s}: grids of shape {shape} do not fit in {grids.shape}")
    # Cells of time step s onwards: the block's flat indices offset by the
    # cells before it. The grids start as zeros, so only nonzero cells move.
    offset = s * int(np.prod(grids.shape[1:], dtype=np.int64))
    grids.reshape(-1)[offset + result["cells"].astype(np.int64)] = result["values"]


def _finite_number(value, name):
    try:
        value = float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name}: expected a number, got {value!r}") from None
    if not np.isfinite(value):
        raise ValueError(f"{name}: expected a finite number")
    return value


def climatology(data_array, threshold, sense, levels=None, hemispheres=("nh", "sh"), client=None, *,
                spacing_km=None, block_size=None, progress=None, threshold_sh=None, grid="program", mean_of=None,
                point_test="legacy"):
    """Streamers of every time step and level of a field, as the climatology
    command's CF file holds them: an xarray.Dataset with streamer_nh and/or
    streamer_sh (time, level, lat, lon; int16: 0 outside streamers, the
    streamer's number inside, -1 (_FillValue) where no run could be made)
    on the program's grid (or, with grid="field", on the data array's own
    lat and lon, in their order), and the command's global attributes. Its attrs
    also carry the counts of the runs (runs, without_contour, failed,
    streamers) and, in attrs["notes"], the command's lines about them (one
    per line).

    data_array: xarray.DataArray on longitude and latitude, optionally time
        and one level dimension. Dask-backed arrays are read block by block
        where the blocks are worked on (on the cluster's workers). Packed
        variables (integers with scale_factor, add_offset) are unpacked in
        double precision, as the command does, whether xarray decoded them
        or not.
    threshold: the contour's value; sense: "in" or "out" (the detection and
        grid of tonguescan_in or tonguescan_out).
    threshold_sh: the southern hemisphere's contour value (default
        threshold), as the command's --threshold-sh: 2 and -2 for PV.
    grid: "program" (default) or "field", as the command's --grid: the
        streamer numbers on the field's own grid, whatever its longitude
        convention and latitude order, global or regional; where it is the
        program's grid, the numbers are those of "program".
    mean_of: variables on the same grid and time axis (and levels, where
        they have them), as DataArrays or as names of variables of the file
        the data array was read from, as the command's --mean-of: for every
        streamer, the area-weighted mean, the minimum and the maximum of
        each over the field-grid cells it marks, in the dataset's table along
        "streamer" (streamer_time, streamer_level, streamer_hemisphere,
        streamer_number, streamer_<name>_mean, _min, _max; NaN where no
        cell holds a valid value). Runs here, not on a cluster.
    levels: level values to take (default all), in that order.
    hemispheres: "nh", "sh" or both, in that order.
    client: a dask.distributed.Client: each block of `block_size` time steps
        becomes one task on the cluster; without one the blocks run here,
        one after the other.
    block_size: time steps per block (default on a cluster: whole time
        chunks of a Dask-backed array, small ones grouped, about eight
        blocks per worker, each one task that reads its own steps; held
        here, about eight blocks per worker too; without a cluster the time
        chunks, or 8 steps).
    progress: called as progress(runs_done, runs_total) after each block.
    point_test: "legacy" (default) or "exact", as the command's --point-test:
        the point tests decided by exact winding numbers, the same results
        and no slow contours.
    """
    sense = _sense(sense)
    if isinstance(hemispheres, str):
        hemispheres = ("nh", "sh") if hemispheres == "both" else (hemispheres,)
    hemispheres = tuple(hemispheres)
    if not hemispheres or any(h not in ("nh", "sh") for h in hemispheres) or len(set(hemispheres)) != len(hemispheres):
        raise ValueError(f'hemispheres: expected "nh", "sh" or both, got {hemispheres!r}')
    threshold = _finite_number(threshold, "threshold")
    if threshold_sh is not None:
        threshold_sh = _finite_number(threshold_sh, "threshold_sh")
    if spacing_km is not None and not (np.isfinite(spacing_km) and spacing_km > 0):
        raise ValueError("spacing_km: expected a positive number of km")
    if grid not in ("program", "field"):
        raise ValueError(f'grid: expected "program" or "field", got {grid!r}')
    if point_test not in ("legacy", "exact"):
        raise ValueError(f'point_test: expected "legacy" or "exact", got {point_test!r}')
    mean_of = list(mean_of or [])
    if mean_of and client is not None:
        raise ValueError("mean_of: runs here only, not on a cluster (client)")
    if block_size is not None and (int(block_size) != block_size or block_size < 1):
        raise ValueError("block_size: expected a positive number of time steps")

    lon, lat, time, level = _axes(data_array)
    _check_field_size(data_array, lon, lat)
    da = _select_levels(data_array, level, levels)
    other = [d for d in da.dims if d not in (lon, lat, time, level)]
    if other:
        da = da.squeeze(other)
    # Every field as (time, level, lat, lon), with length-1 axes where the
    # input has none.
    time_dim = time if time is not None else "__time"
    level_dim = level if level is not None else "__level"
    if time is None:
        da = da.expand_dims(time_dim)
    if level is None:
        da = da.expand_dims(level_dim)
    da = da.transpose(time_dim, level_dim, lat, lon)
    nt = da.shape[0]
    level_values = [float(v) for v in np.asarray(da[level_dim].values, dtype=np.float64)] if level is not None else [0.0]
    time_labels = _time_labels(da[time_dim].values) if time is not None else [""]
    plan = _Plan(_coordinate(data_array, lon), _coordinate(data_array, lat), threshold, sense, hemispheres,
                 level_values, spacing_km, _packing(data_array), threshold_sh, grid, point_test)
    # The grid is checked here, before any work is sent anywhere.
    _core.polar_contour(np.zeros((len(plan.lat), len(plan.lon))), plan.lon, plan.lat, 0.0, "nh")

    ny, nx = (len(plan.lat), len(plan.lon)) if grid == "field" else _grid_shape(sense)
    # Zeros from the start (pages the system hands out zeroed, touched only
    # where a result writes): a cluster's results carry their nonzero cells
    # only.
    grids = np.zeros((nt, da.shape[1], len(hemispheres), ny, nx), dtype=np.int16)
    # How each run went (time, level, hemisphere): run_status_values.
    status = np.zeros((nt, da.shape[1], len(hemispheres)), dtype=np.int8)
    totals = {"runs": 0, "without_contour": 0, "failed": 0, "streamers": 0}
    notes = []
    total_runs = nt * da.shape[1] * len(hemispheres)

    tables = []

    def take(result):
        s = result["start"]
        _store(result, grids)
        status[s:s + len(result["status"])] = result["status"]
        for key in totals:
            totals[key] += int(result[key])
        notes.extend((s, line) for line in result["notes"])
        if "table" in result:
            tables.append((s, result["table"]))
        if progress is not None:
            progress(totals["runs"], total_runs)

    under = _under(mean_of, data_array, da, lon, lat, time, level, time_dim, level_dim)
    rows = []
    if client is None:
        for start, stop in _blocks(da, block_size):
            block = _run_block(da.isel({time_dim: slice(start, stop)}).values, plan, start, time_labels[start:stop],
                               under=[u[start:stop] for _, u in under])
            if under:
                r = block["contents"].copy()
                r[:, 0] += start
                rows.append(r)
            take(block)
    else:
        for result in _on_cluster(da, client, block_size, plan, time_labels):
            take(result)
    # Notes in the order of the runs, as the command writes them.
    notes = [line for _, line in sorted(notes, key=lambda p: p[0])]
    name = str(data_array.name) if data_array.name is not None else ""
    notes = [f"{name}: {line}" if name else line for line in notes]
    ds = _dataset(grids, status, da, data_array, time, level, time_dim, level_dim, plan, totals, notes)
    ds = _with_streamer_table(ds, tables, plan, level_values, time is not None)
    if under:
        _add_contents(ds, [n for n, _ in under], np.concatenate(rows) if rows else np.zeros((0, 4 + 3 * len(under))),
                      plan)
    return ds


def _level_code(value):
    # The records' level: nearest integer, halves away from zero.
    return int(np.sign(value) * np.floor(abs(value) + 0.5))


def _with_streamer_table(ds, tables, plan, level_values, timed):
    """The streamer table of the runs, as the command's CF file holds it: a
    dimension "streamer" in run order (time step, level, hemisphere) and one
    variable per column, streamer_<column>, with its long_name and units,
    and streamer_time from the time axis. The run's input and output files,
    date and source text, which name files the function has none of, are
    left out."""
    import xarray as xr

    if not tables or not hasattr(_core, "streamer_table_schema"):
        return ds
    t = np.concatenate([np.asarray(tb["run_t"], np.int64) + s for s, tb in tables])
    k = np.concatenate([np.asarray(tb["run_k"], np.int64) for _, tb in tables])
    h = np.concatenate([np.asarray(tb["run_h"], np.int64) for _, tb in tables])
    # Blocks come back in any order from a cluster; a run's rows keep theirs.
    order = np.lexsort((np.arange(len(t)), h, k, t))
    t, k, h = t[order], k[order], h[order]
    sense = "inside" if plan.sense == "in" else "outside"
    identity = {
        "hemisphere": np.array([plan.hemispheres[i] for i in h], dtype=object),
        "level": np.array([_level_code(level_values[i]) for i in k], dtype=np.int32),
        "threshold": np.array([float(np.float32(plan.threshold_of(plan.hemispheres[i]))) for i in h]),
        "sense": np.array([sense] * len(h), dtype=object),
    }
    variables = {}
    if timed:
        variables["streamer_time"] = xr.Variable("streamer", ds["time"].values[t],
                                                 {"long_name": "time of the run of the streamer"})
    for name, units, description in _core.streamer_table_schema():
        if name in identity:
            values = identity[name]
        elif name in tables[0][1]:
            parts = [tb[name] for _, tb in tables]
            values = np.concatenate([np.asarray(p, dtype=object if isinstance(p, list) else None) for p in parts])
            values = values[order]
            if name in ("number", "cells"):
                values = values.astype(np.int32)
        else:
            continue
        attrs = {"long_name": description}
        if units:
            attrs["units"] = units
        variables[f"streamer_{name}"] = xr.Variable("streamer", values, attrs)
    return ds.assign(variables)


def _under(mean_of, data_array, da, lon, lat, time, level, time_dim, level_dim):
    """(name, values (time, level or 1, lat, lon) as the command reads
    them) of each mean_of variable, checked to lie on the field's grid,
    time steps and levels."""
    import xarray as xr

    out = []
    for item in mean_of:
        if isinstance(item, str):
            source = data_array.encoding.get("source")
            if not source:
                raise ValueError(f"mean_of: {item!r}: the data array was not read from a file; give the variable")
            with xr.open_dataset(source, mask_and_scale=False) as f:
                if item not in f.variables:
                    raise ValueError(f"mean_of: {item!r}: not in {source}")
                var = f[item].load()
        else:
            var = item
        name = str(var.name)
        v_lon, v_lat, v_time, v_level = _axes(var, name)
        if not (np.array_equal(var[v_lon].values, data_array[lon].values)
                and np.array_equal(var[v_lat].values, data_array[lat].values)):
            raise ValueError(f"mean_of: {name}: lies on another grid than the field")
        if (v_time is None) != (time is None) or (
                time is not None and not np.array_equal(var[v_time].values, data_array[time].values)):
            raise ValueError(f"mean_of: {name}: has another time axis than the field")
        if v_level is not None:
            if level is None:
                raise ValueError(f"mean_of: {name}: has levels, the field has none")
            var = var.sel({v_level: da[level_dim].values})
        else:
            var = var.expand_dims("__level")
            v_level = "__level"
        if v_time is None:
            var = var.expand_dims("__time")
            v_time = "__time"
        var = var.squeeze([d for d in var.dims if d not in (v_time, v_level, v_lat, v_lon)])
        values = _unpack(var.transpose(v_time, v_level, v_lat, v_lon).values, _packing(var))
        out.append((name, np.asarray(values, dtype=np.float64)))
    return out


def _add_contents(ds, names, rows, plan):
    """The table of what lies under the streamers, along "streamer"."""
    t, k, h = (rows[:, c].astype(np.int64) for c in range(3))
    table = {"streamer_number": ("streamer", rows[:, 3].astype(np.int32), {"long_name": "number of the streamer"}),
             "streamer_level": ("streamer", ds["level"].values[k], {"long_name": "level of the run"}),
             "streamer_hemisphere": ("streamer", np.asarray(plan.hemispheres)[h] if len(h) else np.zeros(0, str),
                                     {"long_name": "hemisphere of the run"})}
    if "time" in ds.coords:
        table["streamer_time"] = ("streamer", ds["time"].values[t], {"long_name": "time of the run of the streamer"})
    for n, name in enumerate(names):
        for c, what in enumerate(("mean", "min", "max")):
            table[f"streamer_{name}_{what}"] = ("streamer", rows[:, 4 + 3 * n + c], {
                "long_name": f"{name}_{what} over the cells of the field's grid that the streamer marks"})
    for key, value in table.items():
        # The streamer table (one row per streamer in the same run order)
        # has named the runs already, as the CF file does.
        if key in ds and key in ("streamer_number", "streamer_level", "streamer_hemisphere", "streamer_time"):
            continue
        ds[key] = value


def _grid_shape(sense):
    nx, ny, *_ = _core.grid_spec(sense)
    return (ny, nx)


def _blocks(da, block_size):
    """(start, stop) of the blocks of time steps."""
    nt = da.shape[0]
    chunks = getattr(da, "chunks", None)
    if block_size is None and chunks:
        bounds = np.concatenate([[0], np.cumsum(chunks[0])]).astype(int)
        return list(zip(bounds[:-1], bounds[1:]))
    step = int(block_size or default_block_steps)
    return [(s, min(s + step, nt)) for s in range(0, nt, step)]


# Blocks per worker on a cluster when the block size is not given: the
# last blocks to finish keep a few workers waiting for at most an eighth of
# their share, while each block's own cost (a few milliseconds to schedule,
# ship and assemble) stays a small part of its runs (a few ms per field).
cluster_blocks_per_worker = 8

# Constants of a task graph (such as the lazily read array of an open file,
# a few hundred bytes) are put into each task that uses them when they
# pickle to fewer bytes than this: as a task of their own, the scheduler
# would send most blocks to the worker that holds them, then move them
# away again. Larger ones (an array held in memory) stay one piece of data
# that each worker fetches once.
inline_constant_bytes = 16 << 10


class _TooLarge(Exception):
    pass


class _CountingSink:
    """A file for pickle that keeps nothing and gives up past a size, so
    that an array of hundreds of MB is not pickled whole only to learn that
    it is large."""

    def __init__(self, limit):
        self.left = limit

    def write(self, data):
        n = memoryview(data).nbytes
        self.left -= n
        if self.left < 0:
            raise _TooLarge
        return n


def _small_constant(value):
    import pickle

    try:
        pickle.Pickler(_CountingSink(inline_constant_bytes), protocol=5).dump(value)
        return True
    except _TooLarge:
        return False
    except Exception:  # not picklable here: left to the cluster's serialisation
        return False


def _cluster_blocks(nt, chunks, block_size, workers):
    """(start, stop) of the blocks of time steps for a cluster. Unless
    block_size is given, the blocks are whole time chunks of a Dask-backed
    array (a chunk is read once, by the task that runs it), small chunks
    grouped so that there are about cluster_blocks_per_worker blocks per
    worker."""
    if block_size is not None:
        step = int(block_size)
        return [(s, min(s + step, nt)) for s in range(0, nt, step)]
    target = max(1, -(-nt // (cluster_blocks_per_worker * max(workers, 1))))
    if not chunks:
        return [(s, min(s + target, nt)) for s in range(0, nt, target)]
    blocks, start, stop = [], 0, 0
    for size in chunks:
        stop += int(size)
        if stop - start >= target:
            blocks.append((start, stop))
            start = stop
    if stop > start:
        blocks.append((start, stop))
    return blocks


@dataclasses.dataclass(frozen=True)
class _BlockTask:
    """What a block's task needs besides its field values, as one object
    that a task graph carries as it is (not searched for keys, unlike the
    lists and tuples of a graph)."""

    plan: _Plan
    start: int
    time_labels: list

    def __call__(self, pieces):
        return _run_block_sparse(pieces, self.plan, self.start, self.time_labels)


def _one_task_per_block(pieces, blocks, firsts, plan, time_labels, client):
    """Futures of the blocks' runs on the Dask-backed pieces (one per time
    chunk; chunk c holds steps firsts[c] .. firsts[c + 1] - 1), each run one
    task with the reads of its time steps in it: the graph's chains (read,
    transpose, add an axis, run) fused, so that no piece of a field moves
    between workers and the scheduler handles one task per block, not four.
    The runs' tasks are written into the graph directly: made as Dask
    delayed calls, their arguments were searched for collections on the
    client at half a millisecond per task."""
    import dask
    from dask.optimization import cull, fuse, inline

    dsk = {}
    for graph in {id(p.dask): p.dask for p in pieces}.values():
        dsk.update(graph)
    keys = []
    for s, e in blocks:
        inputs = [p.key for p in pieces[np.searchsorted(firsts, s):np.searchsorted(firsts, e)]]
        key = "_run_block_sparse-" + dask.base.tokenize(inputs, plan, s, e, time_labels[s:e])
        dsk[key] = (_BlockTask(plan, int(s), list(time_labels[s:e])), inputs)
        keys.append(key)
    dsk, dependencies = cull(dsk, keys)
    small = [k for k, v in dsk.items() if k not in keys and not dask.core.istask(v)
             and not isinstance(v, (str, tuple, list)) and _small_constant(v)]
    if small:
        dsk = inline(dsk, keys=small, inline_constants=False, dependencies=dependencies)
        dsk, dependencies = cull(dsk, keys)
    # A block of several time chunks, or of chunks cut along latitude and
    # longitude, is a fan-in of as many reads: fused whatever its width.
    # Fusing never repeats work (a task that several others need stays one
    # task of its own), so the only parallelism given up is within a block,
    # which is the unit of work here anyway.
    dsk, _ = fuse(dsk, keys, dependencies=dependencies, ave_width=math.inf, rename_keys=False)
    return client.get(dsk, keys, sync=False)


def _on_cluster(da, client, block_size, plan, time_labels):
    """Results of the blocks' tasks on the cluster of `client`, in the order
    they finish. A Dask-backed array stays lazy: each task holds the reads
    of its own time steps, which its worker makes."""
    import dask.array as dsa
    from distributed import as_completed

    data = da.data
    nt = da.shape[0]
    lazy = isinstance(data, dsa.Array)
    workers = len(client.scheduler_info().get("workers", {}))
    blocks = _cluster_blocks(nt, data.chunks[0] if lazy else None, block_size, workers)
    if lazy:
        data = data.rechunk({1: -1, 2: -1, 3: -1})
        bounds = set(np.cumsum((0,) + tuple(data.chunks[0])).tolist())
        if not all(s in bounds and e in bounds for s, e in blocks):
            # Blocks across time chunks (a block size given that does not
            # follow them): Dask cuts the chunks to the blocks.
            data = data.rechunk({0: tuple(e - s for s, e in blocks)})
        # Time chunk c holds the steps firsts[c] .. firsts[c + 1] - 1.
        firsts = np.cumsum((0,) + tuple(data.chunks[0]))
        pieces = data.to_delayed(optimize_graph=True).ravel()
        futures = _one_task_per_block(pieces, blocks, firsts, plan, time_labels, client)
    else:
        # Values held here must travel: each block once, to the worker that
        # runs it. They go a round of blocks (one per worker) at a time, each
        # round's tasks submitted as soon as it has arrived, so that the
        # workers run the first blocks while the later ones are on their way
        # (sending a field takes about as long as running it).
        values = np.asarray(data)
        plan_future = client.scatter(plan, broadcast=True)
        futures = []
        step = max(workers, 1)
        for r in range(0, len(blocks), step):
            round_blocks = blocks[r:r + step]
            shipped = client.scatter([np.ascontiguousarray(values[s:e]) for s, e in round_blocks])
            futures += [client.submit(_run_block_sparse, block, plan_future, int(s), time_labels[s:e], pure=False)
                        for block, (s, e) in zip(shipped, round_blocks)]
    try:
        # Results are fetched in the background as tasks finish, not one
        # round trip at a time.
        for _, result in as_completed(futures, with_results=True):
            yield result
    finally:
        for future in futures:
            future.release()


def _dataset(grids, status, da, source, time, level, time_dim, level_dim, plan, totals, notes):
    import xarray as xr

    grid_lon, grid_lat = (plan.lon, plan.lat) if plan.grid == "field" else grid_coordinates(plan.sense)
    coords = {
        "lat": ("lat", grid_lat.astype(np.float64), {"standard_name": "latitude", "units": "degrees_north",
                                                     "axis": "Y"}),
        "lon": ("lon", grid_lon.astype(np.float64), {"standard_name": "longitude", "units": "degrees_east",
                                                     "axis": "X"}),
    }
    if level is not None:
        given = da[level_dim].attrs
        # As the command's file: the input's description of its levels.
        attrs = {"long_name": str(given.get("long_name") or level)}
        if given.get("standard_name"):
            attrs["standard_name"] = given["standard_name"]
        attrs["axis"] = "Z"
        for key in ("units", "positive"):
            if given.get(key):
                attrs[key] = given[key]
        coords["level"] = ("level", np.asarray(da[level_dim].values, dtype=np.float64), attrs)
    else:
        coords["level"] = ("level", np.zeros(1), {"long_name": _schema["no_level_long_name"], "axis": "Z"})
    if time is not None:
        coords["time"] = ("time", da[time_dim].values, {"standard_name": "time", "axis": "T"})
    ny, nx = grids.shape[-2:]
    variables = {}
    for h, hem in enumerate(plan.hemispheres):
        variables[f"streamer_{hem}"] = xr.Variable(("time", "level", "lat", "lon"), grids[:, :, h], {
            "long_name": _schema["streamer_long_name"][hem],
            "comment": _schema["streamer_comment"],
            "units": "1", "threshold": np.float32(plan.threshold_of(hem))},
            {"_FillValue": np.int16(no_run_fill), "dtype": "int16", "zlib": True, "complevel": 4,
                            "shuffle": True, "chunksizes": (1, grids.shape[1], ny, nx)})
        variables[f"status_{hem}"] = xr.Variable(("time", "level"), status[:, :, h], {
            "long_name": _schema["status_long_name"][hem],
            "flag_values": np.array(run_status_values, dtype=np.int8),
            "flag_meanings": run_status_meanings}, {"dtype": "int8", "_FillValue": None})
    ds = xr.Dataset(variables, coords=coords)
    for name in ("lat", "lon", "level"):
        ds[name].encoding["_FillValue"] = None
    if time is not None:
        # Stored as the command stores it: doubles in the input's units and
        # calendar.
        ds["time"].encoding.update({k: v for k, v in source[time].encoding.items() if k in ("units", "calendar")})
        ds["time"].encoding.update({"dtype": "float64", "_FillValue": None})
    program = f"tonguescan_{plan.sense}"
    ds.attrs.update({
        "Conventions": _schema["conventions"],
        "history": f"{_history_time()}: tonguescan.climatology(threshold={plan.threshold!r}, "
                   + (f"threshold_sh={plan.threshold_sh!r}, " if plan.threshold_sh is not None else "")
                   + f"sense={plan.sense!r}) "
                   f"(Python {sys.version.split()[0]})",
        "source": _schema["source"](program),
        "sense": plan.sense,
        "threshold": np.float32(plan.threshold),
        "threshold_sh": np.float32(plan.threshold_of("sh")),
        "input_file": str(source.encoding.get("source", "")),
        "input_variable": str(source.name) if source.name is not None else "",
        # Not in the command's file: what it reports when it ends.
        **{k: int(v) for k, v in totals.items()},
        "notes": "\n".join(notes),
    })
    ds.encoding["unlimited_dims"] = {"time"}
    return ds
