"""The streamer table of a climatology: in its CF file beside the grids,
and as CSV with --metrics. Witnesses: the grids of the same file (read with
netCDF4) for where each row belongs and how many cells it marks; Python's
csv module and its own number formatting for the CSV."""
import csv

import numpy as np
import pytest

netCDF4 = pytest.importorskip("netCDF4")

import field_makers as fm
from command_runs import legacy_reference, tonguescan

TIMES = [0.0, 6.0, 12.0]


@pytest.fixture(scope="module")
def field(tmp_path_factory):
    return fm.breaking_wave_steps(tmp_path_factory.mktemp("field"), len(TIMES))


def climatology(cwd, field, sense, *extra, env=None):
    return tonguescan(cwd, "climatology", "--field", field, "--var", "pv", "--threshold", "2", "--sense", sense,
                      "--output", "clim.nc", *extra, env=env)


def table_of(ds):
    """The columns along the streamer dimension, texts as str."""
    out = {}
    for name, v in ds.variables.items():
        if not name.startswith("streamer_") or v.dimensions[:1] != ("streamer",):
            continue
        if v.dtype == "S1":
            # Char arrays with _Encoding: netCDF4 itself gives str per row.
            rows = np.asarray(v[:])
            assert rows.ndim == 1 and v.getncattr("_Encoding") == "utf-8", name
            out[name[len("streamer_"):]] = [str(row) for row in rows]
        else:
            out[name[len("streamer_"):]] = list(np.asarray(v[:]))
    return out


@pytest.mark.parametrize("sense", ["in", "out"])
def test_rows_belong_to_the_grids_and_equal_the_csv(tmp_path, field, sense):
    r = climatology(tmp_path, field, sense, "--jobs", "3", "--metrics", "m.csv")
    assert r.returncode == 0, r.stderr
    with netCDF4.Dataset(tmp_path / "clim.nc") as ds:
        assert ds["streamer_time"].units == ds["time"].units
        assert ds["streamer_time"].calendar == "360_day"
        table = table_of(ds)
        n = len(ds.dimensions["streamer"])
        assert n > 0
        times, levels = list(ds["time"][:]), list(ds["level"][:])
        # Every streamer that marks cells of a grid has its row, at that
        # grid's time, level and hemisphere, with that many cells.
        from_grids = {}
        for t in range(len(times)):
            for k in range(len(levels)):
                for hem in ("nh", "sh"):
                    grid = np.asarray(ds[f"streamer_{hem}"][t, k], dtype=np.int32)
                    for number in np.unique(grid[grid > 0]):
                        from_grids[(t, k, hem, int(number))] = int((grid == number).sum())
    from_rows = {}
    for i in range(n):
        key = (times.index(table["time"][i]), levels.index(float(table["level"][i])), table["hemisphere"][i],
               int(table["number"][i]))
        assert key not in from_rows, key
        from_rows[key] = int(table["cells"][i])
    assert {k: v for k, v in from_rows.items() if v > 0} == from_grids

    with open(tmp_path / "m.csv", newline="") as f:
        rows = list(csv.DictReader(f, strict=True))
    assert len(rows) == n
    for i, row in enumerate(rows):
        assert row["input"] == field and row["output"] == "clim.nc"
        assert (row["hemisphere"], int(row["level"]), int(row["number"]), int(row["cells"])) == (
            table["hemisphere"][i], int(table["level"][i]), int(table["number"][i]), int(table["cells"][i]))
        for name, decimals in (("area_km2", 3), ("along_km", 3), ("tip_distance_km", 3), ("cells_area_km2", 3),
                               ("centroid_lat", 6), ("tip_lat", 6)):
            assert row[name] == f"{table[name][i]:.{decimals}f}", (name, row[name], table[name][i])
        assert row["tilt"] == table["tilt"][i] and row["tilt"] in ("cyclonic", "anticyclonic")


