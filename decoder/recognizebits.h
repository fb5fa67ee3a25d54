#pragma once
// Turning a 32 x 32 grid of dot brightnesses into a block that passes
// Reed-Solomon correction and the block CRC.

#include <array>
#include <cstdint>

#include "codec/block.h"
#include "decoder/procdata.h"
#include "fileproc/pairrepair.h"

namespace gs {

/// Mean brightness of each dot: grid[r][col], r = dot row from the bottom of
/// the cell, col = dot column from the left.
using t_dotgrid = std::array<std::array<int, BLOCK_DOTS>, BLOCK_DOTS>;

/// Dots of a grid singled out, in the grid's layout: bit col of mask[r].
using t_dotmask = std::array<std::uint32_t, BLOCK_DOTS>;

/// The threshold variant (0..8) that gave the last passing block in normal
/// mode. It is tried first on the next block, on this page and the next.
/// This is the job's thread's; a cell reader on a worker thread keeps its own.
extern int lastgood;

/// The threshold start of the calling thread: `lastgood`, or a worker's own
/// once Startreaderlastgood was called on it.
int& Threadlastgood();
/// Makes the calling (worker) thread keep its own threshold start, from `start`.
void Startreaderlastgood(int start);

/// Reads `grid` as a block. Tries the orientations 0..7 (only
/// `pd.orientation` once that is known, >= 0) and, for each, the nine
/// threshold variants starting at `lastgood`. Thresholds are taken relative to
/// the grid's mean filtered brightness and `pd.cmin` .. `pd.cmax`; neighbours
/// outside the grid count as `pd.cmax`.
/// Normal mode (bit 0 of `pd.mode` clear): the first block that passes is
/// written to `block`, its orientation to `pd.orientation` and its variant to
/// `lastgood`; `pd.uncorrected` receives each attempt as read.
/// Best-quality mode: every variant is tried and the passing block with the
/// fewest corrected bytes is written to `block`, its reading before correction
/// to `pd.uncorrected`.
/// Returns the number of corrected bytes (0..16), or 17 when nothing passed;
/// `block` is then of no use.
int Recognizebits(t_data* block, const t_dotgrid& grid, t_procdata& pd);

/// A second reading of `grid` for cells Recognizebits could not read: as
/// Recognizebits in normal mode, but every reading also marks the bytes whose
/// dots lie nearest to the threshold as erasures (growing sets of them), so
/// Reed-Solomon repairs up to 24 doubtful bytes. `lastgood` stays as it was.
/// Returns the corrected bytes (at most 16 are reported), or 17.
int Recognizeerasures(t_data* block, const t_dotgrid& grid, t_procdata& pd);

/// As Recognizeerasures for a grid some of whose dots cannot be seen
/// (`hidden`): the bytes holding them are erased first, the most hidden
/// first, then the least certain others up to the erasure budget; where
/// that fails, only the hidden dots are taken as unknown bits, then also
/// the least certain others, and solved from the block's parity checks.
/// Tries the first three threshold variants from `lastgood` on. 17 at once
/// when no dot is hidden.
int Recognizehidden(t_data* block, const t_dotgrid& grid, t_procdata& pd, const t_dotmask& hidden);

/// The reading of `grid` in the page's orientation (0 while unknown) with
/// the threshold variant `lastgood`, uncorrected, and per byte the margin of
/// its least certain dot, for group pair repair; a byte holding a dot of
/// `hidden` gets margin 0.
void Readdoubtful(const t_dotgrid& grid, const t_procdata& pd, t_doubtfulread* out, const t_dotmask& hidden = {});

}  // namespace gs
