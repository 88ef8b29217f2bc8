#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# docs/ardune.ksy against ardune-decode: compiles the description with the
# Kaitai Struct compiler (npm packages in tests/formats/node_modules, put there
# by scripts/install-node-packages) and compares all 100 values of every
# telemetry frame of the samples and of the golden capture.
#   tests/formats/kaitai_test.sh ARDUNE_DECODE SOURCE_DIR
set -euo pipefail
decode=$1
src=$2
here=$src/tests/formats
if [ ! -d "$here/node_modules/kaitai-struct-compiler" ]; then
  echo "kaitai: the npm packages are missing; run scripts/install-node-packages" >&2
  exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pairs=()
for capture in "$src/samples/pass1.kss" "$src/samples/pass2.kss" "$src/tests/data/golden/golden.kss"; do
  # One file per run: the frames of each capture from a fresh start.
  out=$tmp/$(basename "$capture").jsonl
  "$decode" --all --format jsonl "$capture" >"$out"
  pairs+=("$capture" "$out")
done
node "$here/kaitai_compare.js" "$src/docs/ardune.ksy" "${pairs[@]}"
