#!/bin/sh
# The damage table: every row of the damage simulator at 300 and 600 ppi,
# read by this tree's decoder and, with --before REF, by the decoder of the
# git revision REF (built once in a temporary worktree) for comparison.
#
#   bench/damage_table.sh [--fast] [--before REF] [BUILD_DIR]
#
# --fast reads in normal mode instead of best quality (the CLI's default).
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
fast= before= build="$src/build"
while [ $# -gt 0 ]; do
  case $1 in
    --fast) fast=--fast ;;
    --before) before=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
export MAGICK_THREAD_LIMIT=1
cmake --build "$build" --target damage_table >/dev/null
echo "== this tree"
"$build/bench/damage_table" $fast

[ -n "$before" ] || exit 0
tmp=$(mktemp -d)
trap 'git -C "$src" worktree remove --force "$tmp/src" >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
git -C "$src" worktree add --detach "$tmp/src" "$before" >/dev/null 2>&1
cmake -S "$tmp/src" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHSAFE_TESTS=OFF \
  -DGLYPHSAFE_BENCH=OFF >/dev/null
cmake --build "$tmp/build" --target gs_decoder gs_encoder gs_fileproc gs_codec gs_base >/dev/null
# The simulator of this tree, linked to the other revision's libraries.
c++ -std=c++20 -O2 -I"$tmp/src" -I"$src/tests/damage" "$src/bench/damage_table.cpp" "$src/tests/damage/damagesim.cpp" \
  "$tmp/build/decoder/libgs_decoder.a" "$tmp/build/fileproc/libgs_fileproc.a" "$tmp/build/encoder/libgs_encoder.a" \
  "$tmp/build/codec/libgs_codec.a" "$tmp/build/base/libgs_base.a" -lbz2 -lcrypto -lpthread -o "$tmp/damage_table"
echo "== $before"
"$tmp/damage_table" $fast
