"""The compiled core lets other Python threads run while it computes, and
calls from several threads at once give the results of one at a time."""

import threading

import numpy as np
import pytest

import tonguescan
from tonguescan import _core

from test_detect import example_points


def python_steps_during(call, tries=100):
    """How many steps a Python loop in this thread makes while `call` runs
    in another thread. The other thread reads the step counter just before
    and just after the call. With the switch interval made longer than any
    call, the interpreter never takes the GIL from a thread by force: the
    loop runs only while the other thread has given the GIL up, which it
    does between the two reads only if the call releases it. A call that
    does not is 0 every time; one that does may still see no step when the
    system gives this thread no processor while it runs (a loaded
    machine), so the call is made again, up to `tries` times, until a step
    is seen."""
    import sys
    import time

    steps = [0]
    seen = {}
    done = threading.Event()

    def worker():
        for _ in range(tries):
            before = steps[0]
            call()
            seen["during"] = steps[0] - before
            if seen["during"] > 0:
                break
        done.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(60.0)
    try:
        t = threading.Thread(target=worker)
        t.start()
        while not done.is_set():
            steps[0] += 1
            time.sleep(0)  # gives the GIL to the other thread when it waits for it
        t.join()
    finally:
        sys.setswitchinterval(interval)
    return seen["during"]


def long_wavy_contour(n=20000):
    t = np.linspace(0.0, 2 * np.pi, n, endpoint=False)
    lon = np.degrees(t) - 180.0
    lat = 60.0 + 12.0 * np.sin(7 * t) + 6.0 * np.sin(23 * t)
    return lon.astype(np.float32), lat.astype(np.float32)


def test_detect_releases_the_gil():
    lon, lat = long_wavy_contour()
    assert python_steps_during(lambda: _core.detect(lon, lat, "in", False)) > 0


@pytest.mark.skipif(not getattr(_core, "has_fields", False), reason="built without the climatology library")
def test_field_work_releases_the_gil():
    lon = np.arange(-180.0, 180.0, 0.5)
    lat = np.linspace(-90.0, 90.0, 361)
    LON, LAT = np.meshgrid(np.radians(lon), lat)
    field = np.tanh((np.abs(LAT) - 60.0 - 10.0 * np.cos(6 * LON)) / 3.0)
    block = np.broadcast_to(field, (4, 1) + field.shape).copy()
    assert python_steps_during(lambda: _core.polar_contour(field, lon, lat, 0.0, "nh")) > 0
    assert python_steps_during(
        lambda: _core.climatology_block(block, lon, lat, 0.0, "in", ["nh", "sh"], [0.0], [""] * 4)) > 0


def test_threads_at_once_give_the_results_of_one_at_a_time():
    from concurrent.futures import ThreadPoolExecutor

    cases = [example_points("in"), example_points("out"), long_wavy_contour(5000)]
    alone = [tonguescan.detect(lon, lat, "in") for lon, lat in cases]
    with ThreadPoolExecutor(max_workers=6) as pool:
        together = list(pool.map(lambda c: tonguescan.detect(*c, "in"), cases * 4))
    for k, result in enumerate(together):
        np.testing.assert_array_equal(result.grid.values, alone[k % 3].grid.values)
        np.testing.assert_array_equal(result.labels, alone[k % 3].labels)


@pytest.mark.skipif(not getattr(_core, "has_fields", False), reason="built without the climatology library")
def test_field_blocks_of_other_grids_in_the_same_threads_give_the_results_of_one_at_a_time():
    # Each thread keeps its field and contour arrays from one block to the
    # next: blocks on grids of other sizes must not see what came before.
    from concurrent.futures import ThreadPoolExecutor

    def block(step, wave):
        lon = np.arange(-180.0, 180.0, step)
        lat = np.linspace(-90.0, 90.0, int(round(180 / step)) + 1)
        LON, LAT = np.meshgrid(np.radians(lon), lat)
        steps = []
        for t in range(3):
            # Narrow tongues that drift east from one step to the next.
            edge = 60.0 + 3.0 * np.cos(wave * LON)
            for centre, depth in ((-120.0, -25.0), (10.0, -20.0), (100.0, 18.0)):
                offset = np.degrees(np.angle(np.exp(1j * (LON - np.radians(centre + 8.0 * t)))))
                edge = edge + depth * np.exp(-(offset / 6.0) ** 2)
            steps.append(np.tanh((np.abs(LAT) - edge) / 4.0))
        return np.stack(steps)[:, None], lon, lat

    cases = [block(2.0, 3), block(0.5, 5), block(1.0, 4), block(2.5, 6)]

    def run(case, sparse):
        values, lon, lat = case
        return _core.climatology_block(values, lon, lat, 0.0, "in", ["nh", "sh"], [0.0], [""] * 3, sparse=sparse)

    alone = [run(c, sparse) for sparse in (False, True) for c in cases]
    with ThreadPoolExecutor(max_workers=3) as pool:
        together = list(pool.map(lambda k: run(cases[k % 4], k % 8 >= 4), range(24)))
    for k, result in enumerate(together):
        ref = alone[k % 8]
        assert result["streamers"] == ref["streamers"] > 0
        for key in ("grids", "cells", "values"):
            if key in ref:
                np.testing.assert_array_equal(result[key], ref[key], err_msg=key)
