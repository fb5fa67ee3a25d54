#pragma once
// The dot raster of one cell in the block window, and reading the window's
// dots with it. Shared by the reference reading and the second line.

#include <functional>

#include "codec/block.h"
#include "decoder/procdata.h"
#include "decoder/recognizebits.h"

namespace gs {

struct t_raster {
  float x0, y0;  // centre of dot column 0 and dot row 0
  float dx, dy;  // dot pitch
};

/// Turns a dot grid into a block: Recognizebits, Recognizeerasures, or a
/// caller's own look at the grids.
using t_recognizer = std::function<int(t_data* block, const t_dotgrid& grid, t_procdata& pd)>;

/// The raster of a cell whose grid lines lie at xp (vertical) and yp
/// (horizontal) in the block window, with cell pitches xs and ys; also keeps
/// them as the cell's blockxpeak .. blockystep.
t_raster Cellraster(t_procdata& pd, float xp, float xs, float yp, float ys);

/// Reads the block window in `buf1` with `ras`: dot sizes 1..maxdotsize, the
/// plain and the per-tile raster, in normal or best-quality mode. Returns
/// 0..16 corrected bytes, or 17.
int Readraster(t_procdata& pd, const t_raster& ras, t_data* block, const t_recognizer& recognize);

}  // namespace gs
