#!/usr/bin/env bash
# Builds both programs and runs them on the shipped example contour (day 6 of
# a breaking wave at 320 K). Outputs land in build/example-run/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j2 --target tonguescan_in tonguescan_out >/dev/null
run="$top/build/example-run"
rm -rf "$run"
mkdir -p "$run"
cp -r "$top/examples/k5_day6_in" "$top/examples/k5_day6_out" "$run/"
(cd "$run/k5_day6_in" && "$top/build/driver/tonguescan_in")
(cd "$run/k5_day6_out" && "$top/build/driver/tonguescan_out")
echo
echo "tonguescan_in wrote   $run/k5_day6_in/streamer_nh320.nc (and streamer_nh320.nc_cst)"
echo "tonguescan_out wrote  $run/k5_day6_out/cells_nh320.txt ($(wc -l <"$run/k5_day6_out/cells_nh320.txt") cells)"
