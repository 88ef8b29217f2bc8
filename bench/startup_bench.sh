#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up of ardune-decode, builds side by side: the capped load of
# capped_load_bench.sh (three captures of 1000 telemetry frames to a CSV
# file) and one 60-record file (samples/pass1.kss), each under
# `perf stat -r RUNS`, the builds in turn within each of ROUNDS rounds;
# prints the median over the rounds of perf's mean task-clock and elapsed
# time, and the libraries each build loads.
#   bench/startup_bench.sh [ROUNDS] [RUNS] DECODER...   (defaults 5 and 50)
# Give one build twice to see the noise (A/A).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=5
runs=50
[[ ${1:-} =~ ^[0-9]+$ ]] && { rounds=$1; shift; }
[[ ${1:-} =~ ^[0-9]+$ ]] && { runs=$1; shift; }
(($# > 0)) || { echo "usage: $0 [ROUNDS] [RUNS] DECODER..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
capture=${TMPDIR:-/tmp}/ardune-bench-1000.kss # written by decode_bench
if [ ! -f "$capture" ]; then
  cmake --build build --target decode_bench >/dev/null
  build/bench/decode_bench --benchmark_filter=BM_ReadAndFindFend --benchmark_min_time=0.01 >/dev/null 2>&1 || true
fi
for i in 1 2 3; do cp "$capture" "$work/pass$i.kss"; done
cp samples/pass1.kss "$work/sixty.kss"

# perf's mean task-clock and elapsed time in ms: "TASK ELAPSED".
measure() {
  perf stat -r "$runs" -e task-clock "$@" 2>&1 >/dev/null | awk '
    /task-clock/ { task = $1 }
    /seconds time elapsed/ { elapsed = $1 * 1000 }
    END { printf "%.3f %.3f\n", task, elapsed }'
}

echo "load at start: $(uptime)"
for _ in $(seq "$rounds"); do
  n=0
  for decoder in "$@"; do
    n=$((n + 1))
    measure "$decoder" --csv "$work/out$n.csv" "$work"/pass1.kss "$work"/pass2.kss "$work"/pass3.kss >>"$work/capped$n"
    measure "$decoder" --csv "$work/sixty$n.csv" "$work/sixty.kss" >>"$work/sixty$n"
  done
done
echo "load at end: $(uptime)"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%-44s %-22s %-22s %s\n' "build" "capped: task / elapsed" "60 records: task / elapsed" "libraries"
n=0
for decoder in "$@"; do
  n=$((n + 1))
  cmp -s "$work/out1.csv" "$work/out$n.csv" || echo "note: $decoder wrote another CSV than $1" >&2
  libraries=$(LD_DEBUG=libs "$decoder" --csv "$work/libs.csv" "$work/sixty.kss" 2>&1 | grep -c 'calling init:' || true)
  printf '%-44s %-22s %-22s %s\n' "$decoder" \
    "$(cut -d' ' -f1 "$work/capped$n" | median) / $(cut -d' ' -f2 "$work/capped$n" | median) ms" \
    "$(cut -d' ' -f1 "$work/sixty$n" | median) / $(cut -d' ' -f2 "$work/sixty$n" | median) ms" \
    "$libraries"
done
