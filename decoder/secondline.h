#pragma once
// The second line of reading: tried only where the reference reading found
// no grid in a cell's window (-1) or read nothing that passed (17), or a page
// gave no superblock. It keeps no state of its own: what it leaves for the
// end of the page goes into the record's per-cell `secondcells`.

#include <vector>

#include "codec/block.h"
#include "decoder/dotraster.h"
#include "decoder/procdata.h"

namespace gs {

/// Reads the cell again from its block window, which holds the cell as the
/// reference reading sampled it. A window axis that shows no grid, or a pitch
/// far from the page's, takes its line from the page grid, which predicts
/// where the cell's lines are (a stain or shadow on one line, a fold), or
/// from the dark line nearest that prediction in the window as sampled
/// (perspective moves a cell off a straight grid); then every raster is read
/// again with the least certain bytes as erasures, with its dots interpolated
/// at their centres (moire, halftone), and with its dots unblurred against
/// their neighbours (a blurred photo). A cell is tried only when it shows
/// dots, at the page's levels or, under uneven light, at its own.
/// Returns 0..16 as Decodeblock does for a block that passed the CRC and
/// Reed-Solomon, else `first` unchanged; a cell that had a grid then leaves
/// its likeliest reading in `secondcells` for group pair repair. Before the
/// page's orientation is known it only marks the cell SECOND_LATER (or
/// SECOND_LATER_BAD for a result of 17). `lastgood` is left as it was, so
/// the cells after it read as they would without this reading.
int Readagain(t_procdata& pd, int posx, int posy, t_data* block, int first);

/// Whether the dot area of `ras` in the block window (`buf1`) is flat: its
/// pixels, but for a two-hundredth at either end, span less than an eighth of
/// the page's levels. Blank paper between grid lines and solid stains are
/// flat; no block can be read there, so no reading is tried, which bounds
/// the work on a page that holds no dots. Asked only while the page's
/// orientation is not known.
bool Flatcell(const t_procdata& pd, const t_raster& ras);

/// Whether the cell is to be read while the page's orientation is not known,
/// in all eight orientations. A page that shows dots but no block is read so
/// for a bounded number of cells, then at cells spread over the rest of it;
/// the cells passed over are marked by Readagain and read once a block has
/// given the orientation. Counts the cells so read that gave nothing.
bool Readblind(t_procdata& pd, int posx, int posy);
void Countblind(t_procdata& pd, int result);

/// A cell Readagain could not try because the page's orientation was not
/// known yet; `counted` when it was counted unreadable (17), not without a
/// grid (-1).
struct t_latercell {
  int x, y;
  bool counted;
};

/// The cells marked for later, in cell order.
std::vector<t_latercell> Cellsforlater(const t_procdata& pd);

/// At the end of a page whose label was read, when the file's last data
/// block belongs on it and was not read: the failed cells (at most eight)
/// whose reading shows that block's zero end flat, to be read again now
/// that its address and length are known.
std::vector<t_latercell> Cellsfortail(const t_procdata& pd);

/// The failed reads that Readagain kept on this page, in cell order.
std::vector<t_doubtfulread> Doubtfulreads(const t_procdata& pd);

/// For a second grid search after "No grid": samples of a profile with no
/// pixel behind them (count 0) take the value of the nearest sample that has
/// some, instead of 0, which a turned picture on a tight crop shows as a
/// black line at the profile's start. Nothing changes without such samples.
void Fillnearest(int* profile, const int* count, int n);

/// At the end of a page that gave no superblock: prepares one more reading
/// of the whole page and returns true with `step` set to go on, or false when
/// the page has been read every way. First, when one grid pitch is about
/// twice the other (the search locked onto every other line of a turned,
/// tightly cropped page), the page is read with that pitch halved; then the
/// grid lines are searched again down to SHALLOW_LINE_DEPTH of the deepest
/// (a halftone screen whose period does not divide the grid pitch lightens
/// the lines by their phase against it, and the search locks onto every
/// second or third line), and the page read with that grid where its pitch
/// differs; then the picture is replaced by its 2 x 2 average (moire of a
/// scan slightly off the print resolution, a copier's halftone) and searched
/// from the start.
bool Retrypage(t_procdata& pd);

/// The share of the deepest line's depth a grid line must reach in the page
/// grid search: LINE_DEPTH, or SHALLOW_LINE_DEPTH while Retrypage searches
/// again.
inline constexpr float SHALLOW_LINE_DEPTH = 0.3f;
float Gridlinedepth(const t_procdata& pd);

}  // namespace gs
