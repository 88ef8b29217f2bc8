#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a linked library costs every run at start: four minimal programs (a
# std::string only; a QString; a QString and SQLite; a QString and Qt
# Network), each under `perf stat -r RUNS`, in turn within each of ROUNDS
# rounds; prints the medians of perf's means, page faults and peak memory.
#   bench/library_cost.sh [ROUNDS] [RUNS]   (defaults 9 and 50)
set -euo pipefail
rounds=${1:-9}
runs=${2:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat >plain.cpp <<'CPP'
#include <cstdio>
#include <string>
int main(int argc, char**) { std::string s("x"); std::printf("%d\n", int(s.size()) + argc); }
CPP
cat >core.cpp <<'CPP'
#include <QString>
#include <cstdio>
int main(int argc, char**) { QString s("x"); std::printf("%d\n", int(s.size()) + argc); }
CPP
cat >sqlite.cpp <<'CPP'
#include <QString>
#include <cstdio>
#include <sqlite3.h>
int main(int argc, char**) { QString s("x"); if (argc > 5) std::puts(sqlite3_libversion()); std::printf("%d\n", int(s.size()) + argc); }
CPP
cat >network.cpp <<'CPP'
#include <QHostAddress>
#include <QString>
#include <cstdio>
int main(int argc, char**) { QString s("x"); if (argc > 5) std::printf("%d\n", int(QHostAddress().isNull())); std::printf("%d\n", int(s.size()) + argc); }
CPP
build() { # PROGRAM PKG-CONFIG-MODULES...
  local program=$1
  shift
  local -a flags=()
  (($# == 0)) || read -ra flags <<<"$(pkg-config --cflags --libs "$@")"
  g++ -std=c++20 -fPIC -O2 "$program.cpp" -o "$program" "${flags[@]}"
}
build plain
build core Qt6Core
build sqlite Qt6Core sqlite3
build network Qt6Network Qt6Core
programs=(plain core sqlite network)
echo "load at start: $(uptime)"
for _ in $(seq "$rounds"); do
  for p in "${programs[@]}"; do
    perf stat -r "$runs" -e task-clock,page-faults "./$p" 2>&1 >/dev/null | awk -v p="$p" '
      /task-clock/ { t = $1 } /page-faults/ { f = $1 } /elapsed/ { e = $1 * 1000 }
      END { printf "%s %.3f %.3f %s\n", p, t, e, f }' >>timings
  done
done
echo "load at end: $(uptime)"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for p in "${programs[@]}"; do
  printf '%-8s %2s libraries  task %s ms  elapsed %s ms  page faults %s  peak %s KB\n' "$p" \
    "$(LD_DEBUG=libs "./$p" 2>&1 | grep -c 'calling init:')" \
    "$(awk -v p="$p" '$1 == p { print $2 }' timings | median)" "$(awk -v p="$p" '$1 == p { print $3 }' timings | median)" \
    "$(awk -v p="$p" '$1 == p { print $4 }' timings | median)" "$(/usr/bin/time -f %M "./$p" 2>&1 >/dev/null)"
done
