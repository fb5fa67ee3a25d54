#!/usr/bin/env bash
# memory.sh CLI [CLI...]: start-up and the memory of whole glyphsafe-cli runs,
# each CLI in turn on the same files (so that the figures compare in one run):
#   --help: peak memory (at most 5 MB) and wall time;
#   one 600 ppi bitmap page, 8-bit grey and 24-bit colour: peak memory and
#     its ratio to the grey picture's bytes (at most 1.3);
#   a clean 300 ppi page on one core (taskset): wall time (at most 50 ms)
#     and peak memory;
#   our own PDF of 8 and of 100 pages at 600 ppi, on every core and on 4:
#     peak memory (the same for both: it grows with the read-ahead bound,
#     not with the pages; the restored file itself is held whole until it
#     is saved, and its size is printed beside).
# Medians of ROUNDS runs (default 5; the 100-page PDF once). ImageMagick
# makes the colour bitmap.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 CLI [CLI...]" >&2; exit 2; }
rounds=${ROUNDS:-5}
work=$(mktemp -d /tmp/gs-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT
cli0=$1
# The first core this script may run on, and the first four.
core=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
four=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:4])))')

# One full page at 600 ppi, one at 300 ppi, and the PDFs, all random data.
perpage=170096  # bytes of a full 600 ppi page, uncompressed
head -c $perpage /dev/urandom >"$work/one.bin"
"$cli0" encode "$work/one.bin" --ppi 600 --compression 0 -o "$work/grey.bmp" >/dev/null
convert "$work/grey.bmp" -type TrueColor BMP3:"$work/colour.bmp"
head -c 90000 /dev/urandom >"$work/small.bin"
"$cli0" encode "$work/small.bin" --ppi 300 --compression 0 -o "$work/p300.bmp" >/dev/null
head -c $((perpage * 8)) /dev/urandom >"$work/eight.bin"
"$cli0" encode "$work/eight.bin" --ppi 600 --compression 0 --pdf "$work/eight.pdf" >/dev/null
head -c $((perpage * 100)) /dev/urandom >"$work/hundred.bin"
"$cli0" encode "$work/hundred.bin" --ppi 600 --compression 0 --pdf "$work/hundred.pdf" >/dev/null
rm "$work"/*.bin
# The grey picture's bytes: width x height of the 8-bit page.
read -r gw gh < <(identify -format '%w %h\n' "$work/grey.bmp")
greybytes=$((gw * gh))

# measure N PREFIX... : median "wall_s peak_KiB" of N runs of PREFIX...
measure() {
  local n=$1
  shift
  for _ in $(seq 1 "$n"); do
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>&1 || true
    tail -1 "$work/t"
  done | sort -n | awk -v n="$n" 'NR == int((n + 1) / 2)'
}

printf 'grey picture %d x %d = %.1f MB\n' "$gw" "$gh" "$(echo "$greybytes / 1000000" | bc -l)"
for cli in "$@"; do
  echo "== $cli"
  read -r w m < <(measure "$rounds" "$cli" --help)
  printf '%-26s %9.1f MB %8.3f s\n' "--help" "$(echo "$m * 1.024 / 1000" | bc -l)" "$w"
  for page in grey colour; do
    read -r w m < <(measure "$rounds" "$cli" decode "$work/$page.bmp" -o "$work/out")
    printf '%-26s %9.1f MB %8.3f s  %.2fx the grey picture\n' "600 ppi $page bitmap" \
      "$(echo "$m * 1.024 / 1000" | bc -l)" "$w" "$(echo "$m * 1024 / $greybytes" | bc -l)"
  done
  read -r w m < <(measure "$rounds" taskset -c "$core" "$cli" decode "$work/p300.bmp" -o "$work/out")
  printf '%-26s %9.1f MB %8.3f s\n' "300 ppi page, core $core" "$(echo "$m * 1.024 / 1000" | bc -l)" "$w"
  for cores in all 4; do
    run=("$cli")
    [ "$cores" = all ] || run=(taskset -c "$four" "$cli")
    read -r w8 m8 < <(measure "$rounds" "${run[@]}" decode "$work/eight.pdf" -o "$work/out")
    read -r w100 m100 < <(measure 1 "${run[@]}" decode "$work/hundred.pdf" -o "$work/out")
    printf '%-26s %9.1f MB %8.3f s\n' "PDF, 8 pages, $cores cores" "$(echo "$m8 * 1.024 / 1000" | bc -l)" "$w8"
    printf '%-26s %9.1f MB %8.3f s  %.2fx the 8 pages (restored files %.1f and %.1f MB)\n' \
      "PDF, 100 pages, $cores cores" "$(echo "$m100 * 1.024 / 1000" | bc -l)" "$w100" "$(echo "$m100 / $m8" | bc -l)" \
      "$(echo "$perpage * 8 / 1000000" | bc -l)" "$(echo "$perpage * 100 / 1000000" | bc -l)"
  done
done
