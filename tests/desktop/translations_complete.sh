#!/bin/sh
# Every text the window can show has its German translation: lupdate reads the
# window's sources into a copy of the German file, and nothing may be left
# unfinished.
#   translations_complete.sh LUPDATE GENERATE.cmake PROJECT.cmake TS_FILE
set -eu
lupdate=$1 generate=$2 project=$3 ts=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake -DIN_FILE="$project" -DOUT_FILE="$tmp/project.json" -P "$generate"
cp "$ts" "$tmp/de.ts"
"$lupdate" -project "$tmp/project.json" -ts "$tmp/de.ts" -locations none -no-obsolete >/dev/null
if grep -B2 'type="unfinished"' "$tmp/de.ts"; then
  echo "texts without a German translation (above): run the update_translations target and translate them" >&2
  exit 1
fi
