/*
 * Measures a page and decides where its blocks go. Pagegeometry turns resolution, paper, margins
 * and dot settings into a grid and a byte capacity; Pagecontent cuts a stream by that capacity and
 * yields the group count, which Defaultcell needs to map a slot to a cell. geom_pagelayout chains
 * the first two under the current settings, and geom_order tabulates Defaultcell for a whole page.
 */
#include "encoder/geometry.h"

#include <algorithm>
#include <array>
#include <climits>

#include "base/settings.h"
#include "codec/block.h"
#include "encoder/bitmapfile.h"

namespace gs {

int geommode;
int geomcells[GEOM_MAXCELLS];
int geomlen;
int geompack;
int geomapplied;
int geomskipped;
int geomlist[GEOM_MAXCELLS];

std::uint64_t maxbitmapbytes = std::uint64_t{1} << 30;

namespace {

// Settings and page set-ups may hold anything a hand-edited file gave, so
// the arithmetic runs in 64 bits and is checked before it lands in an int.
using i64 = std::int64_t;

bool Fitsint(i64 v) { return v >= INT_MIN && v <= INT_MAX; }

// Clamps instead of failing, so an absurd margin still gives a reportable int while the grid is
// computed from the unclamped 64-bit value.
int Toint(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX)); }

// Pixels of `length` given in 1/`per` inch at `ppi` pixels per inch.
i64 Topixels(i64 ppi, i64 length, i64 per) { return ppi * length / per; }

i64 Unitsperinch(Marginunit units) {
  switch (units) {
    case Marginunit::thousandthsinch:
      return 1000;
    case Marginunit::hundredthsmm:
      return 2540;
    case Marginunit::none:
      break;
  }
  // Zero means no usable unit; callers must test for it before dividing by it in Topixels.
  return 0;
}

}  // namespace

void Bitmappaper(const t_pagesetup& setup, int ppix, int ppiy, int& width, int& height) {
  i64 w = 0, h = 0;
  // Margins saved in a unit without a printer to tell the paper leave the
  // size unknown; that paper is A4 like any other without a page set-up.
  const i64 per = setup.paperwidth > 0 && setup.paperheight > 0 ? Unitsperinch(setup.units) : 0;
  if (per != 0) {
    w = Topixels(ppix, setup.paperwidth, per);
    h = Topixels(ppiy, setup.paperheight, per);
  } else {
    // At 300 pixels per inch this gives 300 * 8270 / 1000 = 2481 by 3507 pixels.
    w = Topixels(ppix, A4_WIDTH_MILS, 1000);
    h = Topixels(ppiy, A4_HEIGHT_MILS, 1000);
  }
  width = Fitsint(w) ? static_cast<int>(w) : 0;
  height = Fitsint(h) ? static_cast<int>(h) : 0;
}

