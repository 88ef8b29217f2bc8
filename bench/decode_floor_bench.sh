#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ardune-decode --all beside the I/O floor, for one or more builds side by
# side (each the path of an ardune-decode): on the generated captures of
# bench/archive_bench.sh (MB megabytes, 200 by default), RUNS rounds (5) of
# `--all --decimal-separator . --csv` on two cores and on one (taskset -c 0),
# the builds taken in turn within each round, and the floor in every round:
# `cat INPUTS > /dev/null` then `cat OUT.csv > FILE`, FILE beside the
# output. Every timed run writes a new file beside no other output, as the
# floor does: the outputs of the runs before are removed first, untimed (a
# run that replaces a file also pays for the old file's pages and, on ext4,
# for starting the new file's write-back at the rename; gigabytes of other
# outputs left in the page cache start the kernel's write-back during a
# run; the floor meets neither). Prints medians: wall time, MB/s of captures, the floor's share of
# the wall time, the processor time of the two-core run (user and system:
# what follows the code when other programs share the cores), peak memory
# (/usr/bin/time), a 60-record file
# (samples/pass1.kss, median of 21), JSON Lines and influx against the CSV,
# and the peak memory of --all at about 600,000 and 1,200,000 records.
#   bench/decode_floor_bench.sh DECODER...      (MB=200 RUNS=5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${MB:-200}
runs=${RUNS:-5}
decoders=("$@")
[ ${#decoders[@]} -gt 0 ] || decoders=(build/bin/ardune-decode)
cmake --build build --target make_archive >/dev/null
captures() { # MEGABYTES: the folder of that many megabytes of captures
  local folder=${TMPDIR:-/tmp}/ardune-archive-$1
  [ -d "$folder" ] || { mkdir -p "$folder" && build/bench/make_archive "$folder" "$1" >/dev/null; }
  echo "$folder"
}
archive=$(captures "$megabytes")
bytes=$(cat "$archive"/*.kss | wc -c)
work=$(mktemp -d -p "${TMPDIR:-/tmp}")
trap 'rm -rf "$work"' EXIT
now() { echo "${EPOCHREALTIME/[.,]/}"; } # microseconds, no process of its own
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
decode() { # DECODER FORMAT [taskset prefix...]
  local decoder=$1 format=$2
  shift 2
  "$@" "$decoder" --all --decimal-separator . --format "$format" --out "$work/out.$format" "$archive"/*.kss
}
timed() { # prints the microseconds of a command
  local start
  start=$(now)
  "$@"
  echo $(($(now) - start))
}

echo "captures: $(ls "$archive" | wc -l) files, $((bytes / 1000000)) MB; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
decode "${decoders[0]}" csv
cp "$work/out.csv" "$work/reference.csv"
for d in "${decoders[@]}"; do
  decode "$d" csv && cmp -s "$work/out.csv" "$work/reference.csv" || echo "$d: another CSV than ${decoders[0]}"
done
for _ in $(seq "$runs"); do
  timed sh -c 'cat "$1"/*.kss >/dev/null && cat "$2" >"$3"' sh "$archive" "$work/reference.csv" "$work/floor.csv" \
    >>"$work/floor.t"
  rm -f "$work/floor.csv"
  for i in "${!decoders[@]}"; do
    rm -f "$work"/out.*
    timed decode "${decoders[$i]}" csv /usr/bin/time -f '%U %S' -a -o "$work/$i.cpu" >>"$work/$i.csv2.t"
    rm -f "$work"/out.*
    timed decode "${decoders[$i]}" csv taskset -c 0 >>"$work/$i.csv1.t"
    for format in jsonl influx; do
      rm -f "$work"/out.*
      timed decode "${decoders[$i]}" "$format" >>"$work/$i.$format.t"
    done
    rm -f "$work"/out.*
  done
done
floor=$(median <"$work/floor.t")
echo "I/O floor (median): $(awk -v f="$floor" 'BEGIN { printf "%.3f s", f / 1e6 }'); load after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %9s %8s %9s %8s %6s %7s %8s %8s %8s\n' decoder "2 cores" "MB/s" "1 core" "MB/s" floor "CPU s" "peak MB" "60 rec" "jsonl,influx/csv"
for i in "${!decoders[@]}"; do
  d=${decoders[$i]}
  two=$(median <"$work/$i.csv2.t")
  one=$(median <"$work/$i.csv1.t")
  jsonl=$(median <"$work/$i.jsonl.t")
  influx=$(median <"$work/$i.influx.t")
  cpu=$(awk '{ print $1 + $2 }' "$work/$i.cpu" | median)
  peak=$(/usr/bin/time -f %M "$d" --all --decimal-separator . --csv "$work/out.csv" "$archive"/*.kss 2>&1 >/dev/null | tail -n 1)
  small=$(for _ in $(seq 21); do timed "$d" --all --csv "$work/small.csv" samples/pass1.kss; done | median)
  awk -v d="$d" -v two="$two" -v one="$one" -v b="$bytes" -v f="$floor" -v p="$peak" -v s="$small" -v j="$jsonl" -v x="$influx" -v c="$cpu" 'BEGIN {
    printf "%-34s %8.3fs %8.1f %8.3fs %8.1f %6.2f %6.2fs %8.1f %6.1fms %5.2f,%.2f\n", d, two / 1e6, b / two, one / 1e6, b / one, f / two, c, p / 1024, s / 1e3, j / two, x / two }'
done
for mb in 173 346; do
  folder=$(captures "$mb")
  for d in "${decoders[@]}"; do
    peak=$(/usr/bin/time -f %M "$d" --all --decimal-separator . --csv "$work/out.csv" "$folder"/*.kss 2>&1 >/dev/null | tail -n 1)
    echo "$d: $mb MB of captures ($(($(wc -l <"$work/out.csv") - 1)) records): peak $(awk -v p="$peak" 'BEGIN { printf "%.1f", p / 1024 }') MB"
  done
done
