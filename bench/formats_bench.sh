#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Throughput of the headless decoder's output formats on the archive of
# bench/archive_bench.sh, all in one run: --all --format csv, jsonl and
# influx, one process, written to /dev/null, into a pipe (as into curl or jq)
# and to a file; then decoded in parallel (xargs -P, one process per core,
# each with its own share of the files). Reports MB/s of capture, the peak
# memory of one process and the load average before and after: the lines of
# JSON and of the line protocol are 2.4 to 2.7 times as long as the CSV's.
#   bench/formats_bench.sh [MEGABYTES] [ROUNDS]   (default 200 MB, 2 rounds: best of)
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-200}
rounds=${2:-2}
archive=${TMPDIR:-/tmp}/ardune-archive-$megabytes
cmake --build build --target ardune-decode make_archive >/dev/null
if [ ! -d "$archive" ]; then
  mkdir -p "$archive"
  build/bench/make_archive "$archive" "$megabytes"
fi
decode=$PWD/build/bin/ardune-decode
bytes=$(cat "$archive"/*.kss | wc -c)
files=$(find "$archive" -name '*.kss' | wc -l)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "archive: $files files, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB; $(nproc) cores"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

now() { date +%s.%N; }
# best SECONDS of ROUNDS runs of a command
best() {
  local best=
  for _ in $(seq "$rounds"); do
    local start end
    start=$(now)
    "$@"
    end=$(now)
    best=$(awk -v b="$best" -v s="$start" -v e="$end" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
  done
  echo "$best"
}
report() { # LABEL SECONDS [EXTRA]
  awk -v l="$1" -v s="$2" -v b="$bytes" -v x="${3:-}" 'BEGIN { printf "%-34s %6.2f s  %6.1f MB/s  %s\n", l, s, b / 1e6 / s, x }'
}

to_null() { "$decode" --all --format "$1" "$archive"/*.kss >/dev/null; }
to_pipe() { "$decode" --all --format "$1" "$archive"/*.kss | cat >/dev/null; }
to_file() { "$decode" --all --format "$1" --out "$work/out.$1" "$archive"/*.kss; }
parallel_null() {
  find "$archive" -name '*.kss' -print0 | sort -z |
    xargs -0 -P "$(nproc)" -n $(((files + 19) / 20)) sh -c 'exec "$0" --all --format '"$1"' "$@" >/dev/null' "$decode"
}
parallel_file() {
  find "$archive" -name '*.kss' -print0 | sort -z |
    xargs -0 -P "$(nproc)" -n $(((files + 19) / 20)) sh -c 'exec "$0" --all --format '"$1"' --out "$(mktemp -p '"$work"')" "$@"' "$decode"
}

for format in csv jsonl influx; do
  peak=$(/usr/bin/time -f %M "$decode" --all --format "$format" "$archive"/*.kss 2>&1 >/dev/null | tail -n 1)
  report "$format, one process, to /dev/null" "$(best to_null "$format")" "peak memory $((peak / 1024)) MB"
done
for format in csv jsonl influx; do
  report "$format, one process, into a pipe" "$(best to_pipe "$format")"
done
for format in csv jsonl influx; do
  report "$format, one process, to a file" "$(best to_file "$format")" \
    "output $(($(stat -c %s "$work/out.$format") / 1000000)) MB"
  rm -f "$work/out.$format"
done
for format in csv jsonl influx; do
  report "$format, xargs -P $(nproc), to /dev/null" "$(best parallel_null "$format")"
done
for format in csv jsonl influx; do
  report "$format, xargs -P $(nproc), to files" "$(best parallel_file "$format")"
  rm -f "$work"/tmp.*
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
