"""Fields with the structure of real ones, written as CF netCDF files.

Used by the tests and to make the example field. Every maker returns the
longitudes, latitudes and values (lat, lon) of one horizontal field; write_field
puts one or more of them into a file with the coordinates and attributes a
reanalysis file has.
"""
import numpy as np


def grid(dlon, dlat, lon0=-180.0, descending=False):
    lon = lon0 + dlon * np.arange(int(round(360.0 / dlon)))
    lat = -90.0 + dlat * np.arange(int(round(180.0 / dlat)) + 1)
    if descending:
        lat = lat[::-1]
    return lon, lat


def wavy_vortex(lon, lat, wavenumber=5, amplitude=8.0, phase=0.0, south=False):
    """A polar vortex: values grow towards the pole of each hemisphere, with
    a travelling wave on its edge, a cut-off low beside it and a thin
    filament (narrower than a grid cell at coarse resolution)."""
    LON, LAT = np.meshgrid(np.radians(lon), lat)
    edge = 55.0 + amplitude * np.cos(wavenumber * LON + phase)
    f = np.tanh((np.abs(LAT) - edge) / 6.0)
    # cut-off low: a separate closed region equatorward of the edge
    c_lon, c_lat = np.radians(40.0), 38.0 if not south else -38.0
    d2 = (np.degrees(np.angle(np.exp(1j * (LON - c_lon)))) / 8.0) ** 2 + ((LAT - c_lat) / 5.0) ** 2
    f = f + 1.6 * np.exp(-d2)
    # filament: a narrow tongue reaching equatorward near lon -100
    fl = np.radians(-100.0)
    width = np.exp(-((np.degrees(np.angle(np.exp(1j * (LON - fl))))) / 0.6) ** 2)
    f = f + 0.9 * width * np.exp(-((np.abs(LAT) - 45.0) / 10.0) ** 2)
    return f


def saddle_field(lon, lat):
    """Four lobes meeting at saddle points around latitude 60: the contour of
    0 passes cells whose corners alternate in sign."""
    LON, LAT = np.meshgrid(np.radians(lon), np.radians(lat))
    return np.sin(2 * LON) * np.sin(6 * (LAT - np.radians(60.0))) + 0.02 * np.cos(LON) + 0.3 * (np.abs(LAT) > 1.3)


def polygon_distance_field(lon, lat, poly_lon, poly_lat, scale_km=300.0):
    """A smooth field whose contour of 0 follows the closed polygon given
    (northern hemisphere): tanh of the signed distance to it in the polar
    plane, positive inside (poleward)."""
    R = 6370.0
    def xy(lo, la):
        r = np.radians(90.0 - np.asarray(la)) * R
        return r * np.sin(np.radians(lo)), r * np.cos(np.radians(lo))
    px, py = xy(poly_lon, poly_lat)
    LON, LAT = np.meshgrid(lon, lat)
    gx, gy = xy(LON, LAT)
    ax, ay = px, py
    bx, by = np.roll(px, -1), np.roll(py, -1)
    best = np.full(gx.shape, np.inf)
    inside = np.zeros(gx.shape, dtype=bool)
    for k in range(len(px)):
        dx, dy = bx[k] - ax[k], by[k] - ay[k]
        L2 = dx * dx + dy * dy
        t = np.clip(((gx - ax[k]) * dx + (gy - ay[k]) * dy) / (L2 if L2 > 0 else 1.0), 0.0, 1.0)
        d = np.hypot(gx - (ax[k] + t * dx), gy - (ay[k] + t * dy))
        best = np.minimum(best, d)
        crosses = ((ay[k] > gy) != (by[k] > gy)) & (gx < ax[k] + (gy - ay[k]) * dx / np.where(dy == 0, 1, dy))
        inside ^= crosses
    sd = np.where(inside, best, -best)
    f = np.tanh(sd / scale_km)
    f[LAT <= 0] = -1.0
    return f


def uniform_poles(f, lat):
    """A pole is one point: rows at latitude +-90 take their mean value."""
    f = np.array(f, dtype=np.float64)
    for j, la in enumerate(lat):
        if abs(la) == 90.0:
            f[..., j, :] = f[..., j, :].mean(axis=-1, keepdims=True)
    return f


