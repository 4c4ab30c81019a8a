#!/usr/bin/python3
"""Makes pv_waves.nc: potential vorticity-like values (PVU, 2 PVU at the
vortex edge) with breaking waves on
two isentropic levels, four 6-hourly time steps, both hemispheres, packed as
ERA5 files are (short integers with scale_factor and add_offset, latitudes
from north to south, longitudes 0..359).

    examples/field/make_field.py [OUTPUT]
"""
import os
import sys

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "extraction"))
import field_makers as fm  # noqa: E402


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "pv_waves.nc")
    lon, lat = fm.grid(1.0, 1.0, lon0=0.0, descending=True)
    asc = lat[::-1]
    steps = []
    for t in range(4):
        levels = [2.0 + 2.0 * fm.breaking_waves(lon, asc, phase=6.0 * t + 25.0 * k)[::-1] for k in range(2)]
        steps.append(np.stack(levels))
    fm.write_field(out, lon, lat, np.stack(steps), var="pv", levels=[320.0, 330.0], level_units="K",
                   times=[0.0, 6.0, 12.0, 18.0], time_units="hours since 2021-01-16 00:00:00",
                   calendar="proleptic_gregorian", packed=True, zlib=True,
                   long_name="potential vorticity (synthetic: a polar vortex with breaking waves)", units="PVU")


if __name__ == "__main__":
    main()
