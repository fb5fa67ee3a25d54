#!/usr/bin/env bash
# glyphsafe-cli decode of eight pages in one multi-page TIFF, piped in on
# standard input and read from the file, each the median of five runs.
# Usage: bench/stdin_decode.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cli=$build/cli/glyphsafe-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Eight pages of 300 ppi at the default raster: 9 x 90 KiB of noise, stored.
head -c $((8 * 90 * 1024 - 4096)) /dev/urandom >data.bin
"$cli" encode data.bin --compression 0 -o pages/ -q
pages=(pages/*.bmp)
MAGICK_THREAD_LIMIT=1 convert "${pages[@]}" -compress lzw eight.tif
echo "${#pages[@]} pages, eight.tif $(stat -c %s eight.tif) bytes"

median() { sort -n | sed -n 3p; }
run() {  # prints the seconds one decode took
  rm -rf out && mkdir out
  local start end
  start=$(date +%s.%N)
  eval "$1"
  end=$(date +%s.%N)
  cmp -s out/data.bin data.bin || { echo "decode failed: $1" >&2; exit 1; }
  echo "$end - $start" | bc
}
for how in "standard input:cat eight.tif | $cli decode - -o out/ -q" "file:$cli decode eight.tif -o out/ -q"; do
  name=${how%%:*}
  cmd=${how#*:}
  t=$(for i in 1 2 3 4 5; do run "$cmd"; done | median)
  echo "$name: ${t} s (median of 5)"
done
