#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wall time of the headless decoder's capped load: three captures of 1000
# telemetry frames to a CSV file, run RUNS times (default 30); prints the
# minimum and the median.
#   bench/capped_load_bench.sh [RUNS] [DECODER]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
decoder=${2:-build/bin/ardune-decode}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build build --target ardune-decode decode_bench >/dev/null
build/bench/decode_bench --benchmark_filter=BM_ReadAndFindFend --benchmark_min_time=0.01 >/dev/null 2>&1 || true
capture=${TMPDIR:-/tmp}/ardune-bench-1000.kss # written by decode_bench
for i in 1 2 3; do cp "$capture" "$work/pass$i.kss"; done
# EPOCHREALTIME (microseconds, no process of its own) keeps the timer's cost
# out of the figure.
for _ in $(seq "$runs"); do
  start=${EPOCHREALTIME/[.,]/}
  "$decoder" --csv "$work/out.csv" "$work"/pass*.kss
  end=${EPOCHREALTIME/[.,]/}
  echo $((end - start))
done | sort -n | awk '{ t[NR] = $1 } END {
  printf "capped load of 3 x 1000 frames: min %.2f ms, median %.2f ms over %d runs\n", t[1]/1000, t[int((NR+1)/2)]/1000, NR }'
