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
# On a shared machine the figures move with the load: REPEAT=R measures
# every row R times (each with its control right after it), and the load
# average is printed beside each row. FIELD=PATH keeps the synthetic field
# in PATH (made there once, used as it is when it exists), so that repeated
# sessions skip making it.
#
#   bench/reanalysis_climatology.sh [STEPS] [N ...]
#   TONGUESCAN=build/cli/tonguescan BASE=/tmp/old/tonguescan bench/reanalysis_climatology.sh 72 1 14
#   REPEAT=3 FIELD=/tmp/pv72.nc bench/reanalysis_climatology.sh 72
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
field=${FIELD:-$scratch/pv.nc}
[ -s "$field" ] || /usr/bin/python3 "$top/bench/make_field.py" "$field" "$steps" 0.25 320 330
repeat=${REPEAT:-1}
runs=$((steps * 4))
load() { cut -d' ' -f1-3 /proc/loadavg; }
# One climatology; prints "seconds peak_kB cpu_seconds".
clim() {
  local bin=$1 sense=$2 jobs=$3 out=$4
  /usr/bin/time -f '%e %M %U %S' -o "$out.time" "$bin" climatology --field "$field" --var pv --threshold 2 --sense "$sense" \
    --jobs "$jobs" --quiet --output "$out" >/dev/null 2>&1
  awk '{ print $1, $2, $3 + $4 }' "$out.time"
}
rate() { echo "$1 / $2" | bc -l; }
printf 'field 1440 x 721, %d steps x 2 levels x 2 hemispheres = %d runs; %s; load average at start: %s\n' \
  "$steps" "$runs" "$(nproc) cores" "$(load)"
for sense in in out; do
  best=0
  for n in "${jobs_list[@]}"; do
  for _ in $(seq 1 "$repeat"); do
    read -r secs peak cpu < <(clim "$exe" "$sense" "$n" "$scratch/one_$sense$n.nc")
    start=$(date +%s.%N)
    for k in $(seq 1 "$n"); do clim "$exe" "$sense" 1 "$scratch/ctl_$sense${n}_$k.nc" >"$scratch/ctl_$k.t" & done
    wait
    ctl=$(echo "$(date +%s.%N) - $start" | bc -l)
    ctl_cpu=$(cat "$scratch"/ctl_*.t | awk '{ s += $3 } END { print s }')
    one=$(rate "$runs" "$secs")
    control=$(rate "$n * $runs" "$ctl")
    best=$one
    # Beside the ratio of runs/s, the ratio of runs per CPU second: what the
    # threads make of the CPU they get, whatever share of a busy machine
    # that is.
    printf '%-4s %2d jobs: %8.1f runs/s   control %2d x 1 job: %8.1f runs/s   ratio %.2f   per CPU s %.2f   peak %6.0f MB   load %s\n' \
      "$sense" "$n" "$one" "$n" "$control" "$(echo "$one / $control" | bc -l)" \
      "$(echo "($runs / $cpu) / ($n * $runs / $ctl_cpu)" | bc -l)" "$(echo "$peak / 1024" | bc -l)" "$(load)"
    rm -f "$scratch"/ctl_* "$scratch"/one_*
  done
  done
  printf '%-4s 40 years (467,520 runs) at %.1f runs/s: %.1f min\n' "$sense" "$best" "$(echo "467520 / $best / 60" | bc -l)"
  [ -z "${BASE:-}" ] || for _ in $(seq 1 "$repeat"); do
    clim "$BASE" "$sense" 1 "$scratch/base_$sense.nc" >"$scratch/base.t" &
    clim "$exe" "$sense" 1 "$scratch/new_$sense.nc" >"$scratch/new.t" &
    wait
    read -r bs _ _ <"$scratch/base.t"
    read -r ns _ _ <"$scratch/new.t"
    printf '%-4s 1 job side by side: base %.1f runs/s, this %.1f runs/s: %.2fx   load %s\n' "$sense" \
      "$(rate "$runs" "$bs")" "$(rate "$runs" "$ns")" "$(echo "$bs / $ns" | bc -l)" "$(load)"
    rm -f "$scratch"/base_* "$scratch"/new_*
  done
done
