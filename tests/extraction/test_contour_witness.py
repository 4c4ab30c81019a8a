"""The extraction's contour lines against contourpy's on the same grid.

contourpy contours the hemisphere's rows with the first column appended at
lon0 + 360; its lines that end on the seam are stitched together modulo 360,
so that every closed line on the periodic grid is one closed loop. Each
closed line of the extraction must be one of contourpy's loops, point for
point as a cyclic sequence (either direction), and there must be as many.
"""
import os

import numpy as np
import pytest

contourpy = pytest.importorskip("contourpy")
netCDF4 = pytest.importorskip("netCDF4")

import field_makers as fm

TOL_DEG = 1e-9


def read_back(path, var):
    """The field as the extraction sees it: ascending latitudes, unpacked, NaN for missing."""
    with netCDF4.Dataset(path) as ds:
        v = ds[var]
        v.set_auto_maskandscale(True)
        z = np.ma.filled(v[:].astype(np.float64), np.nan)
        lat = np.asarray(ds["lat"][:], dtype=np.float64)
        lon = np.asarray(ds["lon"][:], dtype=np.float64)
    while z.ndim > 2:
        z = z[0]
    if lat[0] > lat[-1]:
        lat, z = lat[::-1], z[::-1]
    return lon, lat, z


def witness_loops(lon, lat, z, threshold, north):
    rows = lat > 0 if north else lat < 0
    x = np.append(lon, lon[0] + 360.0)
    zz = np.concatenate([z[rows], z[rows][:, :1]], axis=1)
    gen = contourpy.contour_generator(x, lat[rows], np.ma.masked_invalid(zz), name="serial",
                                      corner_mask=False, line_type="Separate")
    closed, pieces = [], []
    for line in gen.lines(threshold):
        if len(line) > 2 and np.array_equal(line[0], line[-1]):
            closed.append(line[:-1])
        else:
            pieces.append(line)

    def same(p, q):
        return abs(p[1] - q[1]) < TOL_DEG and abs((p[0] - q[0] + 180.0) % 360.0 - 180.0) < TOL_DEG

    # Stitch lines that end on the seam: the end of one is the start of the
    # next modulo 360.
    pieces = [list(map(tuple, p)) for p in pieces]
    while pieces:
        loop = pieces.pop(0)
        while True:
            if len(loop) > 2 and same(loop[0], loop[-1]):
                closed.append(np.array(loop[:-1]))
                break
            nxt = next((k for k, p in enumerate(pieces) if same(p[0], loop[-1])), None)
            if nxt is None:
                break  # ends at a missing cell or the edge of the rows: not closed
            loop += pieces.pop(nxt)[1:]
    return closed


def probe_lines(probe, path, var, hem, threshold, t=0, k=0):
    out = probe("lines", path, var, t, k, hem, repr(threshold)).stdout.split("\n")
    lines, k = [], 0
    while k < len(out) and out[k]:
        n = int(out[k].split()[1])
        winding = float(out[k].split()[2])
        pts = np.array([[float(v) for v in out[k + 1 + p].split()] for p in range(n)])
        lines.append((pts, winding))
        k += n + 1
    return lines


def cyclic_equal(a, b):
    if len(a) != len(b):
        return False
    def close(p, q):
        return (np.abs(p[:, 1] - q[:, 1]) < TOL_DEG).all() and \
            (np.abs((p[:, 0] - q[:, 0] + 180.0) % 360.0 - 180.0) < TOL_DEG).all()
    for cand in (b, b[::-1]):
        d = np.abs((cand[:, 0] - a[0, 0] + 180.0) % 360.0 - 180.0) + np.abs(cand[:, 1] - a[0, 1])
        start = int(np.argmin(d))
        if d[start] < 2 * TOL_DEG and close(a, np.roll(cand, -start, axis=0)):
            return True
    return False


