"""The README's Python lines, run as written (in a scratch directory that
holds the shipped example field where the README names it)."""

import re

import matplotlib.image
import numpy as np
import pytest
from matplotlib.colors import to_rgb

import tonguescan
from tonguescan import _core, _plot

from conftest import source_dir

readme = source_dir / "README.md"
field = source_dir / "examples" / "field" / "pv_waves.nc"


def snippet_after(text, lead):
    """The indented code block that follows the paragraph starting with `lead`."""
    start = text.index(lead)
    block = re.search(r"\n\n((?:    .*\n|\n)+)", text[start:])
    return "\n".join(line[4:] for line in block.group(1).splitlines())


def colour_pixels(path, number):
    image = matplotlib.image.imread(path)[:, :, :3]
    return int((np.abs(image - np.array(to_rgb(_plot.streamer_color(number)))).max(axis=2) < 0.02).sum())


@pytest.mark.skipif(not getattr(_core, "has_fields", False), reason="built without the climatology library")
def test_from_a_field_to_a_map_and_a_climatology_as_the_readme_shows(scratch):
    if not field.exists():
        pytest.skip(f"{field} is not there")
    (scratch / "examples" / "field").mkdir(parents=True)
    (scratch / "examples" / "field" / "pv_waves.nc").symlink_to(field)
    text = readme.read_text()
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
