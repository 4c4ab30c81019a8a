#!/usr/bin/env bash
# The README's first command after its install step: examples/run.sh on this
# build ends with status 0 and leaves every output it names, and writes
# nothing into the source tree. Usage: example_run.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
fail() {
  echo "FAIL: $*"
  exit 1
}
listing() { (cd "$src" && find . -path ./.git -prune -o -path './build*' -prune -o -print | sort); }
before=$(listing)
TONGUESCAN_BUILD_DIR="$build" "$src/examples/run.sh" >"$build/example_run.log" 2>&1 ||
  fail "examples/run.sh ended with status $?: $(tail -3 "$build/example_run.log")"
[ "$(listing)" = "$before" ] || fail "examples/run.sh changed the source tree: $(diff <(echo "$before") <(listing))"
run="$build/example-run"
for f in k5_day6_in/streamer_nh320.nc k5_day6_in/streamer_nh320.nc_cst k5_day6_out/cells_nh320.txt pv_streamers.nc; do
  [ -s "$run/$f" ] || fail "no $run/$f"
done
# The cell list of the example's tongues outside the contour: 150 cells.
[ "$(wc -l <"$run/k5_day6_out/cells_nh320.txt")" -eq 150 ] || fail "cells_nh320.txt has not 150 lines"
# One contour file per time step of the field (four steps).
steps=$(ls "$run"/pv_contours_*.txt | wc -l)
[ "$steps" -eq 4 ] || fail "$steps contour files, not one for each of the 4 steps"
# Read whole before the match: grep -q stops early, and ncdump's broken pipe
# would fail the pipeline.
header=$(ncdump -h "$run/pv_streamers.nc")
grep -q 'short streamer_nh(time, level, lat, lon)' <<<"$header" ||
  fail "pv_streamers.nc holds no streamer_nh(time, level, lat, lon)"
if grep -q '^TONGUESCAN_PYTHON:INTERNAL=ON' "$build/CMakeCache.txt"; then
  for f in k5_day6_in/map.png k5_day6_out/map.png pv_streamers.png; do
    [ -s "$run/$f" ] || fail "no map $run/$f"
  done
fi
grep -q "tonguescan climatology wrote" "$build/example_run.log" || fail "no closing summary"
echo "examples/run.sh: ok"