def assert_same_lines(probe, path, var, threshold, hems=("nh", "sh")):
    lon, lat, z = read_back(path, var)
    total = 0
    for hem in hems:
        mine = probe_lines(probe, path, var, hem, threshold)
        theirs = witness_loops(lon, lat, z, threshold, hem == "nh")
        assert len(mine) == len(theirs), f"{hem}: {len(mine)} closed lines, contourpy {len(theirs)}"
        unmatched = list(theirs)
        for pts, _ in mine:
            k = next((k for k, w in enumerate(unmatched) if cyclic_equal(pts, w)), None)
            assert k is not None, f"{hem}: a line of {len(pts)} points has no equal in contourpy's"
            unmatched.pop(k)
        total += len(mine)
    return total


def wavy(lon, lat, **kw):
    f = np.where(lat[:, None] >= 0, fm.wavy_vortex(lon, lat, **kw), fm.wavy_vortex(lon, lat, south=True, **kw))
    return fm.uniform_poles(f, lat)


CASES = {
    # name: (grid kwargs, write kwargs, threshold)
    "regular -180..180": (dict(dlon=2.5, dlat=2.5), dict(), 0.1),
    "0..360, descending latitudes": (dict(dlon=1.0, dlat=1.0, lon0=0.0, descending=True), dict(), 0.1),
    "packed shorts": (dict(dlon=1.5, dlat=1.5), dict(packed=True), 0.23),
    "classic file, axis attributes": (dict(dlon=2.0, dlat=2.0),
                                      dict(fmt="NETCDF3_CLASSIC", lon_attrs="axis", lat_attrs="standard_name"), 0.3),
}


@pytest.mark.parametrize("name", list(CASES))
def test_lines_match_contourpy(tmp_path, probe, name):
    g, w, threshold = CASES[name]
    lon, lat = fm.grid(**g)
    path = str(tmp_path / "f.nc")
    asc = np.sort(lat)
    f = wavy(lon, asc)
    if lat[0] > lat[-1]:
        f = f[::-1]
    fm.write_field(path, lon, lat, f, **w)
    assert assert_same_lines(probe, path, "pv", threshold) >= 4  # vortex edges and cut-off lows


def test_missing_values_end_lines(tmp_path, probe):
    lon, lat = fm.grid(2.0, 2.0)
    f = wavy(lon, lat)
    mask = np.zeros(f.shape, dtype=bool)
    # a hole across the northern vortex edge: its line is no longer closed
    rows = np.where((lat > 40) & (lat < 70))[0]
    mask[np.ix_(rows, np.where((lon > 100) & (lon < 110))[0])] = True
    path = str(tmp_path / "f.nc")
    fm.write_field(path, lon, lat, f, missing_mask=mask)
    assert_same_lines(probe, path, "pv", 0.1)
    assert probe("polar", path, "pv", 0, 0, "nh", 0.1).stdout == ""
    assert probe("polar", path, "pv", 0, 0, "sh", 0.1).stdout != ""


def test_saddles_resolved_as_contourpy(tmp_path, probe):
    lon, lat = fm.grid(3.0, 3.0)
    f = fm.uniform_poles(fm.saddle_field(lon, lat), lat)
    # the field must have saddle cells on the contour for the test to mean anything
    a = f > 0.0
    sad = (a[:-1, :-1] == a[1:, 1:]) & (a[:-1, 1:] == a[1:, :-1]) & (a[:-1, :-1] != a[:-1, 1:])
    assert sad[lat[:-1] > 0].sum() >= 4
    for threshold in (0.0, 0.013, -0.013):
        assert_same_lines(probe, str(_write(tmp_path, lon, lat, f)), "pv", threshold, hems=("nh",))


def _write(tmp_path, lon, lat, f):
    path = tmp_path / "s.nc"
    fm.write_field(str(path), lon, lat, f)
    return path


def polar_points(probe, path, hem, threshold, *extra):
    out = probe("polar", path, "pv", 0, 0, hem, threshold, *extra).stdout.split()
    return np.array(out, dtype=np.float64).reshape(-1, 2), out