int Pagegeometry(const t_pageinput& in, t_pagegeometry& out) {
  out = t_pagegeometry{};
  const i64 r = in.redundancy;
  if (in.dpi <= 0 || r < 1 || r > MAX_REDUNDANCY || in.ppix <= 0 || in.ppiy <= 0) return -1;

  // Margins inside the paper; without a unit 1 inch left, half an inch elsewhere.
  i64 left = in.ppix, right = in.ppix / 2, top = in.ppiy / 2, bottom = in.ppiy / 2;
  if (in.setup != nullptr) {
    if (const i64 per = Unitsperinch(in.setup->units); per != 0) {
      left = Topixels(in.ppix, in.setup->left, per);
      right = Topixels(in.ppix, in.setup->right, per);
      top = Topixels(in.ppiy, in.setup->top, per);
      bottom = Topixels(in.ppiy, in.setup->bottom, per);
    }
  }
  out.leftmargin = Toint(left);
  out.rightmargin = Toint(right);
  out.topmargin = Toint(top);
  out.bottommargin = Toint(bottom);
  // May come out negative when the margins exceed the paper; the grid check below then refuses the
  // page.
  const i64 usablewidth = i64{in.paperwidth} - left - right;
  const i64 usableheight = i64{in.paperheight} - top - bottom - in.titleheight - in.infoheight;

  // A pitch is at least 2 pixels: 600 ppi at 200 dpi gives 3, while 300 ppi at 200 dpi would give
  // 1 and is raised to 2.
  const i64 dx = std::max<i64>(2, in.ppix / in.dpi);
  const i64 dy = std::max<i64>(2, in.ppiy / in.dpi);
  // Percent scaling applies only when it yields 2 pixels or more. A pitch of 3 at 70 percent gives
  // 210, so 2 pixels; at 60 percent it gives 180, so the dot is 1 pixel.
  const i64 px = dx * in.dotpercent >= 200 ? dx * in.dotpercent / 100 : 1;
  const i64 py = dy * in.dotpercent >= 200 ? dy * in.dotpercent / 100 : 1;
  const i64 border = in.printborder ? 16 * dx : (in.bitmapoutput ? 25 : 0);
  out.dx = Toint(dx);
  out.dy = Toint(dy);
  out.px = Toint(px);
  out.py = Toint(py);
  out.gridborder = Toint(border);

  // One dot size and both borders come off before dividing, because the bitmap size below adds
  // them back around the whole cells.
  const i64 nx = (usablewidth - px - 2 * border) / (CELL_DOTS * dx);
  const i64 ny = (usableheight - py - 2 * border) / (CELL_DOTS * dy);
  if (ny < 3 || nx <= r || nx * ny < 2 * r + 2) return -1;

  // Adding 3 before the division rounds up to a multiple of 4, so 2481 becomes 2484.
  const i64 width = (CELL_DOTS * dx * nx + px + 2 * border + 3) / 4 * 4;
  const i64 height = CELL_DOTS * dy * ny + py + 2 * border;
  // The bitmap file stores its size in 32 bits.
  if (width > INT_MAX || height > INT_MAX || width * height > INT_MAX - BMP_HEADER_BYTES) return -1;
  out.nx = static_cast<int>(nx);
  out.ny = static_cast<int>(ny);
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);

  // Without packing at least one fill cell stays beyond the groups.
  const i64 n = nx * ny;
  // One column of r + 1 cells goes to the superblock, hence the group less. With r = 5 and 102
  // cells, packing gives 17 - 1 = 16 groups and fills the grid; otherwise 95 / 6 = 15 groups use
  // 96 cells and leave 6. On the smallest grid of 2r + 2 cells the unpacked count is 0 and the
  // page is refused below.
  const i64 groups = in.pack ? std::max<i64>(2, n / (r + 1)) - 1 : (n - r - 2) / (r + 1);
  const i64 pagesize = r * groups * DATA_BYTES;
  // Stream offsets live in the low 28 bits of an address word.
  if (groups < 1 || pagesize > 0x0FFFFFFF) return -1;
  out.pagesize = static_cast<std::uint32_t>(pagesize);
  return 0;
}

bool Bitmaptoolarge(const t_pagegeometry& geometry) {
  // Negative sizes become 0 first, since converting them to unsigned would produce a huge product.
  const auto bytes = static_cast<std::uint64_t>(std::max(geometry.width, 0)) *
                     static_cast<std::uint64_t>(std::max(geometry.height, 0));
  return bytes > maxbitmapbytes;
}

int Pagecontent(std::uint32_t streamsize, std::uint32_t pagesize, int page, int nx, int ny, int groupsize,
                t_pagecontent& out) {
  out = t_pagecontent{};
  if (pagesize == 0 || nx < 1 || ny < 1 || groupsize < 1) return -1;
  // Rounded up in 64 bits, and set before the page check so that a page out of range still learns
  // the count. An empty stream has 0 pages, so each page number is refused.
  out.npages = static_cast<int>((i64{streamsize} + pagesize - 1) / pagesize);
  if (page < 0 || page >= out.npages) return -1;
  const i64 offset = i64{page} * pagesize;
  const i64 bytes = std::min<i64>(pagesize, streamsize - offset);
  const i64 blocks = (bytes + DATA_BYTES - 1) / DATA_BYTES;
  // A partly filled last group counts as a whole one: 12 blocks in groups of 5 make 3 groups, and
  // the layout takes (3 + 1) * 6 = 24 cells.
  const i64 nstring = (blocks + groupsize - 1) / groupsize;
  const i64 layoutcells = (nstring + 1) * (groupsize + 1);
  out.offset = static_cast<std::uint32_t>(offset);
  out.bytes = static_cast<std::uint32_t>(bytes);
  out.nstring = Toint(nstring);
  out.layoutcells = Toint(layoutcells);
  // The extra row holds the remainder; when the layout ends exactly at a row's end it is a row of
  // fill cells, unless ny caps it. 24 cells at nx = 10 take 3 rows, 30 take 4.
  out.rows = Toint(std::min<i64>(std::max<i64>(layoutcells / nx + 1, 3), ny));
  return 0;
}