def test_any_number_of_jobs_and_a_resume_give_one_table(tmp_path, field):
    csvs = []
    # With jobs 2, the rows of a run after the last journal record are on
    # disk too (as when a process is killed between the two): the resume
    # cuts the rows back to the recorded runs.
    for jobs, kill in (("1", None), ("4", None), ("3", "after-journal:5"), ("2", "after-journal:5")):
        d = tmp_path / f"jobs{jobs}"
        d.mkdir()
        if kill:
            r = climatology(d, field, "out", "--jobs", jobs, "--metrics", "m.csv", env={"TONGUESCAN_TEST_KILL": kill})
            assert r.returncode == -9, r.stderr
            rows = d / "clim.nc.streamers"
            if jobs == "2":
                last = rows.read_bytes().splitlines(keepends=True)[-1].split(b" ")
                assert last[0] == b"S" and int(last[1]) <= 5
                last[1] = b"6"
                with open(rows, "ab") as f:
                    f.write(b" ".join(last))
            r = climatology(d, field, "out", "--jobs", jobs, "--metrics", "m.csv", "--resume")
        else:
            r = climatology(d, field, "out", "--jobs", jobs, "--metrics", "m.csv")
        assert r.returncode == 0, r.stderr
        assert sorted(p.name for p in d.iterdir()) == ["clim.nc", "m.csv"]
        with netCDF4.Dataset(d / "clim.nc") as ds:
            csvs.append(((d / "m.csv").read_bytes(), table_of(ds)))
    assert csvs[0][0].count(b"\ninput,") == 0 and csvs[0][0].startswith(b"input,output,hemisphere,level,")
    for other in csvs[1:]:
        assert other[0] == csvs[0][0]
        assert other[1].keys() == csvs[0][1].keys()
        for k in other[1]:
            assert list(other[1][k]) == list(csvs[0][1][k]), k


def test_a_resume_without_the_rows_of_the_recorded_runs_is_refused(tmp_path, field):
    r = climatology(tmp_path, field, "in", "--jobs", "2", env={"TONGUESCAN_TEST_KILL": "after-journal:6"})
    assert r.returncode == -9
    (tmp_path / "clim.nc.streamers").write_text("")
    r = climatology(tmp_path, field, "in", "--jobs", "2", "--resume")
    assert r.returncode != 0
    assert "clim.nc.streamers" in r.stderr and "without --resume" in r.stderr


@pytest.mark.parametrize("sense", ["in", "out"])
def test_legacy_table_equals_the_batch_of_the_contour_files(tmp_path, field, sense):
    """The in-memory runs against the programs' path: contour files of each
    time step, then one batch with --metrics over all runs. Every column but
    `input` (the field, against the contour file) agrees."""
    cftime = pytest.importorskip("cftime")
    dates = [cftime.num2date(v, "hours since 2001-02-27 12:00:00", calendar="360_day") for v in TIMES]
    ref = legacy_reference(tmp_path, field, sense, dates, "--metrics", "m.csv")
    mine = tmp_path / "mine"
    mine.mkdir()
    r = tonguescan(mine, "climatology", "--field", field, "--var", "pv", "--threshold", "2", "--sense", sense,
                   "--format", "legacy", "--output", "legacy", "--jobs", "4", "--metrics", "m.csv")
    assert r.returncode == 0, r.stderr
    assert not (mine / "legacy.streamers").exists()

    def rows(path):
        with open(path, newline="") as f:
            return [{k: v for k, v in row.items() if k != "input"} for row in csv.DictReader(f, strict=True)]
    got, want = rows(mine / "m.csv"), rows(ref / "m.csv")
    assert len(want) > 10
    if sense == "in":
        # The inside program's records have no date; the climatology's rows
        # carry their run's, the one its data file is named after.
        for row in got:
            stamp = row["output"].split("streamer_")[1][:11]
            assert row.pop("date") == f"{stamp[:4]}-{stamp[4:6]}-{stamp[6:8]} {stamp[9:11]}", row["output"]
        for row in want:
            assert row.pop("date") == ""
    assert got == want
