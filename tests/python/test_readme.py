"""The README's quick starts and the Python snippets of the documentation,
run as written: the README's in a shell, from the source directory, as a new
user types them; the pages' in a scratch directory that holds the shipped
example field where they name it."""

import os
import re
import subprocess
import sys

import matplotlib.image
import numpy as np
import pytest
from matplotlib.colors import to_rgb

import tonguescan
from tonguescan import _core, _plot

from conftest import build_dir, source_dir

readme = source_dir / "README.md"
python_page = source_dir / "docs" / "python.md"
fields_page = source_dir / "docs" / "fields-and-climatology.md"
field = source_dir / "examples" / "field" / "pv_waves.nc"


def snippet_after(text, lead):
    """The indented code block that follows the paragraph starting with `lead`."""
    start = text.index(lead)
    block = re.search(r"\n\n((?:    .*\n|\n)+)", text[start:])
    return "\n".join(line[4:] for line in block.group(1).splitlines())


def section(text, title):
    start = text.index("\n## " + title + "\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def blocks(text):
    """The indented code blocks of a section, in order."""
    return ["\n".join(line[4:] for line in b.splitlines()) for b in re.findall(r"\n\n((?:    .*\n)+)", text)]


def tree(top):
    """Every path under `top` but the build trees and git's own."""
    found = set()
    for root, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if not (root == str(top) and (d.startswith("build") or d == ".git"))]
        found.update(os.path.relpath(os.path.join(root, f), top) for f in files + dirs)
    return found


def colour_pixels(path, number):
    image = matplotlib.image.imread(path)[:, :, :3]
    return int((np.abs(image - np.array(to_rgb(_plot.streamer_color(number)))).max(axis=2) < 0.02).sum())


@pytest.mark.skipif(not getattr(_core, "has_fields", False), reason="built without the climatology library")
def test_from_a_field_to_a_map_and_a_climatology_as_the_python_page_shows(scratch):
    if not field.exists():
        pytest.skip(f"{field} is not there")
    (scratch / "examples" / "field").mkdir(parents=True)
    (scratch / "examples" / "field" / "pv_waves.nc").symlink_to(field)
    text = python_page.read_text()
    to_map = snippet_after(text, "From a field to a map")
    to_climatology = snippet_after(text, "A climatology: every time step")
    assert len(to_map.strip().splitlines()) == 5
    names = {}
    exec(to_map, names)
    exec(to_climatology, names)
    result, ds = names["result"], names["ds"]
    assert result.streamer_count >= 2
    for number in range(1, result.streamer_count + 1):
        assert colour_pixels(scratch / "map.png", number) > 50, number
    assert set(ds["level"].values) == {320.0, 330.0}
    assert colour_pixels(scratch / "clim.png", 1) > 50
    # The map's first step is the grid of the climatology's first run.
    first = ds["streamer_nh"].sel(level=320).isel(time=0).values
    np.testing.assert_array_equal(np.rint(result.grid.values), first)


