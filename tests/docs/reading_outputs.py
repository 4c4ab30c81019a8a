#!/usr/bin/python3
"""Runs the snippets of the "Reading the outputs" section of docs/file-formats.md, as written,
on the outputs of both programs for the shipped example, and checks what they
print against ncdump and the cell list read by hand. Exit status 77 (skipped)
when xarray or pandas is missing; the CDO commands run when cdo is there.

Usage: reading_outputs.py TONGUESCAN_IN TONGUESCAN_OUT SOURCE_DIR
"""
import contextlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def section(readme, title):
    start = readme.index("## " + title + "\n")
    end = readme.find("\n## ", start + 1)
    return readme[start:end if end >= 0 else len(readme)]


def fenced_blocks(text):
    """(language, body) of every fenced block, in order."""
    return re.findall(r"^```(\w*)\n(.*?)^```$", text, flags=re.S | re.M)


def run_snippet(code, where):
    here = os.getcwd()
    out = io.StringIO()
    try:
        os.chdir(where)
        with contextlib.redirect_stdout(out):
            exec(compile(code, "file-formats snippet", "exec"), {})
    finally:
        os.chdir(here)
    return out.getvalue()


def grid_by_ncdump(path):
    """STREAMER values (row by row from the south) and the axis attributes."""
    text = subprocess.run(["ncdump", "-v", "STREAMER", path], check=True, capture_output=True, text=True).stdout
    attrs = {k: float(v) for k, v in re.findall(r"STREAMER:(\w+) = (\S+?)f? ;", text)}
    nx = int(re.search(r"dimx_STREAMER = (\d+)", text).group(1))
    data = text[text.index("STREAMER =", text.index("data:")):]
    values = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", data.split("=", 1)[1].split(";")[0])]
    return attrs, nx, values


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def main():
    exe_in, exe_out, source = sys.argv[1:4]
    try:
        import pandas  # noqa: F401
        import xarray  # noqa: F401
    except ImportError as e:
        print("skipped:", e)
        return SKIP
    readme = open(os.path.join(source, "docs", "file-formats.md"), encoding="utf-8").read()
    reading = section(readme, "Reading the outputs")
    blocks = fenced_blocks(reading)
    python = [body for lang, body in blocks if lang == "python"]
    xarray_code = next(b for b in python if "xarray" in b)
    pandas_code = next(b for b in python if "read_fwf" in b)

    work = tempfile.mkdtemp()
    try:
        for case, exe in (("k5_day6_in", exe_in), ("k5_day6_out", exe_out)):
            shutil.copytree(os.path.join(source, "examples", case), os.path.join(work, case))
            subprocess.run([exe], cwd=os.path.join(work, case), check=True, capture_output=True)
        in_dir = os.path.join(work, "k5_day6_in")
        out_dir = os.path.join(work, "k5_day6_out")

        # xarray: each streamer's longitude and latitude range, against the
        # grid read by ncdump with the coordinates of the axis attributes.
        if len(xarray_code.strip().splitlines()) != 5:
            fail("the xarray snippet is no longer five lines")
        printed = run_snippet(xarray_code, in_dir)
        attrs, nx, values = grid_by_ncdump(os.path.join(in_dir, "streamer_nh320.nc"))
        ny = len(values) // nx
        dx = (attrs["xmax"] - attrs["xmin"]) / (nx - 1)
        dy = (attrs["ymax"] - attrs["ymin"]) / (ny - 1)
        ranges = {}
        for k, v in enumerate(values):
            if v > 0:
                lon, lat = attrs["xmin"] + (k % nx) * dx, attrs["ymin"] + (k // nx) * dy
                lo = ranges.setdefault(int(v), [lon, lon, lat, lat])
                lo[0], lo[1], lo[2], lo[3] = min(lo[0], lon), max(lo[1], lon), min(lo[2], lat), max(lo[3], lat)
        rows = {}
        for line in printed.splitlines():
            fields = line.split()
            if len(fields) == 5 and re.fullmatch(r"\d+\.0", fields[0]):
                rows[int(float(fields[0]))] = [float(f) for f in fields[1:]]
        if not ranges or rows != {k: [float(x) for x in r] for k, r in ranges.items()}:
            fail("xarray snippet printed\n%s\nncdump gives %s" % (printed, ranges))
        claim = re.search(r"streamer 1: longitude\s+(\S+) to (\S+), latitude (\S+) to (\S+?)\)", reading)
        if claim is None or [float(x) for x in claim.groups()] != ranges[1]:
            fail("the page's streamer 1 range %s is not %s" % (claim and claim.groups(), ranges[1]))

        # pandas: the columns are the fields of each 55-character line.
        printed = run_snippet(pandas_code, out_dir)
        lines = open(os.path.join(out_dir, "cells_nh320.txt")).read().splitlines()
        if not lines or any(len(line) != 55 for line in lines):
            fail("cell list lines are not 55 characters")
        lons = [float(line[32:42]) for line in lines]
        summary = "%d cells, longitudes %s to %s" % (len(lines), min(lons), max(lons))
        if summary not in printed:
            fail("pandas snippet printed\n%s\nexpected %r" % (printed, summary))
        if '"' + summary + '"' not in " ".join(reading.split()):
            fail("the page does not say %r" % summary)
        first = lines[0].split()
        head = printed.splitlines()[1].split()
        if head[1:] != [str(int(first[0])), str(int(first[1])), str(int(first[2])), str(int(first[3])), first[4],
                        first[5], str(float(first[6])), str(float(first[7])), str(float(first[8])), first[9]]:
            fail("first row %s is not the first line %s" % (head, first))

        # CDO: the grid description and the three commands as written.
        if shutil.which("cdo") is None:
            print("cdo not found: its commands not run")
            return 0
        grid = next(body for lang, body in blocks if lang == "" and "gridtype" in body)
        desc = dict(line.split("=") for line in grid.strip().splitlines())
        desc = {k.strip(): float(v) for k, v in desc.items() if k.strip() != "gridtype"}
        if desc != {"xsize": nx, "ysize": ny, "xfirst": attrs["xmin"], "xinc": dx, "yfirst": attrs["ymin"],
                    "yinc": dy}:
            fail("grid description %s does not follow from the attributes" % desc)
        open(os.path.join(in_dir, "streamer.grid"), "w").write(grid)
        commands = re.findall(r"^    (cdo .*)$", reading, flags=re.M)
        if len(commands) != 3:
            fail("expected three cdo commands, found %s" % commands)
        for command in commands:
            r = subprocess.run(command.split(), cwd=in_dir, capture_output=True, text=True)
            if r.returncode != 0:
                fail("%s: %s" % (command, r.stderr))
        box = subprocess.run(["cdo", "griddes", "box.nc"], cwd=in_dir, capture_output=True, text=True).stdout
        if not re.search(r"gridtype\s*=\s*lonlat", box) or not re.search(r"xsize\s*=\s*41\b", box) \
                or not re.search(r"ysize\s*=\s*20\b", box):
            fail("the box is not 41 x 20 lonlat points:\n" + box)
        print("reading the outputs snippets: ok")
        return 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
