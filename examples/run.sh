#!/usr/bin/env bash
# Builds both programs and runs them on the shipped example contour (day 6 of
# a breaking wave at 320 K); then, from the shipped field (potential
# vorticity with breaking waves: four time steps, two levels, both
# hemispheres), extracts the 2-PVU contours and makes the streamer
# climatology. Outputs land in build/example-run/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j2 --target tonguescan_in tonguescan_out tonguescan >/dev/null
run="$top/build/example-run"
rm -rf "$run"
mkdir -p "$run"
cp -r "$top/examples/k5_day6_in" "$top/examples/k5_day6_out" "$run/"
(cd "$run/k5_day6_in" && "$top/build/driver/tonguescan_in")
(cd "$run/k5_day6_out" && "$top/build/driver/tonguescan_out")

field="$top/examples/field/pv_waves.nc"
"$top/build/cli/tonguescan" contour --field "$field" --var pv --threshold 2 --layout B --output "$run/pv_contours.txt"
"$top/build/cli/tonguescan" climatology --field "$field" --var pv --threshold 2 --sense in --jobs 2 \
  --output "$run/pv_streamers.nc"
echo
echo "tonguescan_in wrote   $run/k5_day6_in/streamer_nh320.nc (and streamer_nh320.nc_cst)"
echo "tonguescan_out wrote  $run/k5_day6_out/cells_nh320.txt ($(wc -l <"$run/k5_day6_out/cells_nh320.txt") cells)"
echo "tonguescan contour wrote      $run/pv_contours.txt ($(wc -l <"$run/pv_contours.txt") contour points)"
echo "tonguescan climatology wrote  $run/pv_streamers.nc (streamer_nh, streamer_sh: time x level x lat x lon)"
