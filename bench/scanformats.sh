#!/usr/bin/env bash
# scanformats.sh CLI [CLI...]: whole glyphsafe-cli decode runs of the same
# eight 600 ppi pages in every scan format, each CLI in turn on the same
# files (so that the ratios between them come from one run). Prints per CLI
# and input the median wall time, processor time and peak memory of three
# runs, and the ratio of each to the BMP pages (PNG, TIFF, JPEG: 1.5 at most;
# our own PDF: 2; the scanner's PDF against the JPEG pages: 2). Then one page
# on one core in each format beside the library's bare decode of the same
# file on one core (scanlibs_bench --decode), with the ratio of the page's
# time to the BMP page's plus the library's (PNG, TIFF: 1.3 at most); then
# --help's peak memory, and the peak of 100 PDF pages beside 8.
#
# ImageMagick makes the formats from the very BMP pages (tiffcp joins the
# TIFF pages into one file), Ghostscript the PDFs' neighbours; ROUNDS=N
# changes the number of runs, SCANLIBS names scanlibs_bench (default: the
# one beside the first CLI's build).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 CLI [CLI...]" >&2; exit 2; }
rounds=${ROUNDS:-3}
work=$(mktemp -d /tmp/gs-scanformats-XXXXXX)
trap 'rm -rf "$work"' EXIT
cli0=$1
export MAGICK_THREAD_LIMIT=${MAGICK_THREAD_LIMIT:-4}

# Eight pages of random data at 600 ppi, no compression: every page full.
head -c $((170096 * 8)) /dev/urandom >"$work/eight.bin"
"$cli0" encode "$work/eight.bin" --ppi 600 --compression 0 -o "$work/page.bmp" >/dev/null
"$cli0" encode "$work/eight.bin" --ppi 600 --compression 0 --pdf "$work/own.pdf" >/dev/null
bmps=("$work"/page_*.bmp)
for b in "${bmps[@]}"; do
  s=${b%.bmp}
  convert "$b" -define png:compression-level=6 "$s.png"
  convert "$b" -quality 92 "$s.jpg"
  convert "$b" -compress LZW "$s.tif"
done
# A scanner's PDF: one JPEG picture covering each page.
"$(dirname "$0")/jpegpdf.py" "$work/scanner.pdf" 600 "$work"/page_*.jpg
# One multi-page TIFF of the same pages (ImageMagick would hold every page
# of one at once).
tiffcp "$work"/page_*.tif "$work/pages.tif"
# 100 pages of our own PDF.
head -c $((170096 * 100)) /dev/urandom >"$work/hundred.bin"
"$cli0" encode "$work/hundred.bin" --ppi 600 --compression 0 --pdf "$work/hundred.pdf" >/dev/null
rm "$work/hundred.bin"

# measure ENV CLI ARGS...: median "wall cpu peakKiB" of the rounds.
measure() {
  local env=$1 cli=$2
  shift 2
  local out=$work/out lines=()
  local n=${MROUNDS:-$rounds}
  for _ in $(seq 1 "$n"); do
    rm -rf "$out" && mkdir "$out"
    env $env /usr/bin/time -f '%e %U %S %M' -o "$work/t" "$cli" "$@" -o "$out" >/dev/null 2>&1 || true
    lines+=("$(tail -1 "$work/t")")
  done
  printf '%s\n' "${lines[@]}" | awk '{ print $1, $2 + $3, $4 }' | sort -n | awk -v n="$n" 'NR == int((n + 1) / 2)'
}

declare -A inputs=(
  [bmp]="${bmps[*]}"
  [png]="$(printf '%s ' "$work"/page_*.png)"
  [tiff]="$work/pages.tif"
  [jpeg]="$(printf '%s ' "$work"/page_*.jpg)"
  [ownpdf]="$work/own.pdf"
  [scannerpdf]="$work/scanner.pdf"
)
order=(bmp png tiff jpeg ownpdf scannerpdf)
ls -l "$work" | awk 'NR > 1 { printf "%s %d KiB\n", $9, $5 / 1024 }' | grep -v '_000' || true
for cli in "$@"; do
  echo "== $cli"
  printf '%-11s %8s %8s %9s %8s\n' input wall_s cpu_s peak_MiB ratio
  declare -A wall=()
  for f in "${order[@]}"; do
    # shellcheck disable=SC2086
    read -r w c m < <(measure "" "$cli" decode ${inputs[$f]})
    wall[$f]=$w
    ref=${wall[bmp]}
    [ "$f" = scannerpdf ] && ref=${wall[jpeg]}
    printf '%-11s %8.2f %8.2f %9.1f %8.2f\n' "$f" "$w" "$c" "$(echo "$m / 1024" | bc -l)" "$(echo "$w / $ref" | bc -l)"
  done
  echo "one page on one core (GLYPHSAFE_THREADS=1), the library's bare decode beside it:"
  printf '  %-9s %8s %8s %8s\n' input wall_s lib_s ratio
  scanlibs=${SCANLIBS:-$(dirname "$cli0")/../bench/scanlibs_bench}
  for f in bmp png tiff jpeg; do
    first=${inputs[$f]%% *}
    [ "$f" = tiff ] && first=${bmps[0]%.bmp}.tif
    read -r w c m < <(measure "GLYPHSAFE_THREADS=1" "$cli" decode "$first")
    [ "$f" = bmp ] && onebmp=$w
    if [ "$f" != bmp ] && [ -x "$scanlibs" ] && lib=$(echo "$("$scanlibs" --decode "$first") / 1000" | bc -l); then
      printf '  %-9s %8.3f %8.3f %8.2f\n' "$f" "$w" "$lib" "$(echo "$w / ($onebmp + $lib)" | bc -l)"
    else
      printf '  %-9s %8.3f\n' "$f" "$w"
    fi
  done
  /usr/bin/time -f '%M' -o "$work/t" "$cli" --help >/dev/null 2>&1 || true
  echo "--help peak: $(tail -1 "$work/t") KiB"
  read -r w8 c8 m8 < <(measure "" "$cli" decode "$work/own.pdf")
  read -r w100 c100 m100 < <(MROUNDS=1 measure "" "$cli" decode "$work/hundred.pdf")
  echo "PDF peak: 8 pages $((m8 / 1024)) MiB, 100 pages $((m100 / 1024)) MiB (${w100} s)"
done
