#pragma once
// Drawing one page: block cells, filler cells around the grid, grid lines.
//
// A cell is 35 x 35 dot pitches; its grid line takes dot position 0, positions
// 1 and 34 stay blank and the block's 32 dots take positions 2..33. Pixel
// coordinates here are top-down (y = 0 is the top row), while the pixel
// buffer is stored bottom row first, as the bitmap file wants it.

#include <climits>
#include <cstdint>
#include <span>

#include "codec/block.h"

namespace gs {

/// The page bitmap being drawn and the geometry of its grid.
struct t_drawgeometry {
  std::span<std::uint8_t> bits;  // width x height bytes, bottom row first
  int width = 0;                 // bytes per row
  int height = 0;                // page height in pixels
  int gridborder = 0;
  int nx = 0, rows = 0;  // grid cells across, rows drawn
  int dx = 0, dy = 0;    // dot pitch
  int px = 0, py = 0;    // dot size
  int dotcolor = 0;      // pixel value of a dot
  // Only the pixel rows cliptop .. clipbottom - 1 (top-down) are drawn, so
  // that bands of one page can be drawn side by side.
  int cliptop = 0;
  int clipbottom = INT_MAX;
};

/// Seals `block` in place (CRC, then Reed-Solomon parity) and draws its dots
/// into cell `cell` (column cell mod nx, row cell / nx). Pixels outside the
/// bitmap are dropped, so a wrong cell cannot write outside the buffer.
void Drawblock(int cell, t_data& block, const t_drawgeometry& g);

/// Draws the filler pattern of the cell at grid `column`, `row` outside the
/// grid (column -1 or nx, row -1 or rows), dropping pixels outside the bitmap.
void Fillblock(int column, int row, const t_drawgeometry& g);

/// Draws the grid lines in value 0: across the whole bitmap with `border`,
/// otherwise only across the grid.
void Drawgrid(const t_drawgeometry& g, bool border);

}  // namespace gs
