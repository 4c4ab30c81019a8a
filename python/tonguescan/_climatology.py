"""Contours of fields and streamer climatologies from xarray, serially or on
a Dask cluster."""

from __future__ import annotations

import dataclasses

import numpy as np

from . import _core
from ._detect import _sense, grid_coordinates

# Where a run could not be made (a contour longer than a run holds), as the
# command's file marks it.
no_run_fill = -1

_lon_names = ("lon", "longitude", "x")
_lat_names = ("lat", "latitude", "y")
_time_names = ("time", "t")


def _need_extraction():
    if not getattr(_core, "has_extraction", False):
        raise RuntimeError("this build of tonguescan has no field extraction")


def _find_dim(da, names, units, what):
    for d in da.dims:
        coord = da.coords.get(d)
        attrs = coord.attrs if coord is not None else {}
        if str(attrs.get("units", "")).lower().replace("degree_", "degrees_") in units:
            return d
        if attrs.get("standard_name") == what or attrs.get("axis") == {"longitude": "X", "latitude": "Y"}[what]:
            return d
    for d in da.dims:
        if str(d).lower() in names:
            return d
    return None


def _axes(da, name="data_array"):
    """Names of the longitude, latitude, time and level dimensions of `da`."""
    import xarray as xr

    if not isinstance(da, xr.DataArray):
        raise ValueError(f"{name}: expected an xarray.DataArray, got {type(da).__name__}")
    lon = _find_dim(da, _lon_names, ("degrees_east", "degreese", "degrees_e"), "longitude")
    lat = _find_dim(da, _lat_names, ("degrees_north", "degreesn", "degrees_n"), "latitude")
    if lon is None or lat is None:
        missing = " and ".join(w for w, d in (("longitude", lon), ("latitude", lat)) if d is None)
        raise ValueError(f"{name}: no {missing} dimension (dims {tuple(da.dims)}; name them lon and lat, or give "
                         "their coordinates units degrees_east / degrees_north)")
    for d in (lon, lat):
        if d not in da.coords:
            raise ValueError(f"{name}: dimension {d!r} has no coordinate values")
    rest = [d for d in da.dims if d not in (lon, lat)]
    time = next((d for d in rest if str(d).lower() in _time_names or np.issubdtype(da[d].dtype, np.datetime64)
                 or da[d].attrs.get("axis") == "T"), None) if rest else None
    rest = [d for d in rest if d != time]
    level = None
    if rest:
        level = rest[0] if len(rest) == 1 else next((d for d in rest if da[d].attrs.get("axis") == "Z"), None)
        others = [d for d in rest if d != level]
        if level is None or any(da.sizes[d] != 1 for d in others):
            raise ValueError(f"{name}: dimensions {tuple(rest)} besides time: only one level dimension "
                             "(and others of length 1) can be handled")
    return lon, lat, time, level


