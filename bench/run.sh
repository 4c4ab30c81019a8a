#!/usr/bin/env bash
# Prints the benchmark table: for each benchmark contour and program, the
# plain and fast detection times measured in the same run, their ratio, the
# time with the exact point test (--point-test exact) beside them, the
# phases of the fast path, the programs' peak memory, how time grows from
# 15000 to 33000 points, and each cliff case against the same contour
# without its defect. A filter that names one path ('/exact') runs only it;
# the exact rows are checked against the plain ones, or the fast ones where
# the plain ones were not run.
#
#   bench/run.sh [regex]      (regex selects cases, default: all of them)
#
# Cases: the shared bench_* and coast_* contours, and generated ones (gen_*,
# written by the benchmark program when the filter names them): wiggly
# contours and long filaments, the coastline resampled to 15000 and 33000
# points, and the smooth contours mirrored south (gen_k5_*_sh_*), reversed
# (_rev_) or both (_shrev_), so that every family has a growth exponent. The ratio is taken on the whole
# work of a run: reading, detection and writing, as a user runs a program.
#
# TONGUESCAN_DATA: directory of the cases (default: ../shared/data).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
data=${TONGUESCAN_DATA:-$top/../shared/data}
filter=${1:-.}
build="$top/build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target tonguescan_bench tonguescan_in tonguescan_out >/dev/null
[ -d "$data" ] || { echo "no contour data in $data (set TONGUESCAN_DATA)"; exit 1; }

csv=$(mktemp)
mem=$(mktemp)
scratch=$(mktemp -d)
trap 'rm -rf "$csv" "$mem" "$scratch"' EXIT
# BENCH_KEEP_CSV=file keeps the raw table of the benchmark program.
[ -n "${BENCH_KEEP_CSV:-}" ] && trap 'cp "$csv" "$BENCH_KEEP_CSV"; rm -rf "$csv" "$mem" "$scratch"' EXIT

# The detection prints its messages on stdout: the table goes to a file.
"$build/bench/tonguescan_bench" --data "$data" --benchmark_filter="$filter" --benchmark_out="$csv" \
  --benchmark_out_format=csv >/dev/null 2>&1

# Peak resident memory of each program on each case (fast path, as shipped).
for dir in "$data"/bench_* "$data"/coast_*; do
  name=$(basename "$dir")
  [[ $name =~ $filter ]] || continue
  program=tonguescan_out
  [[ $name == *_in ]] && program=tonguescan_in
  rm -rf "$scratch/run" && cp -r "$dir" "$scratch/run" && chmod -R u+w "$scratch/run"
  kb=$(cd "$scratch/run" && /usr/bin/time -f %M "$build/driver/$program" 2>&1 >/dev/null | tail -n 1)
  echo "$program/$name $kb" >>"$mem"
done

awk -F, -v memfile="$mem" '
BEGIN {
  while ((getline line < memfile) > 0) { split(line, f, " "); peak[f[1]] = f[2] }
}
# The file starts with a description of the machine, then the table.
!started {
  if ($1 != "name") next
  started = 1
  for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }
  next
}
{
  name = $1; gsub(/"/, "", name)
  split(name, part, "/")
  key = part[1] "/" part[2]
  if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  points[key] = $col["points"]
  io = $col["input_s"] + $col["output_s"]
  if (part[3] == "plain") plain[key] = $col["real_time"] + io
  else if (part[3] == "exact") { exact[key] = $col["real_time"] + io; same_exact[key] = $col["same_as_plain"] }
  else {
    fast[key] = $col["real_time"] + io; search[key] = $col["search_s"]; refine[key] = $col["refine_s"]
    grid[key] = $col["grid_s"]; input[key] = $col["input_s"]; output[key] = $col["output_s"]
    same[key] = $col["same_as_plain"]
  }
}
function seconds(t, has) { return has ? sprintf("%9.3f", t) : sprintf("%9s", "-") }
function verdict(s) { return s == 1 ? "yes" : (s == 0 ? "NO" : "-") }
function exponent(a, b) { return (a > 0 && b > 0) ? sprintf("%4.2f", log(a / b) / log(33 / 15)) : "   -" }
END {
  printf "%-14s %-18s %6s %9s %9s %9s %6s | %8s %8s %8s %8s %8s | %7s %5s %5s\n", \
    "program", "case", "points", "plain_s", "fast_s", "exact_s", "ratio", "search", "refine", "grid", "input", \
    "output", "peak_MB", "same", "exact"
  for (k = 1; k <= n; k++) {
    key = order[k]; split(key, p, "/")
    c = p[2]; sub(/^bench_/, "", c)
    ratio = (key in plain) && (key in fast) ? sprintf("%6.1f", plain[key] / fast[key]) : sprintf("%6s", "-")
    printf "%-14s %-18s %6d %s %s %s %s | %8.3f %8.3f %8.3f %8.3f %8.3f | %7.1f %5s %5s\n", \
      p[1], c, points[key], seconds(plain[key], key in plain), seconds(fast[key], key in fast), \
      seconds(exact[key], key in exact), ratio, search[key], refine[key], grid[key], input[key], output[key], \
      peak["" key] / 1024, verdict(key in same ? same[key] : -1), verdict(key in same_exact ? same_exact[key] : -1)
  }
  print ""
  print "growth exponent t ~ n^e between 15000 and 33000 points:"
  for (k = 1; k <= n; k++) {
    key = order[k]
    if (key !~ /_33k_/) continue
    small = key; sub(/_33k_/, "_15k_", small)
    if (!(small in seen)) continue
    printf "  %-36s plain e = %s   fast e = %s   exact e = %s\n", key, exponent(plain[key], plain[small]), \
      exponent(fast[key], fast[small]), exponent(exact[key], exact[small])
  }
  # Each cliff against the same contour without its defect.
  header = 0
  for (k = 1; k <= n; k++) {
    key = order[k]
    if (key !~ /\/cliff_/) continue
    base = key; sub(/\/cliff_(gap|odd)_/, "/bench_", base)
    if (!header) { print ""; print "cliffs against the same contour without the defect (exact point test):"; header = 1 }
    ratio = "-"
    if ((key in exact) && (base in exact) && exact[base] > 0) ratio = sprintf("%.2f", exact[key] / exact[base])
    printf "  %-36s exact %s s, without the defect %s s, ratio %s\n", key, seconds(exact[key], key in exact), \
      seconds(exact[base], base in exact), ratio
  }
}' "$csv"
