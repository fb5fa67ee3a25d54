#!/usr/bin/env bash
# Peak memory of glyphsafe-cli encoding a 10 MiB random file and a 10 MiB text
# file at the default settings (compression off and on), beside the bound of
# twice the input plus one page bitmap (2012 x 3201 pixels at 300 ppi).
# Usage: bench/encode_memory.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
cli=$build/cli/glyphsafe-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((10 << 20)) /dev/urandom >"$work/random.bin"
(yes 'the pages of dots keep a file safe on paper' || true) | head -c $((10 << 20)) >"$work/text.txt"
bound_kib=$(( 2 * ((10 << 20) + 1078 + 2012 * 3201) / 1024 ))
mkdir "$work/out"
for input in random.bin text.txt; do
  for level in 0 9; do
    peak=$(/usr/bin/time -f '%M' "$cli" encode "$work/$input" -o "$work/out" --compression "$level" 2>&1 >/dev/null | tail -1)
    echo "$input compression $level: peak ${peak} KiB (bound ${bound_kib} KiB)"
    rm -f "$work"/out/*
  done
done