def _coordinate(da, dim):
    return np.ascontiguousarray(np.asarray(da[dim].values, dtype=np.float64))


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
    the contour command extracts it (marching squares; values above the
    threshold on the left; no contour: empty). Pass the points to detect():

        c = tonguescan.contour(pv.isel(time=0), 2.0, "nh")
        result = tonguescan.detect(c.lon, c.lat, "in")
    """
    _need_extraction()
    lon, lat, time, level = _axes(field, "field")
    extra = [d for d in (time, level) if d is not None and field.sizes[d] != 1]
    if extra:
        raise ValueError(f"field: one horizontal field is needed; select one value of {', '.join(map(str, extra))}")
    if hemisphere not in ("nh", "sh"):
        raise ValueError(f'hemisphere: expected "nh" or "sh", got {hemisphere!r}')
    values = field.squeeze([d for d in (time, level) if d is not None]).transpose(lat, lon).values
    values = np.ascontiguousarray(values, dtype=np.float64)
    c_lon, c_lat, lon_text, lat_text = _core.polar_contour(values, _coordinate(field, lon), _coordinate(field, lat),
                                                           float(threshold), hemisphere, spacing_km)
    return Contour(c_lon, c_lat, list(lon_text), list(lat_text), hemisphere, float(threshold))


def _block(values, lon, lat, threshold, sense, hemispheres, spacing_km):
    """Grids (time, level, hemisphere, lat, lon) of a block (time, level, lat, lon)."""
    values = np.ascontiguousarray(values, dtype=np.float64)
    grids, _, _ = _core.climatology_block(values, lon, lat, threshold, sense, list(hemispheres), spacing_km,
                                          no_run_fill)
    return grids


def _select_levels(da, level, levels):
    if levels is None:
        return da
    if level is None:
        raise ValueError("levels: the data array has no level dimension")
    values = np.asarray(da[level].values, dtype=float)
    picks = []
    for want in np.atleast_1d(levels):
        hit = np.nonzero(np.abs(values - float(want)) <= 1e-6 * max(abs(float(want)), 1.0))[0]
        if not len(hit):
            raise ValueError(f"levels: level {want} not in {values.tolist()}")
        picks.append(int(hit[0]))
    return da.isel({level: picks})


def climatology(data_array, threshold, sense, levels=None, hemispheres=("nh", "sh"), client=None, *,
                spacing_km=None, block_size=None):
    """Streamers of every time step and level of a field, as the climatology
    command's CF file holds them: an xarray.Dataset with streamer_nh and
    streamer_sh (time, level, lat, lon; int16, 0 outside streamers, the
    streamer's number inside, -1 where no run could be made).

    data_array: xarray.DataArray on longitude and latitude, optionally time
        and one level dimension (Dask-backed arrays are read block by block
        where the blocks are computed).
    threshold: the contour's value; sense: "in" or "out" (the detection and
        grid of tonguescan_in or tonguescan_out).
    levels: level values to take (default all), in that order.
    client: a dask.distributed.Client: blocks of `block_size` time steps
        (default: the array's time chunks, else about four blocks per worker)
        become tasks on the cluster; without one the work runs here.
    """
    import xarray as xr

    _need_extraction()
    sense = _sense(sense)
    hemispheres = tuple(hemispheres)
    if not hemispheres or any(h not in ("nh", "sh") for h in hemispheres) or len(set(hemispheres)) != len(hemispheres):
        raise ValueError(f'hemispheres: expected "nh", "sh" or both, got {hemispheres!r}')
    if not np.isfinite(float(threshold)):
        raise ValueError("threshold: expected a finite number")
    lon, lat, time, level = _axes(data_array)
    da = _select_levels(data_array, level, levels)
    # Every field as (time, level, lat, lon), with length-1 axes where the input has none.
    other = [d for d in da.dims if d not in (lon, lat, time, level)]
    da = da.squeeze(other) if other else da
    if time is None:
        da = da.expand_dims("__time")
        time_dim = "__time"
    else:
        time_dim = time
    if level is None:
        da = da.expand_dims("__level")
        level_dim = "__level"
    else:
        level_dim = level
    da = da.transpose(time_dim, level_dim, lat, lon)
    lon_values, lat_values = _coordinate(data_array, lon), _coordinate(data_array, lat)
    args = (lon_values, lat_values, float(threshold), sense, hemispheres, spacing_km)

    if client is None:
        values = np.asarray(da.values)
        if values.dtype.kind != "f":
            values = values.astype(np.float64)
        grids = _block(values, *args) if values.shape[0] else np.zeros((0, values.shape[1], len(hemispheres)) +
                                                                        _grid_shape(sense), np.int16)
    else:
        grids = _on_cluster(da, client, block_size, args)
    return _dataset(grids, da, data_array, time, level, time_dim, level_dim, threshold, sense, hemispheres)


def _grid_shape(sense):
    nx, ny, *_ = _core.grid_spec(sense)
    return (ny, nx)


def _on_cluster(da, client, block_size, args):
    import dask.array as dsa

    nt = da.shape[0]
    if nt == 0:
        return np.zeros((0, da.shape[1], len(args[4])) + _grid_shape(args[3]), np.int16)
    data = da.data
    if not isinstance(data, dsa.Array):
        # Numpy-backed: the blocks are shipped to the workers once, as one
        # array they all read from.
        data = dsa.from_array(np.asarray(data), chunks=(nt,) + data.shape[1:])
    if block_size is None:
        if data.numblocks[0] > 1:
            block_size = None  # keep the reader's time chunks: each task reads its own steps
        else:
            workers = max(len(client.scheduler_info().get("workers", {})), 1)
            block_size = max(1, -(-nt // (4 * workers)))
    if block_size is not None:
        block_size = int(block_size)
        if block_size < 1:
            raise ValueError("block_size: expected a positive number of time steps")
        data = data.rechunk((block_size,) + data.shape[1:])
    else:
        data = data.rechunk({1: -1, 2: -1, 3: -1})
    ny, nx = _grid_shape(args[3])
    grids = dsa.map_blocks(_block, data, *args, dtype=np.int16, drop_axis=[2, 3], new_axis=[2, 3, 4],
                           chunks=(data.chunks[0], (data.shape[1],), (len(args[4]),), (ny,), (nx,)))
    future = client.compute(grids)
    return np.asarray(future.result())


def _dataset(grids, da, source, time, level, time_dim, level_dim, threshold, sense, hemispheres):
    import xarray as xr

    grid_lon, grid_lat = grid_coordinates(sense)
    coords = {
        "lat": ("lat", grid_lat.astype(np.float64), {"standard_name": "latitude", "units": "degrees_north",
                                                     "axis": "Y"}),
        "lon": ("lon", grid_lon.astype(np.float64), {"standard_name": "longitude", "units": "degrees_east",
                                                     "axis": "X"}),
    }
    if level is not None:
        coords["level"] = ("level", np.asarray(da[level_dim].values, dtype=np.float64),
                           {"long_name": str(level), "axis": "Z", **({"units": da[level_dim].attrs["units"]}
                                                                     if "units" in da[level_dim].attrs else {})})
    else:
        coords["level"] = ("level", np.zeros(1), {"long_name": "level (none in the input)", "axis": "Z"})
    if time is not None:
        coords["time"] = ("time", da[time_dim].values, {"standard_name": "time", "axis": "T"})
    names = {"nh": "northern", "sh": "southern"}
    variables = {}
    for h, hem in enumerate(hemispheres):
        values = grids[:, :, h, :, :]
        dims = ("time", "level", "lat", "lon") if time is not None else ("level", "lat", "lon")
        if time is None:
            values = values[0]
        variables[f"streamer_{hem}"] = xr.Variable(dims, values, {
            "long_name": f"number of the streamer of the {names[hem]} hemisphere contour (0 outside streamers)",
            "comment": "0: the cell is in no streamer; n > 0: the cell is in streamer n of that time step and "
                       "level (numbers restart in each run); -1 (_FillValue): no run could be made",
            "units": "1"}, {"_FillValue": np.int16(no_run_fill)})
    ds = xr.Dataset(variables, coords=coords)
    ds.attrs.update({"Conventions": "CF-1.8", "source": f"tonguescan climatology, detection of tonguescan_{sense}",
                     "sense": sense, "threshold": np.float32(threshold),
                     "input_variable": str(source.name) if source.name is not None else ""})
    return ds
