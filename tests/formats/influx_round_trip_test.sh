#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The InfluxDB round trip: starts a private influxd (InfluxDB 1.x) on a free
# loopback port with its data in a temporary folder, posts the line protocol
# of the samples and of the golden capture (several frames within one second)
# to /write, queries the points back through /query and compares them with
# the CSV of the same captures; then the points of a SatNOGS export whose
# observers hold special characters, and their station tags read back. The
# server is stopped whatever the outcome.
#   tests/formats/influx_round_trip_test.sh ARDUNE_DECODE SOURCE_DIR
set -euo pipefail
export LC_ALL=C # bytes as bytes: the CSV is ISO 8859-1
decode=$1
src=$2
for tool in influxd curl jq; do
  command -v "$tool" >/dev/null || { echo "influx round trip: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
tmp=$(mktemp -d)
server=
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap stop EXIT

# A loopback port that nothing answers on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}

start_server() {
  http_port=$(free_port)
  rpc_port=$(free_port)
  cat >"$tmp/influxd.conf" <<CONF
reporting-disabled = true
bind-address = "127.0.0.1:$rpc_port"
[meta]
  dir = "$tmp/meta"
[data]
  dir = "$tmp/data"
  wal-dir = "$tmp/wal"
  query-log-enabled = false
[monitor]
  store-enabled = false
[subscriber]
  enabled = false
[continuous_queries]
  enabled = false
[http]
  bind-address = "127.0.0.1:$http_port"
  log-enabled = false
CONF
  influxd -config "$tmp/influxd.conf" >"$tmp/influxd.log" 2>&1 &
  server=$!
  url="http://127.0.0.1:$http_port"
  for _ in $(seq 100); do
    curl -sf -o /dev/null "$url/ping" && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.2
  done
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
  return 1
}

# Another program may take a port between the look and the start: try again.
started=no
for _ in 1 2 3; do
  if start_server; then
    started=yes
    break
  fi
done
if [ "$started" != yes ]; then
  echo "influx round trip: influxd did not start" >&2
  cat "$tmp/influxd.log" >&2
  exit 1
fi

query() { # query DATABASE_OR_EMPTY STATEMENT [curl options]
  local db=$1 q=$2
  shift 2
  curl -sf -G "$url/query" --data-urlencode "db=$db" --data-urlencode "q=$q" "$@"
}
curl -sf -XPOST "$url/query" --data-urlencode "q=CREATE DATABASE ardune" >/dev/null

captures=("$src/samples/pass1.kss" "$src/samples/pass2.kss" "$src/tests/data/golden/golden.kss")
# One run over the three files, as a station would import them; the reception
# time carries over from one file to the next, as in the viewer.
"$decode" --all --keep-order --format influx "${captures[@]}" >"$tmp/points.lp" 2>"$tmp/decode.err"
"$decode" --all --keep-order --decimal-separator . "${captures[@]}" | tail -n +2 >"$tmp/batch.csv"
status=$(curl -s -o "$tmp/write.out" -w '%{http_code}' -XPOST "$url/write?db=ardune&precision=ns" \
  --data-binary @"$tmp/points.lp")
if [ "$status" != 204 ]; then
  echo "influx round trip: /write answered $status: $(cat "$tmp/write.out")" >&2
  exit 1
fi

"$decode" --format jsonl "${captures[0]}" >"$tmp/first.jsonl"
names=$(head -n 1 "$tmp/first.jsonl" | jq -c 'keys_unsorted[7:]')
readable='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$'
left_out=0
points=0
first=1
for capture in "${captures[@]}"; do
  name=$(basename "$capture")
  tag=$(realpath -s "$capture") # the file tag: the capture's absolute path
  records=$(($("$decode" --all "$capture" | wc -l) - 1))
  sed -n "${first},$((first + records - 1))p" "$tmp/batch.csv" >"$tmp/$name.csv" # this file's records
  first=$((first + records))
  cut -d';' -f1 "$tmp/$name.csv" | grep -nE "$readable" | cut -d: -f1 >"$tmp/$name.readable" || true
  expected=$(wc -l <"$tmp/$name.readable")
  left_out=$((left_out + records - expected))
  count=$(query ardune "SELECT count(cpu_current) FROM ardune WHERE file = '$tag'" | jq '.results[0].series[0].values[0][1] // 0')
  if [ "$count" -ne "$expected" ] || [ "$expected" -eq 0 ]; then
    echo "influx round trip: $name: $count points in the database, $expected records with a readable time" >&2
    exit 1
  fi
  points=$((points + count))

  # Every point, by its time, against the CSV line of its record: the i-th
  # point line of this file is the i-th record with a readable time.
  grep -F "ardune,file=$tag," "$tmp/points.lp" | awk '{ print $NF }' >"$tmp/$name.times"
  awk 'NR == FNR { line[NR] = $0; next } { print line[$1] }' "$tmp/$name.csv" "$tmp/$name.readable" |
    cut -d';' -f2-101 | paste -d';' "$tmp/$name.times" - | sort >"$tmp/$name.expected"
  # Times as RFC 3339 text, made nanoseconds here: jq holds numbers as doubles,
  # which cannot tell apart nanoseconds of one second.
  query ardune "SELECT * FROM ardune WHERE file = '$tag'" |
    jq -r --argjson names "$names" '.results[0].series[0] as $s | $s.columns as $c | $s.values[]
      | . as $row
      | ($row[0] | capture("^(?<s>[^.Z]+)(\\.(?<f>[0-9]+))?Z$")) as $t
      | (($t.s + "Z" | strptime("%Y-%m-%dT%H:%M:%SZ") | mktime | tostring) + (($t.f // "") + "000000000")[0:9]) as $ns
      | [$ns] + [$names[] as $n | $row[$c | index($n)]] | map(tostring) | join(";")' |
    sort >"$tmp/$name.stored"
  join -t';' "$tmp/$name.expected" "$tmp/$name.stored" | awk -F';' -v name="$name" -v want="$expected" '
    {
      for (i = 2; i <= 101; i++) {
        a = $i + 0; b = $(i + 100) + 0; d = a - b; if (d < 0) d = -d
        m = (a < 0 ? -a : a); if ((b < 0 ? -b : b) > m) m = (b < 0 ? -b : b)
        if (d > 1e-14 * m) { print name " at " $1 " channel " i - 2 ": CSV " $i ", database " $(i + 100); bad++ }
      }
      n++
    }
    END {
      if (n != want) { print name ": " n " of " want " points matched by time"; bad++ }
      exit bad > 0
    }' >&2
done

if ! grep -qx "ardune-decode: $left_out record(s) without a readable reception time left out" "$tmp/decode.err"; then
  echo "influx round trip: expected $left_out records left out, ardune-decode said: $(cat "$tmp/decode.err")" >&2
  exit 1
fi
sources=$(query ardune 'SHOW TAG VALUES FROM ardune WITH KEY = "source"' | jq '.results[0].series[0].values | length')
[ "$sources" -gt 1 ] || { echo "influx round trip: $sources source tag values" >&2; exit 1; }
stations=$(query ardune 'SHOW TAG VALUES FROM ardune WITH KEY = "station"' | jq '.results[0].series // [] | length')
[ "$stations" -eq 0 ] || { echo "influx round trip: station tags on points of captures" >&2; exit 1; }

# A SatNOGS export whose observers are full of characters the line protocol
# must escape or cannot carry: the server takes every point, each record's
# first station comes back as its tag (U+FFFD for control characters and
# backslashes, cut to 64 bytes), and the receptions add up to the lines.
source "$(dirname "$0")/observer_export.sh"
write_observer_export "$src/samples/pass1.kss" 21 "$tmp/observers.csv" "$tmp/observers.receptions"
"$decode" --all --format influx "$tmp/observers.csv" >"$tmp/observers.lp"
status=$(curl -s -o "$tmp/write.out" -w '%{http_code}' -XPOST "$url/write?db=ardune&precision=ns" \
  --data-binary @"$tmp/observers.lp")
if [ "$status" != 204 ]; then
  echo "influx round trip: /write of the observers answered $status: $(cat "$tmp/write.out")" >&2
  exit 1
fi
where="WHERE file = '$(realpath -s "$tmp/observers.csv")'"
query ardune "SHOW TAG VALUES FROM ardune WITH KEY = \"station\" $where" | jq -r '.results[0].series[0].values[][1]' |
  sort >"$tmp/stations.got"
printf '%s\n' "${observers_tag[@]}" | sort >"$tmp/stations.expected"
diff "$tmp/stations.expected" "$tmp/stations.got" >&2 || { echo "influx round trip: station tags differ" >&2; exit 1; }
stored=$(query ardune "SELECT count(cpu_current) FROM ardune $where" | jq '.results[0].series[0].values[0][1]')
[ "$stored" -eq "$(wc -l <"$tmp/observers.lp")" ] || { echo "influx round trip: $stored observer points stored" >&2; exit 1; }
received=$(query ardune "SELECT sum(receptions) FROM ardune $where" | jq '.results[0].series[0].values[0][1]')
[ "$received" -eq "$(wc -l <"$tmp/observers.csv")" ] || { echo "influx round trip: $received receptions" >&2; exit 1; }
echo "influx: $points points written and read back with the CSV's values; $left_out records without a readable time left out;" \
  "$stored points of ${#observers_tag[@]} observers' station tags read back"
