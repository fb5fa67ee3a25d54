#pragma once
// The block window: one grid cell and a margin around it, resampled upright
// from the page along the grid's shear, optionally sharpened, with its column
// and row sums.

#include "decoder/procdata.h"

namespace gs {

/// Fills the block window of the cell (posx from the left, posy from the top)
/// from the grey image of `pd`, using the page grid (`xpeak`, `xstep`,
/// `xangle`, `ypeak`, `ystep`, `yangle`, `blockborder`, `nposy`). Samples into
/// `buf2` and sharpens into `buf1` when `sharpfactor` > 0, else samples into
/// `buf1`; sets `unsharp` and `sharp` (always `buf1`) and fills `bufx` and
/// `bufy` with the column and row sums of `buf1`. Pixels that fall outside the
/// image read as `cmax` (paper).
/// Rows that the last window read in the same grid column shares with this
/// one are copied from it (`columns`, posx modulo its size, when not empty)
/// instead of being sampled again: the picture must not change between the
/// cells of a page, only before a cell is read again.
/// Returns false, touching nothing, when the buffers do not match
/// `bufdx` x `bufdy`, the image does not match `sizex` x `sizey`, or the grid
/// puts the window absurdly far off the image.
bool Sampleblockwindow(t_procdata& pd, int posx, int posy);

}  // namespace gs