@pytest.mark.parametrize("hem", ["nh", "sh"])
def test_polar_contour_form(tmp_path, probe, hem):
    lon, lat = fm.grid(1.0, 1.0, lon0=0.0)
    path = str(tmp_path / "f.nc")
    fm.write_field(path, lon, lat, wavy(lon, lat))
    pts, texts = polar_points(probe, path, hem, 0.1)
    assert len(pts) > 360
    assert (pts[:, 0] >= -180).all() and (pts[:, 0] < 180).all()
    assert ((pts[:, 1] > 0) if hem == "nh" else (pts[:, 1] < 0)).all()
    pairs = list(zip(texts[0::2], texts[1::2]))
    assert all(pairs[k] != pairs[k - 1] for k in range(len(pairs)))  # the closing pair included
    steps = (np.diff(np.append(pts[:, 0], pts[0, 0])) + 180.0) % 360.0 - 180.0
    assert abs(steps.sum() - 360.0) < 1e-6  # once around, eastward
    # every printed point is a crossing of contourpy's polar loop rounded to 4 decimals
    lonr, latr, z = read_back(path, "pv")
    loops = witness_loops(lonr, latr, z, 0.1, hem == "nh")
    polar = max((l for l in loops), key=len)
    ref = {(f"{((x + 180.0) % 360.0) - 180.0:.4f}", f"{y:.4f}") for x, y in polar}
    assert sum(p in ref for p in pairs) >= len(pairs) - 2


def test_spacing_resamples_evenly(tmp_path, probe):
    lon, lat = fm.grid(1.0, 1.0)
    path = str(tmp_path / "f.nc")
    fm.write_field(path, lon, lat, wavy(lon, lat))
    pts, _ = polar_points(probe, path, "nh", 0.1, 50)
    la, lo = np.radians(pts[:, 1]), np.radians(pts[:, 0])
    la2, lo2 = np.roll(la, -1), np.roll(lo, -1)
    d = 6370.0 * np.arccos(np.clip(np.sin(la) * np.sin(la2) + np.cos(la) * np.cos(la2) * np.cos(lo2 - lo), -1, 1))
    # equal steps along the line: chords are at most the step, and shorter
    # only where the line turns sharply (the filament's tip)
    assert abs(np.median(d) - 50.0) < 0.5
    assert d.max() <= 50.5
    assert (d > 45.0).mean() > 0.97


def test_polygon_field_reproduces_a_shared_contour(tmp_path, probe):
    data = os.environ.get("TONGUESCAN_SHARED_DATA", "")
    src = os.path.join(data, "syn_k5_d03_nh_in", "contours.txt")
    if not os.path.exists(src):
        pytest.skip("shared contour data absent")
    pts = np.loadtxt(src, usecols=(4, 5))
    lon, lat = fm.grid(1.0, 1.0)
    f = fm.uniform_poles(fm.polygon_distance_field(lon, lat, pts[:, 0], pts[:, 1]), lat)
    path = str(tmp_path / "f.nc")
    fm.write_field(path, lon, lat, f)
    got, _ = polar_points(probe, path, "nh", 0.0)
    # every extracted point lies within a grid cell of the shared contour
    R = 6370.0
    def xyz(p):
        la, lo = np.radians(p[:, 1]), np.radians(p[:, 0])
        return np.stack([np.cos(la) * np.cos(lo), np.cos(la) * np.sin(lo), np.sin(la)], axis=1)
    a, b = xyz(got), xyz(pts)
    nearest = np.arccos(np.clip(a @ b.T, -1, 1)).min(axis=1) * R
    assert nearest.max() < 111.0


def cdo_topography(tmp_path):
    import shutil
    import subprocess
    if shutil.which("cdo") is None:
        pytest.skip("cdo is not installed (Debian: cdo)")
    path = str(tmp_path / "topo.nc")
    subprocess.run(["cdo", "-s", "-f", "nc", "topo", path], check=True, capture_output=True)
    return path


@pytest.mark.parametrize("threshold", [0.0, 1500.0])
def test_real_topography_lines_match_contourpy(tmp_path, probe, threshold):
    """A rough real field with many closed contours: coastlines, islands,
    lakes and mountain ranges of cdo's global 0.5-degree topography."""
    path = cdo_topography(tmp_path)
    assert assert_same_lines(probe, path, "topo", threshold) >= 20
