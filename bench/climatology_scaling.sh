#!/usr/bin/env bash
# Runs per second of `tonguescan climatology` with 1 and 8 jobs on a 1-degree
# field of STEPS time steps (default 1000) x 3 levels x 2 hemispheres, and,
# as the control for a machine shared with other work, 8 single-job
# processes at once: what 8 cores give this process right now.
#
#   bench/climatology_scaling.sh [STEPS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
steps=${1:-1000}
build="$top/build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target tonguescan >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 "$top/bench/make_field.py" "$scratch/pv.nc" "$steps" 1.0 320 330 340
runs=$((steps * 6))
clim() { "$build/cli/tonguescan" climatology --field "$scratch/pv.nc" --var pv --threshold 2 --sense in --quiet "$@" 2>/dev/null; }
seconds() { local s e; s=$(date +%s.%N); "$@"; e=$(date +%s.%N); echo "$e - $s" | bc -l; }
one=$(seconds clim --jobs 1 --output "$scratch/o1.nc")
eight=$(seconds clim --jobs 8 --output "$scratch/o8.nc")
control() { for k in 1 2 3 4 5 6 7 8; do clim --jobs 1 --output "$scratch/c$k.nc" & done; wait; }
ctl=$(seconds control)
printf '%-40s %8.1f runs/s\n' "1 job" "$(echo "$runs / $one" | bc -l)" "8 jobs" "$(echo "$runs / $eight" | bc -l)" \
  "8 processes of 1 job (control)" "$(echo "8 * $runs / $ctl" | bc -l)"
printf '8 jobs / 1 job: %.2fx; the control gives %.2fx (load average: %s)\n' "$(echo "$one / $eight" | bc -l)" \
  "$(echo "8 * $one / $ctl" | bc -l)" "$(cut -d' ' -f1 /proc/loadavg)"
