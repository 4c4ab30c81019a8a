"""The benchmarks' synthetic field: breaking waves in both hemispheres
(tests/extraction/field_makers.py), STEPS 6-hourly steps at the given levels,
on a global grid of SPACING degrees, as variable "pv" of a netCDF-4 file
with one chunk per field.

    make_field.py PATH STEPS SPACING LEVEL [LEVEL ...]
"""
import os
import sys

import netCDF4
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "extraction"))
import field_makers as fm  # noqa: E402


def main(path, steps, spacing, levels):
    lon, lat = fm.grid(spacing, spacing)
    with netCDF4.Dataset(path, "w") as ds:
        ds.createDimension("time", None)
        ds.createDimension("level", len(levels))
        ds.createDimension("lat", len(lat))
        ds.createDimension("lon", len(lon))
        t = ds.createVariable("time", "f8", ("time",))
        t.units = "hours since 1979-01-01 00:00:00"
        lv = ds.createVariable("level", "f8", ("level",))
        lv.axis = "Z"
        lv[:] = levels
        la = ds.createVariable("lat", "f8", ("lat",))
        la.units = "degrees_north"
        la[:] = lat
        lo = ds.createVariable("lon", "f8", ("lon",))
        lo.units = "degrees_east"
        lo[:] = lon
        v = ds.createVariable("pv", "f4", ("time", "level", "lat", "lon"), chunksizes=(1, 1, len(lat), len(lon)))
        for i in range(steps):
            t[i] = 6.0 * i
            v[i] = np.stack([2 + 2 * fm.breaking_waves(lon, lat, phase=7.0 * i + 40.0 * k) for k in range(len(levels))])


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), [float(x) for x in sys.argv[4:]])