def test_the_composite_recipe_gives_numpy_s_composite_and_the_table_s_means(scratch):
    """The recipe of a composite on the field-grid output, run as written on
    the example field with a wind beside it: its composite against numpy's
    over the same cells, its per-streamer means those of the table."""
    import shlex

    import xarray as xr

    exe = build_dir / "cli" / "tonguescan"
    if not field.exists() or not exe.exists():
        pytest.skip("the example field or the tonguescan command is not there")
    pv = xr.open_dataset(field)
    lon, lat = np.meshgrid(pv.lon.values, pv.lat.values)
    steps = np.arange(pv.sizes["time"])[:, None, None, None]
    wind = np.broadcast_to(10.0 + 5.0 * np.cos(np.radians(lon - 20.0 * steps)) * np.cos(np.radians(lat)),
                           (pv.sizes["time"], pv.sizes["level"]) + lon.shape)
    pv.assign(wind=(("time", "level", "lat", "lon"), wind.astype(np.float32))).to_netcdf(scratch / "era5_pv_wind.nc")
    text = fields_page.read_text()
    command = snippet_after(text, "A composite, the mean of a second variable").strip()
    args = shlex.split(command)
    assert args[0] == "tonguescan"
    done = subprocess.run([str(exe), *args[1:]], cwd=scratch, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    names = {}
    exec(snippet_after(text, "then with xarray:"), names)
    composite, per_streamer = names["composite"], names["per_streamer"]

    with xr.open_dataset(scratch / "streamers.nc") as out:
        masks = out.streamer_nh.sel(level=320).values > 0
        rows = out.streamer_wind_mean.values[out.streamer_hemisphere.values == "nh"]
    values = wind[:, 0]
    counts = masks.sum(axis=0)
    want = np.where(counts > 0, np.where(masks, values, 0.0).sum(axis=0) / np.maximum(counts, 1), np.nan)
    assert counts.sum() > 100
    np.testing.assert_allclose(composite.values, want, rtol=1e-6, equal_nan=True)
    np.testing.assert_array_equal(per_streamer.values, rows)
    assert len(rows) > 2


@pytest.mark.skipif(not getattr(_core, "has_fields", False), reason="built without the climatology library")
def test_the_readme_quick_starts_as_a_new_user_types_them(tmp_path, capsys):
    """The setup lines, the one-contour and the climatology quick starts in
    one shell from the source directory, then the Python quick start in the
    directory they made: every command succeeds, the maps show the
    streamers, the source tree gains nothing."""
    import xarray as xr

    exe = build_dir / "cli" / "tonguescan"
    if not field.exists() or not exe.exists():
        pytest.skip("the example field or the tonguescan command is not there")
    text = readme.read_text()
    (setup,) = blocks(section(text, "Where the build puts things"))
    (one_contour,) = blocks(section(text, "Quick start: one contour"))
    climatology = blocks(section(text, "Quick start: a climatology and its map"))[0]
    install, python_code = blocks(section(text, "Quick start: Python"))
    assert "$PWD/build/cli" in setup and "mktemp" in setup
    assert "--system-site-packages" in install and "--version" in install
    # The build the tests run on, where the README's build/ is.
    setup = setup.replace("$PWD/build", str(build_dir))
    # Debian's python3 first, as on a Debian machine.
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin" / "python3").symlink_to(sys.executable)
    (tmp_path / "tmp").mkdir()
    env = dict(os.environ, PATH=f"{tmp_path / 'bin'}:{os.environ['PATH']}", TMPDIR=str(tmp_path / "tmp"),
               MPLBACKEND="Agg")
    before = tree(source_dir)
    script = "set -eu\n" + "\n".join([setup, one_contour, climatology])
    done = subprocess.run(["bash", "-c", script], cwd=source_dir, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert tree(source_dir) == before
    (work,) = (tmp_path / "tmp").iterdir()

    with xr.open_dataset(work / "streamer_nh320.nc") as grid:
        streamers = int(grid["STREAMER"].max())
    assert streamers >= 1
    for number in range(1, streamers + 1):
        assert colour_pixels(work / "map.png", number) > 50, number
    for image in ("freq_djf.png",):
        assert matplotlib.image.imread(work / image).shape[0] > 100

    here = os.getcwd()
    names = {}
    try:
        os.chdir(work)
        capsys.readouterr()
        exec(python_code, names)
    finally:
        os.chdir(here)
    printed = capsys.readouterr().out
    result, table = names["result"], names["table"]
    assert result.streamer_count >= 2
    assert colour_pixels(work / "step0.png", 1) > 50
    with xr.open_dataset(work / "clim.nc") as clim:
        # The Python step is the climatology's first run, grid for grid.
        np.testing.assert_array_equal(np.rint(result.grid.values), clim["streamer_nh"].sel(level=320).isel(time=0))
    assert len(table) >= 1 and "max_area_km2" in printed and "tilt" in printed
