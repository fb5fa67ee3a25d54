#include "encoder/render.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/filetimetext.h"
#include "base/status.h"
#include "base/workerpool.h"
#include "encoder/bitmapfile.h"
#include "encoder/coversheet.h"
#include "encoder/geometry.h"
#include "encoder/outputfile.h"
#include "encoder/pagewriter.h"
#include "encoder/printdata.h"
#include "encoder/recoverypages.h"

namespace gs {
namespace {

using i64 = std::int64_t;

inline constexpr i64 MAX_STREAM_OFFSET = 0x0FFFFFFF;  // the offset bits of an address word

// Sets the pixels of a top-down rectangle that lie inside the bitmap.
void Fillrect(const t_drawgeometry& g, i64 x, i64 y, i64 w, i64 h, std::uint8_t value) {
  const i64 x0 = std::max<i64>(x, 0), x1 = std::min<i64>(x + w, g.width);
  const i64 y0 = std::max<i64>({y, 0, g.cliptop}), y1 = std::min<i64>({y + h, g.height, g.clipbottom});
  if (x0 >= x1 || y0 >= y1) return;
  for (i64 yy = y0; yy < y1; yy++) {
    std::uint8_t* row = g.bits.data() + (g.height - 1 - yy) * g.width;
    std::memset(row + x0, value, static_cast<std::size_t>(x1 - x0));
  }
}

// Sets the pixels under the mask bytes (0xFF) to `color`, others unchanged.
void Laypattern(const std::uint8_t* __restrict mask, std::uint8_t color, std::size_t n, std::uint8_t* __restrict out) {
  for (std::size_t k = 0; k < n; k++)
    out[k] = static_cast<std::uint8_t>((out[k] & ~mask[k]) | (color & mask[k]));
}

// Draws 32 dot rows into the cell at grid column, row (either may lie
// outside the grid). Each dot row becomes one pattern of dot pixels, laid
// over its py pixel rows, instead of one rectangle per dot.
void Drawdots(i64 column, i64 row, const t_dotrows& dots, const t_drawgeometry& g) {
  const i64 x0 = g.gridborder + g.dx * (CELL_DOTS * column + 2);
  const i64 y0 = g.gridborder + g.dy * (CELL_DOTS * row + 2);
  const auto color = static_cast<std::uint8_t>(g.dotcolor);
  if (g.px <= 0 || g.py <= 0) return;
  // Nothing of the cell lies in the rows drawn (a band of the page, say).
  const i64 rowsend = std::min<i64>(g.height, g.clipbottom);
  if (g.dy >= 0 && (y0 >= rowsend || y0 + i64{g.dy} * (BLOCK_DOTS - 1) + g.py <= std::max<i64>(0, g.cliptop))) return;
  const i64 span = i64{g.dx} * (BLOCK_DOTS - 1) + g.px;  // first dot's left to last dot's right
  const i64 xa = std::max<i64>(x0, 0), xb = std::min<i64>(x0 + span, g.width);
  if (xa >= xb) return;
  std::vector<std::uint8_t> pattern(static_cast<std::size_t>(span));
  for (int i = 0; i < BLOCK_DOTS; i++) {
    const std::uint32_t bits = dots[i];
    if (bits == 0) continue;
    const i64 top = y0 + i64{g.dy} * i;
    const i64 ya = std::max<i64>({top, 0, g.cliptop}), yb = std::min<i64>({top + g.py, g.height, g.clipbottom});
    if (ya >= yb) continue;
    std::fill(pattern.begin(), pattern.end(), std::uint8_t{0});
    // Without a branch per dot: random data would mispredict half of them.
    for (int b = 0; b < BLOCK_DOTS; b++) {
      const auto on = static_cast<std::uint8_t>(0u - ((bits >> b) & 1u));  // 0xFF on a dot
      std::uint8_t* dot = pattern.data() + i64{g.dx} * b;
      for (int p = 0; p < g.px; p++) dot[p] |= on;
    }
    const std::uint8_t* dot = pattern.data() + (xa - x0);
    const std::size_t n = static_cast<std::size_t>(xb - xa);
    for (i64 yy = ya; yy < yb; yy++) Laypattern(dot, color, n, g.bits.data() + (g.height - 1 - yy) * g.width + xa);
  }
}

// One block to draw and its cell.
struct t_celldraw {
  int cell;
  t_data block;
};

bool Usable(const t_drawgeometry& g) {
  return g.width > 0 && g.height > 0 && g.nx > 0 &&
         g.bits.size() >= static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height);
}

// Records a finished page write; on a failure reports it and stops the job
// (false).
bool Pagewritten(t_printdata& pd, const t_pagewritten& w) {
  if (w.result.result == Outputresult::ok) {
    if (!w.name.empty()) pd.pagefiles.push_back(w.name);
    return true;
  }
  const char* what =
      w.result.result == Outputresult::cannotwrite ? "Unable to save bitmap" : "Unable to create bitmap file";
  Reporterror(Outputfailuretext(what, w.name, w.result.result, w.result.error).c_str());
  Stopprinting(pd);
  return false;
}

// The pixel rows [top, bottom) a band of the page covers.
struct t_band {
  i64 top = 0, bottom = 0;
};

// The page in bands of pixel rows, one per row of cells: the first reaches
// up to the top of the bitmap, the last down to its bottom, so that the frame
// cells and anything drawn below the grid fall into them. A block's dots then
// lie inside its row's band as long as a dot is at most two pitches tall
// (they take positions 2..33 of 35); otherwise the page is one band.
std::vector<t_band> Pagebands(const t_drawgeometry& g) {
  const i64 pitch = i64{CELL_DOTS} * g.dy;
  if (g.rows <= 1 || g.py > 2 * g.dy || pitch <= 0) return {{0, g.height}};
  std::vector<t_band> bands(static_cast<std::size_t>(g.rows));
  for (int k = 0; k < g.rows; k++) {
    bands[static_cast<std::size_t>(k)].top = k == 0 ? 0 : g.gridborder + pitch * k;
    bands[static_cast<std::size_t>(k)].bottom = k == g.rows - 1 ? g.height : g.gridborder + pitch * (k + 1);
  }
  return bands;
}

// Draws the whole page: white, the grid lines, the frame cells (with
// `border`), then the blocks in their cells. It goes in bands of pixel rows,
// each drawn whole by one thread of the worker pool (when there are several):
// the band stays in that thread's cache, no two threads write the same cache
// line, and within a band everything is drawn in the order above, so that
// the page comes out as when drawn in one piece.
void Drawpage(const t_drawgeometry& g, bool border, std::span<t_celldraw> draws) {
  const std::vector<t_band> bands = Pagebands(g);
  const int nbands = static_cast<int>(bands.size());
  // The blocks of each band in drawing order: a block is sealed and drawn by
  // the band of its row alone.
  const auto bandof = [&](int cell) { return nbands == 1 || cell < 0 ? 0 : std::min(cell / g.nx, nbands - 1); };
  std::vector<int> first(static_cast<std::size_t>(nbands) + 1, 0);
  for (const t_celldraw& d : draws) first[static_cast<std::size_t>(bandof(d.cell)) + 1]++;
  for (int k = 0; k < nbands; k++) first[static_cast<std::size_t>(k) + 1] += first[static_cast<std::size_t>(k)];
  std::vector<int> order(draws.size());
  {
    std::vector<int> next(first.begin(), first.end() - 1);
    for (int i = 0; i < static_cast<int>(draws.size()); i++)
      order[static_cast<std::size_t>(next[static_cast<std::size_t>(bandof(draws[static_cast<std::size_t>(i)].cell))]++)] = i;
  }
  auto draw = [&](int k, int) {
    const t_band band = bands[static_cast<std::size_t>(k)];
    t_drawgeometry b = g;
    b.cliptop = static_cast<int>(std::max<i64>(band.top, g.cliptop));
    b.clipbottom = static_cast<int>(std::min<i64>(band.bottom, g.clipbottom));
    if (b.cliptop < b.clipbottom)
      Fillrect(b, 0, b.cliptop, b.width, b.clipbottom - b.cliptop, 255);
    Drawgrid(b, border);
    if (border) {
      for (int row = -1; row <= g.rows; row++) {
        Fillblock(-1, row, b);
        Fillblock(g.nx, row, b);
      }
      for (int column = 0; column < g.nx; column++) {
        Fillblock(column, -1, b);
        Fillblock(column, g.rows, b);
      }
    }
    for (int i = first[static_cast<std::size_t>(k)]; i < first[static_cast<std::size_t>(k) + 1]; i++) {
      t_celldraw& d = draws[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
      Drawblock(d.cell, d.block, b);
    }
  };
  Runshared(nbands, draw);
}

}  // namespace

void Drawblock(int cell, t_data& block, const t_drawgeometry& g) {
  Sealblock(block);
  if (!Usable(g) || cell < 0) return;
  Drawdots(cell % g.nx, cell / g.nx, Blocktodots(block), g);
}

void Fillblock(int column, int row, const t_drawgeometry& g) {
  if (!Usable(g)) return;
  t_dotrows dots{};
  for (int i = 0; i < BLOCK_DOTS; i++) {
    std::uint32_t bits = 0;
    if (i % 2 == 0) {
      bits = 0x55555555u;
    } else if (row < 0 && i <= 23) {
      bits = 0;  // above the grid only the rows next to it carry the odd columns
    } else if (row >= g.rows && i >= 9) {
      bits = 0;  // likewise below
    } else if (column < 0) {
      bits = 0xAA000000u;
    } else if (column >= g.nx) {
      bits = 0x000000AAu;
    } else {
      bits = 0xAAAAAAAAu;
    }
    dots[i] = bits;
  }
  Drawdots(column, row, dots, g);
}

void Drawgrid(const t_drawgeometry& g, bool border) {
  if (!Usable(g)) return;
  const i64 gridwidth = i64{CELL_DOTS} * g.dx * g.nx + g.px;
  const i64 bottomline = g.gridborder + i64{CELL_DOTS} * g.dy * g.rows;
  for (int m = 0; m <= g.rows; m++) {
    const i64 y = g.gridborder + i64{CELL_DOTS} * g.dy * m;
    if (border) {
      Fillrect(g, 0, y, g.width, g.py, 0);
    } else {
      Fillrect(g, g.gridborder, y, gridwidth, g.py, 0);
    }
  }
  for (int c = 0; c <= g.nx; c++) {
    const i64 x = g.gridborder + i64{CELL_DOTS} * g.dx * c;
    if (border) {
      Fillrect(g, x, 0, g.px, g.height, 0);
    } else {
      const i64 top = g.gridborder + g.py;
      Fillrect(g, x, top, g.px, bottomline + g.py - top, 0);
    }
  }
}

namespace {

// The PDF, created with its first sheet; 0, or -1 when it cannot be created
// and the job has been stopped.
int Openpdf(t_printdata& pd) {
  if (!pd.pdf) {
    // Name bytes 31.. are a terminator and the salt: only the name goes in.
    const t_superblock sb = Unpacksuperblock(pd.superblock);
    char title[STATUS_BYTES];
    std::snprintf(title, sizeof title, "Glyphsafe - %.31s", reinterpret_cast<const char*>(sb.name));
    pd.pdf = std::make_unique<Pdffile>();
    const bool created =
        pd.pdffd >= 0 ? pd.pdf->Createonfd(pd.pdffd, title) : pd.pdf->Create(pd.outbmp, title, pd.overwrite != 0);
    if (!created) {
      Reporterror(pd.pdf->Failure().c_str());
      Stopprinting(pd);
      return -1;
    }
  }
  return 0;
}

// One sheet of the PDF; 0, or -1 when it failed and the job has been stopped.
int Addpdfpage(t_printdata& pd, const t_drawgeometry& g) {
  if (Openpdf(pd) != 0) return -1;
  t_pdfpage page;
  page.paperwidth = pd.paperwidth;
  page.paperheight = pd.paperheight;
  page.left = pd.leftmargin;
  page.top = pd.topmargin;
  page.width = g.width;
  page.height = g.height;
  page.ppix = pd.ppix;
  page.ppiy = pd.ppiy;
  if (!pd.pdf->Addpage(page, g.bits)) {
    const int error = errno;
    Reporterror(Outputfailuretext("Unable to save PDF file", pd.pdffd >= 0 ? "-" : pd.outbmp, Outputresult::cannotwrite,
                                  error)
                    .c_str());
    Stopprinting(pd);
    return -1;
  }
  return 0;
}

// One page to the printer, with its header and footer; 0, or -1 when it
// failed and the job has been stopped.
int Printpage(t_printdata& pd, const t_drawgeometry& g, int npages) {
  t_printerpage page;
  page.pixels = g.bits;
  page.width = g.width;
  page.height = g.height;
  page.left = pd.leftmargin;
  page.top = pd.topmargin + pd.titleheight;
  page.textcentre = pd.leftmargin + pd.width / 2;
  if (pd.printheader != 0) {
    const t_superblock sb = Unpacksuperblock(pd.superblock);
    char time[STATUS_BYTES] = {};
    Filetimetotext(pd.modified, time, sizeof time);
    char text[STATUS_BYTES * 2];
    if (pd.recovery.active != 0) {
      std::snprintf(text, sizeof text, "%.31s [%s, %u bytes] - recovery page %i of %i", pd.recovery.dataname.c_str(),
                    time, pd.recovery.dataorigsize, pd.page + 1, npages);
    } else {
      std::snprintf(text, sizeof text, "%.64s [%s, %u bytes] - page %i of %i", reinterpret_cast<const char*>(sb.name),
                    time, pd.origsize, pd.page + 1, npages);
    }
    page.title = text;
    std::snprintf(text, sizeof text, "Recommended scanner resolution %i dots per inch",
                  std::max(pd.ppix * 3 / pd.dx, pd.ppiy * 3 / pd.dy));
    page.footer = text;
    page.titletop = pd.topmargin;
    page.footertop = pd.topmargin + pd.titleheight + g.height + pd.ppiy / 24;
  }
  if (!pd.printer->Printpage(page)) {
    Reporterror("Unable to print");
    Stopprinting(pd);
    return -1;
  }
  return 0;
}

// The cells of the page in drawing order, each with the block it gets: the
// superblock copies, every group's data blocks and its recovery block, and
// superblock copies in the cells left over. Seals the page's superblock.
std::vector<t_celldraw> Gathercells(t_printdata& pd, const t_pagecontent& c, bool custom, i64 offset) {
  const int r = pd.redundancy;
  const auto cellof = [&](int slot) { return custom ? geomcells[slot] : Defaultcell(slot, pd.nx, c.nstring, r); };
  t_superblock sb = Unpacksuperblock(pd.superblock);
  sb.page = static_cast<std::uint16_t>(pd.page + 1);
  Packsuperblock(sb, pd.superblock);
  // Each block is sealed on its own copy when it is drawn.
  Sealblock(pd.superblock);
  std::vector<t_celldraw> draws;
  draws.reserve(static_cast<std::size_t>(c.rows) * static_cast<std::size_t>(pd.nx) + static_cast<std::size_t>(r) + 1);
  for (int k = 0; k <= r; k++) draws.push_back({cellof(k), pd.superblock});

  const std::size_t streamend = std::min<std::size_t>(pd.alignedsize, pd.buf.size());
  for (int group = 0; group < c.nstring; group++) {
    const i64 o = offset + i64{group} * r * DATA_BYTES;
    t_data recovery{};
    recovery.addr = Recoveryaddr(static_cast<std::uint32_t>(o), r);
    Initrecovery(recovery.data);
    for (int j = 0; j < r; j++) {
      const i64 at = o + i64{j} * DATA_BYTES;
      t_data block{};
      block.addr = static_cast<std::uint32_t>(at);
      if (static_cast<std::size_t>(at) < streamend) {
        const std::size_t n = std::min<std::size_t>(DATA_BYTES, streamend - static_cast<std::size_t>(at));
        std::memcpy(block.data, pd.buf.data() + at, n);
      }
      Xorblockdata(recovery.data, block.data);
      if (at > MAX_STREAM_OFFSET) {
        // Past the end of the longest stream an offset no longer fits its 28
        // bits and would read as a recovery address; the block is all zero
        // and needed by no reader, so a superblock copy takes its cell.
        draws.push_back({cellof(r + 1 + group * r + j), pd.superblock});
        continue;
      }
      draws.push_back({cellof(r + 1 + group * r + j), block});
    }
    draws.push_back({cellof(r + 1 + c.nstring * r + group), recovery});
  }
  for (int cell = c.layoutcells; cell < c.rows * pd.nx; cell++) draws.push_back({cell, pd.superblock});
  return draws;
}

// The page's bitmap and grid; false (after the report) when the page does
// not fit the bitmap made for it.
bool Pagebitmap(t_printdata& pd, const t_pagecontent& c, t_drawgeometry& g) {
  const i64 pageheight = i64{CELL_DOTS} * pd.dy * c.rows + pd.py + 2 * i64{pd.gridborder};
  const i64 pagebytes = i64{pd.width} * pageheight;
  if (pageheight > pd.height || pagebytes > static_cast<i64>(pd.filebits.size())) {
    Reporterror("Low memory, can't create bitmap");
    Stopprinting(pd);
    return false;
  }
  g.bits = std::span<std::uint8_t>(pd.filebits).first(static_cast<std::size_t>(pagebytes));
  g.width = pd.width;
  g.height = static_cast<int>(pageheight);
  g.gridborder = pd.gridborder;
  g.nx = pd.nx;
  g.rows = c.rows;
  g.dx = pd.dx;
  g.dy = pd.dy;
  g.px = pd.px;
  g.py = pd.py;
  g.dotcolor = pd.dotcolor;
  return true;
}

// Writes the drawn page to its bitmap file: the page before was written
// while this one was drawn, and this one is written while the next is drawn.
void Writepagefile(t_printdata& pd, const t_drawgeometry& g, const t_pagecontent& c, i64 offset) {
  const std::string name = Pagefilename(pd.outbmp, Outputpage(pd), Outputpages(pd, c.npages));
  t_bitmapinfo bmi = pd.bmi;
  bmi.height = g.height;
  bmi.xpelspermeter = Pixelspermetre(pd.ppix);
  bmi.ypelspermeter = Pixelspermetre(pd.ppiy);
  t_pagewritten before = Finishpagewrite();
  if (!Pagewritten(pd, before)) return;
  // The last page, or one without memory for a second buffer, is written at once.
  const bool last = pd.page >= pd.lastpage || offset + i64{pd.pagesize} >= pd.alignedsize;
  std::vector<std::uint8_t> next = std::move(before.pixels);
  try {
    if (!last && next.size() != pd.filebits.size()) next.assign(pd.filebits.size(), 255);
  } catch (const std::bad_alloc&) {
    next.clear();
  }
  if (last || next.size() != pd.filebits.size()) {
    const t_pagewritten w{name, Writebitmapfile(name.c_str(), bmi, g.bits, pd.overwrite != 0), {}};
    if (!Pagewritten(pd, w)) return;
  } else {
    Startpagewrite(name, bmi, std::move(pd.filebits), g.bits.size(), pd.overwrite != 0);
    pd.filebits = std::move(next);
  }
  pd.page++;
}

// Hands the drawn page to its output: the printer, the PDF or a bitmap file.
void Handoverpage(t_printdata& pd, const t_drawgeometry& g, const t_pagecontent& c, i64 offset) {
  if (pd.printer) {
    if (Printpage(pd, g, c.npages) == 0) pd.page++;
  } else if (pd.pdfoutput != 0) {
    if (Addpdfpage(pd, g) == 0) pd.page++;
  } else {
    Writepagefile(pd, g, c, offset);
  }
}

// The cover sheet before the first page, when the pages asked for start
// there; 0, or -1 when it failed and the job has been stopped.
int Outputcoversheet(t_printdata& pd) {
  if (pd.cover == 0 || pd.coverdone != 0 || pd.recovery.active != 0 || pd.recovery.firstpage != 0) return 0;
  pd.coverdone = 1;
  const std::vector<std::string> lines = Coversheet(pd);
  if (pd.printer) {
    if (pd.printer->Printtextpage(lines)) return 0;
    Reporterror("Unable to print");
    Stopprinting(pd);
    return -1;
  }
  if (pd.pdfoutput == 0) return 0;
  if (Openpdf(pd) != 0) return -1;
  if (pd.pdf->Addtextpages(pd.paperwidth * 72.0 / pd.ppix, pd.paperheight * 72.0 / pd.ppiy, lines)) return 0;
  Reporterror(Outputfailuretext("Unable to save PDF file", pd.pdffd >= 0 ? "-" : pd.outbmp, Outputresult::cannotwrite,
                                errno)
                  .c_str());
  Stopprinting(pd);
  return -1;
}

}  // namespace

void Printnextpage(t_printdata& pd) {
  const i64 offset = i64{pd.page} * pd.pagesize;
  t_pagecontent c;
  if (pd.pagesize == 0 || pd.page < 0 || offset >= pd.alignedsize || pd.page > pd.lastpage ||
      Pagecontent(pd.alignedsize, pd.pagesize, pd.page, pd.nx, pd.ny, pd.redundancy, c) != 0) {
    if (!Pagewritten(pd, Finishpagewrite())) return;
    // The recovery pages follow the data pages, as a file of their own.
    if (Startrecoverypages(pd) == 0) pd.step = 8;
    return;
  }
  char text[STATUS_BYTES];
  std::snprintf(text, sizeof text, "Processing page %i of %i...", Outputpage(pd) + 1, Outputpages(pd, c.npages));
  Message(text, 0);
  if (pd.outbmp[0] == '\0' && !pd.printer) {
    // Pages go to a printer only through a front end that has one.
    Reporterror("Unable to print");
    Stopprinting(pd);
    return;
  }
  if (Outputcoversheet(pd) != 0) return;

  // A custom placement is made for the data pages alone.
  const bool custom =
      pd.recovery.active == 0 && geommode == 1 && c.layoutcells == geomlen && geomlen <= GEOM_MAXCELLS;
  if (pd.recovery.active == 0) {
    geomapplied = geommode == 1 && custom ? 1 : 0;
    geomskipped = geommode == 1 && !custom ? 1 : 0;
  }

  t_drawgeometry g;
  if (!Pagebitmap(pd, c, g)) return;
  // The blocks are gathered in drawing order and drawn on the worker pool.
  std::vector<t_celldraw> draws = Gathercells(pd, c, custom, offset);
  Drawpage(g, pd.printborder != 0, draws);
  Handoverpage(pd, g, c, offset);
}

}  // namespace gs
