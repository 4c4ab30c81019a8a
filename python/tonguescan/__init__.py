"""Streamers (long tongues of one closed contour line on the sphere), found
and marked on a longitude-latitude grid, from numpy, xarray and Dask.

    result = tonguescan.detect(lon, lat, sense="in")
    result.labels, result.grid, result.metrics
    tonguescan.plot(result, output="map.png")

    c = tonguescan.contour(field, 2.0, "nh")          # a 2-D xarray.DataArray
    ds = tonguescan.climatology(pv, 2.0, "in", client=client)
    ev, table = tonguescan.events(ds)
    freq = tonguescan.frequency(ds, by="season")
"""

from . import _core
from ._climatology import Contour, climatology, contour
from ._detect import Detection, detect, grid_coordinates, max_points
from ._events import events, frequency
from ._plot import plot

__version__ = _core.version

__all__ = ["Contour", "Detection", "climatology", "contour", "detect", "events", "frequency", "grid_coordinates",
           "max_points", "plot"]
