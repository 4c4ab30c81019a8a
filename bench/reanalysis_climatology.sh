#!/usr/bin/env bash
# Runs per second of `tonguescan climatology` on a field shaped like a
# 0.25-degree reanalysis: 1440 x 721, STEPS 6-hourly steps (default 72) x 2
# levels x 2 hemispheres, breaking waves in both hemispheres.
#
# For each sense and each number of jobs N (default 1 4 8 14) it prints the
# runs/s of one process with --jobs N, and beside it the control: N
# processes of --jobs 1 at once on the same field, which is what N cores
# give right now on a machine shared with other work (the ratio of the two is
# the figure that load does not move much). Peak memory (maximum resident
# set) of the one process, and the 40-year estimate: 40 years x 1461
# steps x 4 levels x 2 hemispheres = 467,520 runs per sense at the runs/s of
# the largest N.
#
# With BASE=/path/to/an/older/tonguescan, the 1-job runs/s of both binaries
# is measured side by side (both at once, each on its own core), so that
# both see the same load.
#
#   bench/reanalysis_climatology.sh [STEPS] [N ...]
#   TONGUESCAN=build/cli/tonguescan BASE=/tmp/old/tonguescan bench/reanalysis_climatology.sh 72 1 14
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
steps=${1:-72}
shift || true
jobs_list=("$@")
[ ${#jobs_list[@]} -gt 0 ] || jobs_list=(1 4 8 14)
exe=${TONGUESCAN:-$top/build/cli/tonguescan}
[ -x "$exe" ] || { echo "no tonguescan at $exe (build it, or set TONGUESCAN)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
field="$scratch/pv.nc"
/usr/bin/python3 - "$field" "$steps" "$top/tests/extraction" <<'PY'
import sys
import numpy as np
import netCDF4
sys.path.insert(0, sys.argv[3])
import field_makers as fm
lon, lat = fm.grid(0.25, 0.25)
with netCDF4.Dataset(sys.argv[1], "w") as ds:
    ds.createDimension("time", None)
    ds.createDimension("level", 2)
    ds.createDimension("lat", len(lat))
    ds.createDimension("lon", len(lon))
    t = ds.createVariable("time", "f8", ("time",))
    t.units = "hours since 1979-01-01 00:00:00"
    lv = ds.createVariable("level", "f8", ("level",))
    lv.axis = "Z"
    lv[:] = [320, 330]
    la = ds.createVariable("lat", "f8", ("lat",))
    la.units = "degrees_north"
    la[:] = lat
    lo = ds.createVariable("lon", "f8", ("lon",))
    lo.units = "degrees_east"
    lo[:] = lon
    v = ds.createVariable("pv", "f4", ("time", "level", "lat", "lon"), chunksizes=(1, 1, len(lat), len(lon)))
    for i in range(int(sys.argv[2])):
        t[i] = 6.0 * i
        v[i] = np.stack([2 + 2 * fm.breaking_waves(lon, lat, phase=7.0 * i + 40.0 * k) for k in range(2)])
PY
runs=$((steps * 4))
load() { cut -d' ' -f1-3 /proc/loadavg; }
# One climatology; prints "seconds peak_kB".
clim() {
  local bin=$1 sense=$2 jobs=$3 out=$4
  /usr/bin/time -f '%e %M' -o "$out.time" "$bin" climatology --field "$field" --var pv --threshold 2 --sense "$sense" \
    --jobs "$jobs" --quiet --output "$out" >/dev/null 2>&1
  cat "$out.time"
}
rate() { echo "$1 / $2" | bc -l; }
printf 'field 1440 x 721, %d steps x 2 levels x 2 hemispheres = %d runs; %s; load average at start: %s\n' \
  "$steps" "$runs" "$(nproc) cores" "$(load)"
for sense in in out; do
  best=0
  for n in "${jobs_list[@]}"; do
    read -r secs peak < <(clim "$exe" "$sense" "$n" "$scratch/one_$sense$n.nc")
    start=$(date +%s.%N)
    for k in $(seq 1 "$n"); do clim "$exe" "$sense" 1 "$scratch/ctl_$sense${n}_$k.nc" >/dev/null & done
    wait
    ctl=$(echo "$(date +%s.%N) - $start" | bc -l)
    one=$(rate "$runs" "$secs")
    control=$(rate "$n * $runs" "$ctl")
    best=$one
    printf '%-4s %2d jobs: %8.1f runs/s   control %2d x 1 job: %8.1f runs/s   ratio %.2f   peak %6.0f MB   load %s\n' \
      "$sense" "$n" "$one" "$n" "$control" "$(echo "$one / $control" | bc -l)" "$(echo "$peak / 1024" | bc -l)" "$(load)"
    rm -f "$scratch"/ctl_* "$scratch"/one_*
  done
  printf '%-4s 40 years (467,520 runs) at %.1f runs/s: %.1f min\n' "$sense" "$best" "$(echo "467520 / $best / 60" | bc -l)"
  if [ -n "${BASE:-}" ]; then
    clim "$BASE" "$sense" 1 "$scratch/base_$sense.nc" >"$scratch/base.t" &
    clim "$exe" "$sense" 1 "$scratch/new_$sense.nc" >"$scratch/new.t" &
    wait
    read -r bs _ <"$scratch/base.t"
    read -r ns _ <"$scratch/new.t"
    printf '%-4s 1 job side by side: base %.1f runs/s, this %.1f runs/s: %.2fx   load %s\n' "$sense" \
      "$(rate "$runs" "$bs")" "$(rate "$runs" "$ns")" "$(echo "$bs / $ns" | bc -l)" "$(load)"
    rm -f "$scratch"/base_* "$scratch"/new_*
  fi
done
