#!/usr/bin/env bash
# Builds both programs and runs them on the shipped example contour (day 6 of
# a breaking wave at 320 K); then, from the shipped field (potential
# vorticity with breaking waves: four time steps, two levels, both
# hemispheres), extracts the 2-PVU contours and makes the streamer
# climatology. Outputs land in build/example-run/. TONGUESCAN_BUILD_DIR
# names another build, configured already (the tests run the example on
# theirs, which a configure run here must not touch); the outputs then land
# in its example-run/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TONGUESCAN_BUILD_DIR:-$top/build}
[ -n "${TONGUESCAN_BUILD_DIR:-}" ] || cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" -j2 --target tonguescan_in tonguescan_out tonguescan >/dev/null
# The maps need the Python package; without Python or pybind11 they are left out.
maps=0
if grep -q '^TONGUESCAN_PYTHON:INTERNAL=ON' "$build/CMakeCache.txt"; then
  cmake --build "$build" -j2 --target tonguescan_python >/dev/null
  maps=1
else
  echo "Python 3 or pybind11 not found: no maps (scripts/install-deps installs them)" >&2
fi
run="$build/example-run"
rm -rf "$run"
mkdir -p "$run"
cp -r "$top/examples/k5_day6_in" "$top/examples/k5_day6_out" "$run/"
(cd "$run/k5_day6_in" && "$build/driver/tonguescan_in")
(cd "$run/k5_day6_out" && "$build/driver/tonguescan_out")
if [ "$maps" = 1 ]; then
  export PYTHONPATH="$build/python${PYTHONPATH:+:$PYTHONPATH}"
  /usr/bin/python3 -m tonguescan plot "$run/k5_day6_in/streamer_nh320.nc" \
    --contour "$run/k5_day6_in/contours.txt" -o "$run/k5_day6_in/map.png" >/dev/null
  /usr/bin/python3 -m tonguescan plot "$run/k5_day6_out/cells_nh320.txt" \
    --contour "$run/k5_day6_out/contours.txt" -o "$run/k5_day6_out/map.png" >/dev/null
fi

field="$top/examples/field/pv_waves.nc"
# One contour file per time step, as the programs read one contour a file.
"$build/cli/tonguescan" contour --field "$field" --var pv --threshold 2 --layout B \
  --output "$run/pv_contours_{time}.txt"
"$build/cli/tonguescan" climatology --field "$field" --var pv --threshold 2 --sense in --jobs 2 \
  --output "$run/pv_streamers.nc"
if [ "$maps" = 1 ]; then
  /usr/bin/python3 -m tonguescan plot "$run/pv_streamers.nc" --time 0 --level 320 --hem nh \
    -o "$run/pv_streamers.png" >/dev/null
fi
echo
echo "tonguescan_in wrote   $run/k5_day6_in/streamer_nh320.nc (and streamer_nh320.nc_cst)"
echo "tonguescan_out wrote  $run/k5_day6_out/cells_nh320.txt ($(wc -l <"$run/k5_day6_out/cells_nh320.txt") cells)"
echo "tonguescan contour wrote      $run/pv_contours_*.txt ($(ls "$run"/pv_contours_*.txt | wc -l) time steps, $(cat "$run"/pv_contours_*.txt | wc -l) contour points)"
echo "tonguescan climatology wrote  $run/pv_streamers.nc (streamer_nh, streamer_sh: time x level x lat x lon)"
if [ "$maps" = 1 ]; then
  echo "maps                  $run/k5_day6_in/map.png, $run/k5_day6_out/map.png, $run/pv_streamers.png"
fi
