#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the derived channels cost ardune-decode: on the generated captures of
# bench/archive_bench.sh (MB megabytes, 200 by default), RUNS rounds (7) of
# `--all --format jsonl` without and with `--derived FILE` (the five channels
# of the team's example, a pN among them, unless a FILE is given), the two
# taken in turn within each round, the load average written before and after.
# Prints the medians and their ratio. BASE=OTHER-DECODER adds a third run to
# each round: that build without --derived (the build before the derived
# channels: is the run without them as fast as it was?).
#   [BASE=DECODER] bench/derived_decode_bench.sh [DECODER [DERIVED-FILE]]   (MB=200 RUNS=7)
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${MB:-200}
runs=${RUNS:-7}
decoder=${1:-build/bin/ardune-decode}
cmake --build build --target make_archive >/dev/null
archive=${TMPDIR:-/tmp}/ardune-archive-$megabytes
[ -d "$archive" ] || { mkdir -p "$archive" && build/bench/make_archive "$archive" "$megabytes" >/dev/null; }
work=$(mktemp -d -p "${TMPDIR:-/tmp}")
trap 'rm -rf "$work"' EXIT
derived=${2:-$work/team.conf}
[ -n "${2:-}" ] || cat >"$derived" <<'CONF'
d1 "Solar Power Total" mW c31 + c35 + c39 + c43
d2 "Magn Field" nT sqrt(c97^2 + c98^2 + c99^2)
d3 "Battery 1 Power" W c45 * c46
d4 "CPU Busy" % 100 * (1 - (c58 - p58) / (c55 + c56 + c57 + c58 - p55 - p56 - p57 - p58))
const CAPACITY_MAH 1800
d5 "Battery 1 Charge" % 100 * c48 / CAPACITY_MAH
CONF
now() { echo "${EPOCHREALTIME/[.,]/}"; } # microseconds
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
timed() { # prints the microseconds of a command
  local start
  start=$(now)
  "$@"
  echo $(($(now) - start))
}
base=${BASE:-}
# Each run's output is removed after it, so that no run waits for the
# writing back of another's.
decode() { "$decoder" --all --format jsonl --out "$work/out.jsonl" "$@" "$archive"/*.kss && rm -f "$work/out.jsonl"; }
decode_base() { "$base" --all --format jsonl --out "$work/out.jsonl" "$archive"/*.kss && rm -f "$work/out.jsonl"; }

echo "captures: $(ls "$archive" | wc -l) files, $(($(cat "$archive"/*.kss | wc -c) / 1000000)) MB; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$runs"); do
  if ((round % 2)); then # which goes first alternates too
    timed decode >>"$work/plain.t"
    timed decode --derived "$derived" >>"$work/derived.t"
  else
    timed decode --derived "$derived" >>"$work/derived.t"
    timed decode >>"$work/plain.t"
  fi
  [ -z "$base" ] || timed decode_base >>"$work/base.t"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
plain=$(median <"$work/plain.t")
with=$(median <"$work/derived.t")
awk -v p="$plain" -v d="$with" 'BEGIN {
  printf "jsonl without: %.3f s  with --derived: %.3f s  ratio %.3f\n", p / 1e6, d / 1e6, d / p }'
# The ratio within each round, whose runs saw about the same load: steadier
# than the ratio of medians when the load comes and goes.
echo "median of the rounds' ratios, with / without: $(paste "$work/derived.t" "$work/plain.t" | awk '{ print $1 / $2 }' | median)"
echo "each run (s), without: $(awk '{ printf "%.2f ", $1 / 1e6 }' "$work/plain.t")"
echo "each run (s), with:    $(awk '{ printf "%.2f ", $1 / 1e6 }' "$work/derived.t")"
if [ -n "$base" ]; then
  awk -v p="$plain" -v b="$(median <"$work/base.t")" 'BEGIN {
    printf "BASE without: %.3f s  this build without / BASE: %.3f\n", b / 1e6, p / b }'
  echo "median of the rounds' ratios, without / BASE without: $(paste "$work/plain.t" "$work/base.t" | awk '{ print $1 / $2 }' | median)"
  echo "each run (s), BASE:   $(awk '{ printf "%.2f ", $1 / 1e6 }' "$work/base.t")"
fi
