#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# jq reads every line of ardune-decode --format jsonl for the samples and the
# golden capture; each line has the members the manual lists, and its values
# are those of the CSV. The receptions of a SatNOGS export with observers of
# special characters are read back.
#   tests/formats/jsonl_jq_test.sh ARDUNE_DECODE SOURCE_DIR
set -euo pipefail
export LC_ALL=C # bytes as bytes: the CSV is ISO 8859-1
decode=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One line per record: record number, 100 numbers, readable time or not, and
# the reasons a line is wrong (none when right).
check='
  (keys_unsorted[7:]) as $channels
  | [ (if (keys_unsorted[0:7] != ["record", "rx_time", "rx_time_iso", "source", "heard", "receptions", "reception_count"])
       then "members" else empty end),
      (if ($channels | length) != 100 then "channel count" else empty end),
      (if ([.[$channels[]] | type] | unique) != ["number"] then "non-numbers" else empty end),
      (if (.heard | length) != 3 or ([.heard[] | keys] | unique) != [["call", "number"]] then "heard" else empty end),
      (if .rx_time | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}:[0-9]{2}$")
       then (if .rx_time_iso != (.rx_time[0:10] + "T" + .rx_time[11:] + "Z") then "iso time" else empty end)
       else (if .rx_time_iso != null then "iso time of an unreadable time" else empty end) end),
      (if (.receptions | length) != ([.reception_count, 16] | min) or .reception_count < 1 then "reception count" else empty end),
      (if ([.receptions[] | keys | select(. != ["station", "time"] and . != ["file", "time"] and . != ["server", "time"])]
           | length) > 0 then "reception members" else empty end),
      (if .receptions[0].time != .rx_time then "first reception time" else empty end)
    ] as $wrong
  | ([.record] + [.[$channels[]]] | map(tostring) | join(";")) + ";" + ($wrong | join(","))'

total=0
for capture in "$src/samples/pass1.kss" "$src/samples/pass2.kss" "$src/tests/data/golden/golden.kss"; do
  name=$(basename "$capture")
  "$decode" --all --format jsonl "$capture" >"$tmp/$name.jsonl"
  "$decode" --all --decimal-separator . "$capture" >"$tmp/$name.csv"
  lines=$(wc -l <"$tmp/$name.jsonl")
  records=$(($(wc -l <"$tmp/$name.csv") - 1))
  # jq reads each line on its own: one object out per line in.
  objects=$(jq -c . <"$tmp/$name.jsonl" | wc -l)
  if [ "$lines" -ne "$records" ] || [ "$objects" -ne "$lines" ] || [ "$lines" -eq 0 ]; then
    echo "$name: $lines JSON lines, $objects read by jq, $records CSV records" >&2
    exit 1
  fi
  jq -r "$check" <"$tmp/$name.jsonl" >"$tmp/$name.values"
  tail -n +2 "$tmp/$name.csv" | cut -d';' -f2-101 >"$tmp/$name.csvvalues"
  # The same numbers: the CSV's have 15 significant digits, the JSON's all.
  paste -d'|' "$tmp/$name.values" "$tmp/$name.csvvalues" | awk -F'|' -v name="$name" '
    {
      n = split($1, j, ";"); split($2, c, ";")
      if (j[n] != "") { print name " record " NR ": " j[n]; bad++ }
      if (j[1] != NR) { print name " line " NR ": record " j[1]; bad++ }
      for (i = 1; i <= 100; i++) {
        a = j[i + 1] + 0; b = c[i] + 0; d = a - b; if (d < 0) d = -d
        m = (a < 0 ? -a : a); if ((b < 0 ? -b : b) > m) m = (b < 0 ? -b : b)
        if (d > 1e-14 * m) { print name " record " NR " channel " i - 1 ": " j[i + 1] " vs " c[i]; bad++ }
      }
    }
    END { exit bad > 0 }' >&2
  # Every record of a capture was received by the capture, once.
  received=$(jq -r --arg path "$(realpath "$capture")" \
    'select(.reception_count != 1 or .receptions[0].file != $path) | .record' <"$tmp/$name.jsonl")
  [ -z "$received" ] || { echo "$name: records not received by the file: $received" >&2; exit 1; }
  total=$((total + lines))
done

# A SatNOGS export whose observers hold quotes, backslashes, commas, "=",
# blanks, control bytes, ISO 8859-1 and long UTF-8: every line stays one JSON
# object, and the receptions of all records are the export's lines, each
# station as written (ISO 8859-1 made UTF-8) with its time.
source "$(dirname "$0")/observer_export.sh"
write_observer_export "$src/samples/pass1.kss" 21 "$tmp/observers.csv" "$tmp/observers.expected"
"$decode" --all --format jsonl "$tmp/observers.csv" >"$tmp/observers.jsonl"
jq -r "$check" <"$tmp/observers.jsonl" | awk -F';' '$NF != "" { print "observers record " NR ": " $NF; bad++ } END { exit bad > 0 }' >&2
jq -c '.receptions[] | [.station, .time]' <"$tmp/observers.jsonl" | sort >"$tmp/observers.got"
sort "$tmp/observers.expected" | diff - "$tmp/observers.got" >&2 || { echo "observers: receptions differ" >&2; exit 1; }
counted=$(jq -s 'map(.reception_count) | add' <"$tmp/observers.jsonl")
[ "$counted" -eq "$(wc -l <"$tmp/observers.csv")" ] || { echo "observers: $counted receptions counted" >&2; exit 1; }
echo "jq: $total JSON lines read, members and values checked; $counted receptions of observers read back"
