#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The headless decoder on a SatNOGS DB export against the same frames as a
# KISS capture: wall time, throughput and peak memory of --all --csv, at
# FRAMES and at a tenth of it (memory must stay flat), and whether both give
# the same CSV.   bench/satnogs_bench.sh [FRAMES]   (default 100000, ~55 MB)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-100000}
cmake --build build --target ardune-decode make_satnogs_export >/dev/null
source bench/timed_decode.sh

for n in $((frames / 10)) "$frames"; do
  mkdir -p "$work/$n"
  build/bench/make_satnogs_export "$work/$n" "$n" >/dev/null
  export_file=$work/$n/43880-bench-20260301T000000Z-all.csv
  kiss_file=$work/$n/43880-bench.kss
  # Best of three, so that other work on the machine weighs less.
  best_s=""; best_k=""; peak_s=0; peak_k=0
  for i in 1 2 3; do
    read -r s ps < <(run "$export_file" "$work/satnogs.csv")
    read -r k pk < <(run "$kiss_file" "$work/kiss.csv")
    best_s=$(awk -v a="$best_s" -v b="$s" 'BEGIN { print (a == "" || b < a) ? b : a }')
    best_k=$(awk -v a="$best_k" -v b="$k" 'BEGIN { print (a == "" || b < a) ? b : a }')
    peak_s=$((ps > peak_s ? ps : peak_s)); peak_k=$((pk > peak_k ? pk : peak_k))
  done
  cmp -s "$work/satnogs.csv" "$work/kiss.csv" && same=yes || same=NO
  awk -v n="$n" -v bs="$(stat -c %s "$export_file")" -v bk="$(stat -c %s "$kiss_file")" \
      -v s="$best_s" -v k="$best_k" -v ps="$peak_s" -v pk="$peak_k" -v same="$same" 'BEGIN {
    printf "%d frames: SatNOGS export %.1f MB in %.2f s (%.0f frames/s, %.1f MB/s, peak %.1f MB)\n", n, bs/1e6, s, n/s, bs/1e6/s, ps/1024
    printf "%d frames: KISS capture   %.1f MB in %.2f s (%.0f frames/s, %.1f MB/s, peak %.1f MB)\n", n, bk/1e6, k, n/k, bk/1e6/k, pk/1024
    printf "%d frames: SatNOGS at %.2f of the KISS speed in frames; same CSV: %s\n", n, k/s, same }'
done

# A hostile export: one line of about 55 MB without a line end. Read to its
# end as one bad line, in the memory of a good file.
hostile=$work/hostile.csv
{ printf '2026-03-01 00:00:00|'; head -c 55000000 /dev/zero | tr '\0' 'A'; } > "$hostile"
read -r s ps < <(run "$hostile" "$work/hostile-out.csv")
awk -v b="$(stat -c %s "$hostile")" -v s="$s" -v ps="$ps" 'BEGIN {
  printf "one %.1f MB line without end: %.2f s, peak %.1f MB\n", b/1e6, s, ps/1024 }'
