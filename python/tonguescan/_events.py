"""Streamers of a climatology as events in time, and how often they occur:
the events and frequency commands' own runs on a climatology Dataset."""

from __future__ import annotations

import contextlib
import os
import pathlib
import tempfile

from . import _core

_grid_names = ("streamer_nh", "streamer_sh", "status_nh", "status_sh")


def _check_climatology(ds):
    import xarray as xr

    if not isinstance(ds, xr.Dataset):
        raise ValueError(f"ds: expected an xarray.Dataset (a climatology), got {type(ds).__name__}")
    grids = [n for n in ("streamer_nh", "streamer_sh") if n in ds.data_vars]
    if not grids:
        raise ValueError("ds: not a tonguescan climatology (no streamer_nh or streamer_sh)")
    for name in grids:
        status = name.replace("streamer_", "status_")
        if status not in ds.data_vars:
            raise ValueError(f"ds: no run status ({status}): made by an older tonguescan climatology; make it again")


@contextlib.contextmanager
def _as_file(ds):
    """The climatology's grids, status and coordinates as a file the
    commands read, in a directory that goes afterwards."""
    _check_climatology(ds)
    with tempfile.TemporaryDirectory(prefix="tonguescan-") as d:
        path = pathlib.Path(d) / "climatology.nc"
        keep = [n for n in _grid_names if n in ds.data_vars]
        part = ds[keep]
        encoding = {}
        for name in keep:
            if name.startswith("streamer_"):
                # Decoded (the -1 fill masked to NaN) or not, stored as the
                # command stores it.
                encoding[name] = {"dtype": "int16", "_FillValue": -1, "zlib": True, "complevel": 1}
            else:
                encoding[name] = {"dtype": "int8", "_FillValue": None}
        part.to_netcdf(path, encoding=encoding, engine="netcdf4")
        yield d, str(path)


def _opened(path):
    import xarray as xr

    with xr.open_dataset(path) as ds:
        return ds.load()


def events(ds, min_overlap=1):
    """The events of a climatology Dataset (the climatology command's file
    opened with xarray, or what tonguescan.climatology returns), as the
    events command writes them: (events, table), an xarray.Dataset with
    event_nh / event_sh (time, level, lat, lon; 0 outside streamers, else
    the event id) and the event table on its `event` dimension, and the
    table as a pandas.DataFrame, the command's CSV read back (times as the
    CSV's text, which holds every calendar's dates)."""
    import pandas as pd

    if int(min_overlap) != min_overlap or min_overlap < 1:
        raise ValueError("min_overlap: expected a positive number of cells")
    with _as_file(ds) as (d, clim):
        out, table = os.path.join(d, "events.nc"), os.path.join(d, "events.csv")
        _core.events_file(clim, out, table, int(min_overlap))
        frame = pd.read_csv(table, dtype={"hemisphere": str, "first_time": str, "last_time": str})
        return _opened(out), frame


def frequency(ds, by="season"):
    """How often each cell lies in a streamer, per group of time steps
    ("all", "season", "month" or "year"), as the frequency command writes
    it: an xarray.Dataset with frequency_nh / frequency_sh (time, level,
    lat, lon; the fraction of the group's steps that ran, NaN where none
    did) and runs_nh / runs_sh (time, level)."""
    if by not in ("all", "season", "month", "year"):
        raise ValueError(f'by: expected "all", "season", "month" or "year", got {by!r}')
    with _as_file(ds) as (d, clim):
        out = os.path.join(d, "frequency.nc")
        _core.frequency_file(clim, out, by)
        return _opened(out)
