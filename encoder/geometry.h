#pragma once
// Page geometry: how a page of block cells is measured out, how many stream
// bytes it carries, and in which cell each block goes. The encoding job and
// the layout planner of the control interface use the same arithmetic.
//
// Slots number the blocks of a page in the order they are generated:
//   0 .. r                      superblock copies
//   (r+1) + g*r + j             data block j of group g
//   (r+1) + nstring*r + g       recovery block of group g
// Cells are numbered row-major from the top-left cell, nx cells per row.
// Cells from layout_cells on are fill cells and always hold superblock copies.

#include <cstdint>
#include <span>

#include "encoder/pagesetup.h"

namespace gs {

inline constexpr int GEOM_MAXCELLS = 16384;
inline constexpr int DEFAULT_PPI = 600;     // pixels per inch when no printer tells
inline constexpr int A4_WIDTH_MILS = 8270;  // A4 in thousandths of an inch
inline constexpr int A4_HEIGHT_MILS = 11690;
inline constexpr int MAX_REDUNDANCY = 15;  // the recovery address holds it in 4 bits

// Custom placement and capacity, set through the control interface; zero at
// start and never saved.
extern int geommode;                  // 1 = geomcells is in force
extern int geomcells[GEOM_MAXCELLS];  // cell of slot s
extern int geomlen;                   // slots covered by geomcells
extern int geompack;                  // 1 = pack pages to the grid's capacity
extern int geomapplied;               // last rendered page used geomcells
extern int geomskipped;               // last rendered page could not use geomcells
/// Working list that a caller fills before asking geom_isperm.
extern int geomlist[GEOM_MAXCELLS];

/// What the page arithmetic starts from.
struct t_pageinput {
  int ppix = 0, ppiy = 0;               // output pixels per inch
  int paperwidth = 0, paperheight = 0;  // paper (or printable area) in pixels
  const t_pagesetup* setup = nullptr;   // margins and their unit; null = none given
  int titleheight = 0, infoheight = 0;  // pixels reserved for header and footer
  int dpi = 0;                          // dot raster
  int dotpercent = 0;                   // dot size in percent of the pitch
  int redundancy = 0;                   // data blocks per group
  int printborder = 0;
  bool bitmapoutput = true;  // a blank 25-pixel border without printborder
  int pack = 0;              // geompack
};

/// The page measured out, in pixels unless said otherwise.
struct t_pagegeometry {
  int leftmargin = 0, rightmargin = 0, topmargin = 0, bottommargin = 0;
  int dx = 0, dy = 0;  // dot pitch
  int px = 0, py = 0;  // dot size
  int gridborder = 0;
  int nx = 0, ny = 0;          // grid in cells
  int width = 0, height = 0;   // bitmap, width a multiple of 4
  std::uint32_t pagesize = 0;  // stream bytes per full page
};

/// What one page of a stream carries.
struct t_pagecontent {
  std::uint32_t offset = 0;  // stream offset of the page's first data block
  std::uint32_t bytes = 0;   // stream bytes on the page
  int npages = 0;            // pages of the whole stream
  int nstring = 0;           // groups on the page
  int layoutcells = 0;       // (nstring + 1) x (r + 1)
  int rows = 0;              // grid rows drawn
};

/// A plan for the control interface: the page of a stream as the current
/// settings would lay it out.
struct t_geomplan {
  int nx = 0, ny = 0, rows = 0, nstring = 0, npages = 0, dx = 0, px = 0;
  int layoutcells = 0;
  std::uint32_t pagesize = 0;
};

/// The largest page bitmap the job allocates; a page set-up that asks for
/// more is treated like memory that cannot be had.
extern std::uint64_t maxbitmapbytes;

/// Paper size in pixels for bitmap output: the page set-up's paper in its
/// unit, or A4 when it gives no unit or no paper size. Values that do not fit
/// an int give 0.
void Bitmappaper(const t_pagesetup& setup, int ppix, int ppiy, int& width, int& height);

/// Measures out a page: margins, dot pitch and size, border, grid, bitmap
/// size and page capacity. Returns 0, or -1 when the printable area cannot
/// hold a usable grid (fewer than 3 rows, no more columns than `redundancy`,
/// fewer than 2 x (redundancy + 1) cells), when `dpi` is not positive or
/// `redundancy` lies outside 1..15, or when the page would not fit the
/// integer ranges of the bitmap file. `out` is filled as far as it got.
int Pagegeometry(const t_pageinput& in, t_pagegeometry& out);

/// True when the bitmap of `geometry` is larger than maxbitmapbytes.
bool Bitmaptoolarge(const t_pagegeometry& geometry);

/// The content of 0-based page `page` of a stream of `streamsize` bytes cut
/// into pages of `pagesize` bytes on a grid of nx x ny cells with groups of
/// `groupsize` data blocks. Returns 0, or -1 when the arguments are unusable
/// (pagesize 0, a grid of no cells, groupsize below 1) or the page lies at
/// or beyond the end of the stream; the page count is filled in either way.
int Pagecontent(std::uint32_t streamsize, std::uint32_t pagesize, int page, int nx, int ny, int groupsize,
                t_pagecontent& out);

/// The default cell of `slot` on a page of `nstring` groups of `groupsize`
/// data blocks, nx cells per row. Rows of the (r + 1) x (nstring + 1) layout
/// are rotated when they are at least as wide as the grid, so that the blocks
/// of one group do not stack in one grid column. Returns -1 for a slot
/// outside 0 .. layout_cells - 1 or unusable arguments.
int Defaultcell(int slot, int nx, int nstring, int groupsize);

/// Page `page` (1-based) of a stream of `datasize` bytes, laid out with the
/// current settings (dpi, dotpercent, redundancy, printborder, geompack), the
/// page set-up and the printer resolution (300 per axis when unknown). Returns
/// layout_cells, or -1 when no layout exists (printable area too small, page
/// out of range, datasize 0).
int geom_pagelayout(std::uint32_t datasize, int page, t_geomplan& out);

/// Writes the default cell of every slot 0 .. layout_cells - 1 into `cells`
/// for a page of grid width `nx` and `nstring` groups, with the redundancy
/// setting. Returns the number of cells written, or -1 when `cells` is too
/// small or the arguments are unusable.
int geom_order(int nx, int nstring, std::span<int> cells);

/// 1 when geomlist[0 .. len-1] is a permutation of 0 .. len-1, else 0 (also
/// for len outside 1..16384).
int geom_isperm(int len);

}  // namespace gs
