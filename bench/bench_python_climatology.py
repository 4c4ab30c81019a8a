#!/usr/bin/python3
"""Climatology of the Python package: the serial call against a
dask.distributed LocalCluster of single-threaded worker processes.

Writes a field of FIELDS time steps (1-degree grid, one level, float32, a
polar vortex with tongues that drift and grow) to a netCDF file (in a
temporary directory, or --field PATH, kept for the next run), then times

  serial:  tonguescan.climatology(xr.open_dataset(f)["pv"], ...)
  cluster: tonguescan.climatology(xr.open_dataset(f, chunks=...)["pv"], ..., client=client)

(the workers read their own time steps from the file), checks that both
give the same grids, and prints the times (the median of --repeat calls
each) and the speed-up. The cluster is started once and kept for all its
calls, as a user keeps one for many climatologies; its start and its first
call (the workers' imports) are timed apart and printed too.

    PYTHONPATH=build/python /usr/bin/python3 bench/bench_python_climatology.py [--fields 1000] [--workers 8]
"""

import argparse
import os
import sys
import tempfile
import time

import numpy as np


def make_field(path, fields, seed=1):
    import netCDF4

    rng = np.random.default_rng(seed)
    lon = np.arange(-180.0, 180.0, 1.0)
    lat = np.linspace(-90.0, 90.0, 181)
    LON, LAT = np.meshgrid(np.radians(lon), lat)
    with netCDF4.Dataset(path, "w") as nc:
        nc.createDimension("time", None)
        nc.createDimension("lat", lat.size)
        nc.createDimension("lon", lon.size)
        t = nc.createVariable("time", "f8", ("time",))
        t.units = "hours since 2000-01-01 00:00:00"
        t.calendar = "standard"
        nc.createVariable("lat", "f4", ("lat",))[:] = lat
        nc["lat"].units = "degrees_north"
        nc.createVariable("lon", "f4", ("lon",))[:] = lon
        nc["lon"].units = "degrees_east"
        pv = nc.createVariable("pv", "f4", ("time", "lat", "lon"), chunksizes=(1, lat.size, lon.size))
        centres = rng.uniform(-180, 180, size=6)
        depths = rng.uniform(-25, 25, size=6)
        for k in range(fields):
            t[k] = 6.0 * k
            edge = 60.0 + 4.0 * np.cos(3 * LON - 0.05 * k) + 3.0 * np.cos(5 * LON + 0.08 * k)
            for c, d in zip(centres, depths):
                offset = np.degrees(np.angle(np.exp(1j * (LON - np.radians(c + 1.5 * k)))))
                grow = 0.6 + 0.4 * np.sin(0.1 * k + c)
                edge = edge + d * grow * np.exp(-(offset / 5.0) ** 2)
            pv[k] = (2.0 + 2.0 * np.tanh((np.abs(LAT) - edge) / 4.0)).astype(np.float32)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--fields", type=int, default=1000)
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--chunk", type=int, default=None,
                        help="time steps per Dask chunk of the opened file (default: 8 chunks per worker)")
    parser.add_argument("--sense", default="in", choices=("in", "out"))
    parser.add_argument("--repeat", type=int, default=3, help="timed calls of each kind (the median is shown)")
    parser.add_argument("--field", default=None, help="field file to use (written first when it is not there)")
    args = parser.parse_args()

    import statistics

    import xarray as xr
    from distributed import Client, LocalCluster, get_task_stream

    import tonguescan

    chunk = args.chunk or max(1, -(-args.fields // (8 * args.workers)))
    with tempfile.TemporaryDirectory() as tmp:
        path = args.field or os.path.join(tmp, "field.nc")
        if os.path.exists(path):
            with xr.open_dataset(path) as ds:
                if ds.sizes.get("time") != args.fields:
                    print(f"{path}: {ds.sizes.get('time')} time steps, not {args.fields}", file=sys.stderr)
                    return 2
            print(f"field: {args.fields} time steps of 360 x 181 in {path}", flush=True)
        else:
            t0 = time.perf_counter()
            make_field(path, args.fields)
            print(f"field: {args.fields} time steps of 360 x 181, written in {time.perf_counter() - t0:.1f} s",
                  flush=True)

        serial_times = []
        for _ in range(args.repeat):
            t0 = time.perf_counter()
            serial = tonguescan.climatology(xr.open_dataset(path)["pv"], 2.0, args.sense)
            serial_times.append(time.perf_counter() - t0)
        t_serial = statistics.median(serial_times)
        print(f"serial:  {t_serial:7.2f} s  ({serial.attrs['runs']} runs, {serial.attrs['streamers']} streamers; "
              f"calls {' '.join(f'{t:.2f}' for t in serial_times)})", flush=True)

        t0 = time.perf_counter()
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None,
                          silence_logs=50) as cluster, Client(cluster) as client:
            client.wait_for_workers(args.workers)
            t_start = time.perf_counter() - t0
            # The first call imports the package on every worker: timed
            # apart, on all the fields.
            t0 = time.perf_counter()
            first = tonguescan.climatology(xr.open_dataset(path, chunks={"time": chunk})["pv"], 2.0, args.sense,
                                           client=client)
            t_first = time.perf_counter() - t0
            cluster_times, busy_times = [], []
            for _ in range(args.repeat):
                with get_task_stream(client) as stream:
                    t0 = time.perf_counter()
                    lazy = xr.open_dataset(path, chunks={"time": chunk})["pv"]
                    on_cluster = tonguescan.climatology(lazy, 2.0, args.sense, client=client)
                    cluster_times.append(time.perf_counter() - t0)
                # The time the workers spent in the tasks (reads and runs),
                # against the serial call's: what a busy machine leaves of
                # each core.
                busy_times.append(sum(ss["stop"] - ss["start"] for t in stream.data for ss in t["startstops"]
                                      if ss["action"] == "compute"))
                tasks = len(stream.data)
        t_cluster = statistics.median(cluster_times)
        busy = statistics.median(busy_times)
        print(f"cluster: {t_cluster:7.2f} s  ({args.workers} single-threaded worker processes, {tasks} tasks, "
              f"Dask chunks of {chunk} time steps; calls {' '.join(f'{t:.2f}' for t in cluster_times)})")
        print(f"         cluster start {t_start:.2f} s, first call (imports on the workers) {t_first:.2f} s")
        same = all(np.array_equal(serial[v].values, r[v].values) for v in ("streamer_nh", "streamer_sh")
                   for r in (on_cluster, first))
        print(f"speed-up: {t_serial / t_cluster:.2f}x   results identical: {same}")
        print(f"the workers' tasks took {busy:.2f} s altogether, {busy / t_serial:.2f} times the serial call: "
              f"a worker ran at {t_serial / busy:.0%} of the serial speed; with that, {args.workers} workers "
              f"can at most be {args.workers * t_serial / busy:.2f}x the serial call")
        print(f"load average at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())} on {os.cpu_count()} cores")
        return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
