# SPDX-License-Identifier: MIT
# Sourced by the benchmark scripts: a scratch folder `work` removed on exit,
# and run INPUT CSV, which decodes INPUT with ardune-decode --all into CSV and
# prints "seconds peak_kB" of the run (/usr/bin/time -v).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
  local log=$work/time.log
  /usr/bin/time -v build/bin/ardune-decode --all --decimal-separator . --csv "$2" "$1" 2>"$log"
  awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; printf "%s ", s}
              /Maximum resident set size/ {print $2}' "$log"
}
