#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end throughput and peak memory of the headless decoder on a
# generated archive:  bench/archive_bench.sh [MEGABYTES]  (default 200)
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-200}
archive=${TMPDIR:-/tmp}/ardune-archive-$megabytes
cmake --build build --target ardune-decode make_archive >/dev/null
if [ ! -d "$archive" ]; then
  mkdir -p "$archive"
  build/bench/make_archive "$archive" "$megabytes"
fi
bytes=$(cat "$archive"/*.kss | wc -c)
out=${TMPDIR:-/tmp}/ardune-archive.csv
log=$(mktemp)
/usr/bin/time -v build/bin/ardune-decode --all --csv "$out" "$archive"/*.kss 2>"$log"
seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$log")
peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
records=$(($(wc -l < "$out") - 1))
awk -v b="$bytes" -v s="$seconds" -v p="$peak" -v r="$records" 'BEGIN {
  printf "archive %.1f MB, %d records, %.2f s: %.1f MB/s of capture, peak memory %.1f MB\n", b/1e6, r, s, b/1e6/s, p/1024 }'
rm -f "$log" "$out"
