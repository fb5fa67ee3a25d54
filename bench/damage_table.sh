#!/bin/sh
# The damage table: every row of the damage simulator at 300 and 600 ppi,
# read by this tree's decoder and, with --before REF, by the decoder of the
# git revision REF (built once in a temporary worktree) for comparison.
#
#   bench/damage_table.sh [--fast] [--only NAME] [--before REF] [BUILD_DIR]
#
# --fast reads in normal mode instead of best quality (the CLI's default);
# --only runs the one row of that name.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
fast= only= before= build="$src/build"
while [ $# -gt 0 ]; do
  case $1 in
    --fast) fast=--fast ;;
    --only) only="--only $2"; shift ;;
    --before) before=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
export MAGICK_THREAD_LIMIT=1
cmake --build "$build" --target damage_table >/dev/null
echo "== this tree"
"$build/bench/damage_table" $fast $only

[ -n "$before" ] || exit 0
tmp=$(mktemp -d)
trap 'git -C "$src" worktree remove --force "$tmp/src" >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
git -C "$src" worktree add --detach "$tmp/src" "$before" >/dev/null 2>&1
# This tree's simulator, built as a target of the other revision.
mkdir -p "$tmp/src/bench/damage"
cp "$src/tests/damage/damagesim.h" "$src/tests/damage/damagesim.cpp" "$src/bench/damage_table.cpp" "$tmp/src/bench/damage/"
cat >>"$tmp/src/bench/CMakeLists.txt" <<'CMAKE'
add_executable(damage_table_before damage/damage_table.cpp damage/damagesim.cpp)
target_include_directories(damage_table_before PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/damage)
target_link_libraries(damage_table_before PRIVATE gs_core)
CMAKE
cmake -S "$tmp/src" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHSAFE_TESTS=OFF >/dev/null
cmake --build "$tmp/build" --target damage_table_before >/dev/null
echo "== $before"
"$tmp/build/bench/damage_table_before" $fast $only