int Defaultcell(int slot, int nx, int nstring, int groupsize) {
  if (nx < 1 || nstring < 0 || groupsize < 1) return -1;
  const i64 r = groupsize;
  const i64 s = nstring + 1;  // layout columns: the superblock, then one per group
  const i64 layoutcells = s * (r + 1);
  if (slot < 0 || slot >= layoutcells) return -1;
  // Back from the slot to its layout row j and column k.
  i64 j = 0, k = 0;
  if (slot <= r) {
    j = slot;
    k = 0;
  } else if (const i64 d = slot - (r + 1); d < i64{nstring} * r) {
    // Data slots run down a group before moving to the next one. With r = 5 and 3 groups, slot 13
    // has d = 7, so row 2 and column 2, and lands in cell 2 * 4 + 2 = 10 on a wider grid.
    j = d % r;
    k = d / r + 1;
  } else {
    j = r;
    k = d - i64{nstring} * r + 1;
  }
  if (s < nx) return static_cast<int>(j * s + k);
  // Makes column 0 of layout row j land in grid column j * (nx / (r + 1)). With s = 12, nx = 10
  // and r = 5, rows 0, 1 and 2 start at cells 0, 21 and 32, so in grid columns 0, 1 and 2. Adding
  // nx keeps the remainder from going negative.
  const i64 shift = (j * (nx / (r + 1)) - (j * s) % nx + nx) % nx;
  return static_cast<int>(j * s + (k + shift) % s);
}

int geom_pagelayout(std::uint32_t datasize, int page, t_geomplan& out) {
  out = t_geomplan{};
  if (datasize == 0 || page < 1) return -1;
  t_pageinput in;
  in.ppix = resx != 0 ? resx : DEFAULT_PPI;
  in.ppiy = resy != 0 ? resy : DEFAULT_PPI;
  Bitmappaper(pagesetup, in.ppix, in.ppiy, in.paperwidth, in.paperheight);
  in.setup = &pagesetup;
  in.dpi = dpi;
  in.dotpercent = dotpercent;
  in.redundancy = redundancy;
  in.printborder = printborder;
  in.bitmapoutput = true;
  in.pack = geompack;
  t_pagegeometry g;
  if (Pagegeometry(in, g) != 0) return -1;
  t_pagecontent c;
  const int result = Pagecontent(datasize, g.pagesize, page - 1, g.nx, g.ny, redundancy, c);
  // Copied before the result is tested, so a caller asking for a page past the end still gets the
  // page count.
  out.npages = c.npages;
  if (result != 0) return -1;
  out.nx = g.nx;
  out.ny = g.ny;
  out.rows = c.rows;
  out.nstring = c.nstring;
  out.dx = g.dx;
  out.px = g.px;
  out.layoutcells = c.layoutcells;
  out.pagesize = g.pagesize;
  return c.layoutcells;
}

int geom_order(int nx, int nstring, std::span<int> cells) {
  if (nx < 1 || nstring < 0 || redundancy < 1 || redundancy > MAX_REDUNDANCY) return -1;
  const std::int64_t layoutcells = (std::int64_t{nstring} + 1) * (redundancy + 1);
  if (layoutcells > static_cast<std::int64_t>(cells.size())) return -1;
  for (int s = 0; s < layoutcells; s++) cells[s] = Defaultcell(s, nx, nstring, redundancy);
  return static_cast<int>(layoutcells);
}

int geom_isperm(int len) {
  if (len < 1 || len > GEOM_MAXCELLS) return 0;
  std::array<std::uint8_t, GEOM_MAXCELLS> seen{};
  for (int i = 0; i < len; i++) {
    const int c = geomlist[i];
    // Since len values in range without a repeat must hit each number once, no second pass is
    // needed: 2, 0, 1 passes and 0, 0, 2 stops at the second 0.
    if (c < 0 || c >= len || seen[c] != 0) return 0;
    seen[c] = 1;
  }
  return 1;
}

}  // namespace gs
