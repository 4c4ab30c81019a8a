"""Dates of the time coordinate against cftime, for every calendar."""
import numpy as np
import pytest

cftime = pytest.importorskip("cftime")
pytest.importorskip("netCDF4")

import field_makers as fm

CALENDARS = ["standard", "gregorian", "proleptic_gregorian", "noleap", "365_day", "all_leap", "366_day", "360_day",
             "julian"]
UNITS = [
    ("hours since 1979-01-01 00:00:00", np.arange(0, 24 * 800, 6 * 37, dtype=np.float64)),
    ("days since 1850-1-1", np.array([0, 58, 59, 60, 365, 366, 1460, 1461, 36524, 36525, 54000], dtype=np.float64)),
    ("days since 1582-10-01", np.array([0, 3, 4, 5, 10, 15, 20, 400], dtype=np.float64)),
    ("minutes since 2000-02-28T23:00:00Z", np.array([0, 60, 1440, 2880, 525600 * 4], dtype=np.float64)),
    ("seconds since 1900-03-01 06:30:15", np.array([0, -86400 * 2, 86400 * 365 * 100 + 3600], dtype=np.float64)),
    ("hours since 0001-01-01", np.array([0, 24 * 365 * 1000 + 5, 24 * 59, 24 * 60], dtype=np.float64)),
]


@pytest.mark.parametrize("calendar", CALENDARS)
@pytest.mark.parametrize("units,values", UNITS, ids=[u for u, _ in UNITS])
def test_dates_match_cftime(tmp_path, probe, calendar, units, values):
    try:
        expect = cftime.num2date(values, units, calendar=calendar)
    except ValueError:
        pytest.skip("reference date not in this calendar")
    path = str(tmp_path / "t.nc")
    lon, lat = fm.grid(30.0, 30.0)
    fm.write_field(path, lon, lat, np.zeros((len(values), len(lat), len(lon))), times=values, time_units=units,
                   calendar=calendar)
    got = probe("dates", path, "pv").stdout.split("\n")[:-1]
    want = [f"{d.year:04d}-{d.month:02d}-{d.day:02d} {d.hour:02d}:{d.minute:02d}:{d.second:02d}" for d in expect]
    assert got == want


def test_missing_calendar_is_standard(tmp_path, probe):
    path = str(tmp_path / "t.nc")
    lon, lat = fm.grid(30.0, 30.0)
    values = np.array([0.0, 10.0, 11.0])
    fm.write_field(path, lon, lat, np.zeros((3, len(lat), len(lon))), times=values,
                   time_units="days since 1582-10-04", calendar=None)
    assert probe("dates", path, "pv").stdout.split("\n")[:-1] == [
        "1582-10-04 00:00:00", "1582-10-24 00:00:00", "1582-10-25 00:00:00"]
