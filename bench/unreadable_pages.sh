#!/usr/bin/env bash
# Seconds glyphsafe-cli takes over a page that holds no file (it must give up
# within 2 s): grid lines of 105-pixel cells without dots on an A4 sheet at
# 600 ppi and on a 10000 x 10000 picture, and the A4 grid with random dots
# that make no block.
# Usage: bench/unreadable_pages.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
cli=$build/cli/glyphsafe-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A PGM of w x h: lines 3 pixels wide every 105 pixels inside a margin, and
# with dots, 2 x 2 dots at a 3-pixel pitch in the cells, half of them set.
python3 - "$work" <<'PY'
import random, sys
random.seed(1)
def page(path, w, h, margin, dots):
    with open(path, 'wb') as f:
        f.write(b'P5\n%d %d\n255\n' % (w, h))
        line = bytearray(b'\xff') * w
        line[margin:w - margin] = b'\x00' * (w - 2 * margin)
        for y in range(h):
            inside = margin <= y < h - margin
            if inside and (y - margin) % 105 < 3:
                f.write(line)
                continue
            row = bytearray(b'\xff') * w
            if inside:
                for x in range(margin, w - margin, 105):
                    row[x:x + 3] = b'\x00\x00\x00'
                if dots and (y - margin) % 105 >= 6 and (y - margin) % 3 < 2:
                    for x in range(margin, w - margin - 2, 3):
                        if (x - margin) % 105 >= 6 and random.random() < 0.5:
                            row[x:x + 2] = b'\x00\x00'
            f.write(row)
page(sys.argv[1] + '/a4-grid.pgm', 4960, 7016, 300, False)
page(sys.argv[1] + '/big-grid.pgm', 10000, 10000, 200, False)
page(sys.argv[1] + '/a4-grid-dots.pgm', 4960, 7016, 300, True)
PY
for p in a4-grid big-grid a4-grid-dots; do
  # The page is not readable: the command fails, as it should.
  /usr/bin/time -f '%e' -o "$work/seconds" "$cli" decode "$work/$p.pgm" -o "$work/out" >/dev/null 2>&1 || true
  s=$(tail -1 "$work/seconds")
  echo "$p: $s s"
done
