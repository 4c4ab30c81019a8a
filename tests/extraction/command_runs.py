"""The tonguescan command as the tests run it, and the two-step path through
contour files and a batch that the climatology's legacy outputs must equal."""
import os
import subprocess

import pytest


def tonguescan(cwd, *args, env=None):
    p = os.environ.get("TONGUESCAN")
    if not p or not os.path.exists(p):
        pytest.skip("TONGUESCAN is not set (run through ctest)")
    e = dict(os.environ)
    e.update(env or {})
    return subprocess.run([p, *map(str, args)], cwd=cwd, capture_output=True, text=True, env=e)


def legacy_reference(tmp_path, field, sense, dates, *batch_args):
    """In tmp_path/ref: `contour` of each time step (at `dates`, levels 320
    and 330, both hemispheres), then one batch over all runs, writing the
    legacy outputs' names under ref/legacy. Returns ref."""
    ref = tmp_path / "ref"
    (ref / "legacy").mkdir(parents=True)
    lines = []
    for t, d in enumerate(dates):
        day = d.strftime("%Y-%m-%dT%H")
        r = tonguescan(ref, "contour", "--field", field, "--var", "pv", "--threshold", "2", "--layout",
                       "A" if sense == "in" else "B", "--output", f"c{t}.txt", "--times", f"{day}/{day}")
        assert r.returncode == 0, r.stderr
        stamp = d.strftime("%Y%m%d_%H")
        for level in (320, 330):
            for hem in ("nh", "sh"):
                out = f"legacy/streamer_{stamp}_{hem}{level}.nc" if sense == "in" else f"legacy/cells_{hem}{level}.txt"
                lines.append(f"c{t}.txt\t{out}\t{hem}\t{level}\n")
    (ref / "manifest").write_text("".join(lines))
    r = tonguescan(ref, "batch", "--sense", sense, "--jobs", "3", *batch_args, "manifest")
    assert r.returncode == 0, r.stderr
    return ref
