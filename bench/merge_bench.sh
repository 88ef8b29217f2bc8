#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Frames heard by several stations: ardune-decode --all on a SatNOGS export
# of FRAMES frames, newest first, 3 copies each, against the same frames
# once each as a KISS capture (throughput, same CSV); then the peak memory
# of --all on an export of at least 300 MB against the bounds of 64 bytes a
# line for the time order and 16 bytes a distinct frame for the merging
# index, over a small export's peak; and an export of a million copies of
# one frame.      bench/merge_bench.sh [FRAMES]   (default 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-100000}
cmake --build build --target ardune-decode make_copies_export >/dev/null
source bench/timed_decode.sh

make_set() { # folder frames copies
  mkdir -p "$1"
  build/bench/make_copies_export "$1" "$2" "$3" >/dev/null
}

# Throughput: best of three each.
make_set "$work/t" "$frames" 3
best_s=""; best_k=""
for i in 1 2 3; do
  read -r s _ < <(run "$work/t/43880-copies-all.csv" "$work/satnogs.csv")
  read -r k _ < <(run "$work/t/43880-once.kss" "$work/kiss.csv")
  best_s=$(awk -v a="$best_s" -v b="$s" 'BEGIN { print (a == "" || b < a) ? b : a }')
  best_k=$(awk -v a="$best_k" -v b="$k" 'BEGIN { print (a == "" || b < a) ? b : a }')
done
cmp -s "$work/satnogs.csv" "$work/kiss.csv" && same=yes || same=NO
awk -v n="$frames" -v bs="$(stat -c %s "$work/t/43880-copies-all.csv")" -v s="$best_s" -v k="$best_k" \
    -v same="$same" 'BEGIN {
  printf "%d frames, 3 copies each: export %.1f MB in %.2f s (%.0f frames/s); once each as KISS %.2f s (%.0f frames/s)\n", n, bs/1e6, s, n/s, k, n/k
  printf "export at %.2f of the KISS speed in frames (at least 0.5 wanted); same CSV: %s\n", k/s, same }'
rm -rf "$work/t"

# Memory: a small export's peak is the base; the large one may add at most
# 64 bytes a line and 16 bytes a distinct frame.
make_set "$work/small" 1000 3
read -r _ base < <(run "$work/small/43880-copies-all.csv" /dev/null)
rm -rf "$work/small"
big=${BIG_FRAMES:-180000}
make_set "$work/m" "$big" 3
rm -f "$work/m/43880-once.kss"
bytes=$(stat -c %s "$work/m/43880-copies-all.csv")
read -r s peak < <(run "$work/m/43880-copies-all.csv" /dev/null)
awk -v b="$bytes" -v n="$big" -v s="$s" -v p="$peak" -v base="$base" 'BEGIN {
  lines = 3 * n; bound = (64 * lines + 16 * n) / 1024
  printf "export of %.0f MB (%d lines, %d distinct frames): %.1f s, peak %.1f MB, %.1f MB over a small export'"'"'s %.1f MB; bound %.1f MB: %s\n",
         b/1e6, lines, n, s, p/1024, (p-base)/1024, base/1024, bound/1024, (p - base <= bound) ? "within" : "OVER" }'
rm -rf "$work/m"

# One frame, a million copies.
make_set "$work/one" 1 1000000
rm -f "$work/one/43880-once.kss"
read -r s peak < <(run "$work/one/43880-copies-all.csv" "$work/one.csv")
awk -v b="$(stat -c %s "$work/one/43880-copies-all.csv")" -v s="$s" -v p="$peak" -v base="$base" \
    -v records="$(($(wc -l < "$work/one.csv") - 1))" 'BEGIN {
  printf "one frame, 1000000 copies (%.0f MB): %d record(s), %.1f s, peak %.1f MB (%.1f MB over the small export; bound %.1f MB)\n",
         b/1e6, records, s, p/1024, (p-base)/1024, 64 * 1e6 / 1048576 }'