def write_field(path, lon, lat, fields, var="pv", levels=None, level_units="K", times=None,
                time_units="hours since 1979-01-01 00:00:00", calendar="standard", packed=False,
                missing_mask=None, fmt="NETCDF4", lon_attrs="units", lat_attrs="units", zlib=False,
                long_name="test field", units=None):
    """fields: array (time, level, lat, lon) or (lat, lon)."""
    import netCDF4
    data = np.asarray(fields, dtype=np.float64)
    with netCDF4.Dataset(path, "w", format=fmt) as ds:
        dims = []
        if times is not None:
            ds.createDimension("time", None)
            t = ds.createVariable("time", "f8", ("time",))
            t.units = time_units
            if calendar is not None:
                t.calendar = calendar
            t.standard_name = "time"
            t[:] = np.asarray(times, dtype=np.float64)
            dims.append("time")
        if levels is not None:
            ds.createDimension("level", len(levels))
            lv = ds.createVariable("level", "f4", ("level",))
            lv.units = level_units
            lv.axis = "Z"
            lv[:] = np.asarray(levels, dtype=np.float32)
            dims.append("level")
        ds.createDimension("lat", len(lat))
        ds.createDimension("lon", len(lon))
        la = ds.createVariable("lat", "f4", ("lat",))
        lo = ds.createVariable("lon", "f4", ("lon",))
        for v, how, coord_units, std, axis in ((la, lat_attrs, "degrees_north", "latitude", "Y"),
                                         (lo, lon_attrs, "degrees_east", "longitude", "X")):
            if how == "units":
                v.units = coord_units
            elif how == "axis":
                v.axis = axis
            elif how == "standard_name":
                v.standard_name = std
        la[:] = np.asarray(lat, dtype=np.float32)
        lo[:] = np.asarray(lon, dtype=np.float32)
        dims += ["lat", "lon"]
        if packed:
            v = ds.createVariable(var, "i2", dims, fill_value=np.int16(-32767), zlib=zlib)
            lo_v, hi_v = np.nanmin(data), np.nanmax(data)
            scale = (hi_v - lo_v) / 60000.0
            offset = (hi_v + lo_v) / 2.0
            v.scale_factor = scale
            v.add_offset = offset
            v.set_auto_maskandscale(False)
            raw = np.round((data - offset) / scale).astype(np.int16)
            if missing_mask is not None:
                raw = np.where(np.broadcast_to(missing_mask, raw.shape), np.int16(-32767), raw)
            v[:] = raw
        else:
            v = ds.createVariable(var, "f4", dims, fill_value=np.float32(-999.0), zlib=zlib)
            v.set_auto_maskandscale(False)
            d = data.astype(np.float32)
            if missing_mask is not None:
                d = np.where(np.broadcast_to(missing_mask, d.shape), np.float32(-999.0), d)
            v[:] = d
        v.long_name = long_name
        if units is not None:
            v.units = units


def breaking_waves(lon, lat, phase=0.0, tongues=((-120.0, 28.0), (10.0, 32.0), (95.0, 25.0)), width_deg=5.0,
                   reach_out=((60.0, 22.0), (-30.0, 20.0))):
    """A polar vortex with long thin tongues as breaking Rossby waves make:
    tongues of the polar air reaching equatorward (streamers that the inside
    sense finds) and of the outer air reaching poleward (the outside sense).
    Each hemisphere has its own, mirrored and shifted. tongues: (lon, reach)."""
    LON, LAT = np.meshgrid(lon, lat)
    out = np.empty(LON.shape)
    for south in (False, True):
        shift = 37.0 if south else 0.0
        edge = np.full(LON.shape, 62.0)
        for c, reach in tongues:
            d = (LON - (c + phase + shift) + 180.0) % 360.0 - 180.0
            edge -= reach * np.exp(-(d / width_deg) ** 2)
        for c, reach in reach_out:
            d = (LON - (c + phase + shift) + 180.0) % 360.0 - 180.0
            edge += reach * np.exp(-(d / width_deg) ** 2)
        f = np.tanh((np.abs(LAT) - edge) / 3.0)
        rows = LAT < 0 if south else LAT >= 0
        out[rows] = f[rows]
    return uniform_poles(out, lat)


def breaking_wave_steps(d, steps):
    """The climatology tests' field: `steps` time steps 6 hours apart of two
    levels (320 and 330) of breaking waves on a 1-degree grid from lon 0 with
    descending latitudes, packed, in the 360-day calendar; its path in d."""
    lon, lat = grid(1.0, 1.0, lon0=0.0, descending=True)
    asc = lat[::-1]
    fields = [np.stack([2.0 + 2.0 * breaking_waves(lon, asc, phase=9.0 * t + 30.0 * k)[::-1] for k in range(2)])
              for t in range(steps)]
    path = str(d / "pv.nc")
    write_field(path, lon, lat, np.stack(fields), levels=[320.0, 330.0], times=[6.0 * t for t in range(steps)],
                time_units="hours since 2001-02-27 12:00:00", calendar="360_day", packed=True)
    return path
