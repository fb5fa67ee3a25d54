#pragma once
// The one decoding job: the page image and everything found on it so far.
//
//   step 1 clear the views               step 5 horizontal grid lines
//   step 2 coarse raster position        step 6 prepare block decoding
//   step 3 dark and light levels         step 7 decode one cell
//   step 4 vertical grid lines           step 8 hand the page to the file slots
//   step 9 (before step 1) wait for the page being read

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/block.h"
#include "decoder/scanfiles/greypixels.h"
#include "fileproc/fileproc.h"
#include "fileproc/pairrepair.h"

namespace gs {

// What a block window's pixels depend on besides its position.
struct t_windowkey {
  float xangle = 0, yangle = 0, sharpfactor = 0;
  int cmin = 0, cmax = 0, bufdx = 0, bufdy = 0, sizex = 0, sizey = 0;
  const std::uint8_t* image = nullptr;
  bool operator==(const t_windowkey&) const = default;
};

// The last block window read in one grid column: the window of the cell
// below shares most of its rows (see Sampleblockwindow).
struct t_columnwindow {
  bool valid = false;
  int x0 = 0, y0 = 0;
  t_windowkey key;
  std::vector<std::uint8_t> resampled, sharpened;
};

// What the second line of reading leaves of one cell for the end of the
// page. SECOND_DOUBTFUL: the cell had a grid but could not be read; `read` is
// its likeliest reading, for group pair repair. SECOND_LATER (SECOND_LATER_BAD
// when it was counted unreadable): it failed before the page's orientation
// was known and is read again at the end of the page.
inline constexpr std::uint8_t SECOND_NONE = 0, SECOND_DOUBTFUL = 1, SECOND_LATER = 2, SECOND_LATER_BAD = 3;
struct t_secondcell {
  std::uint8_t state = SECOND_NONE;
  bool counted = false;  // SECOND_DOUBTFUL: the cell was counted unreadable (17)
  // SECOND_DOUBTFUL: the likeliest reading; held apart, as few cells have one
  // and a page has thousands of cells.
  std::shared_ptr<const t_doubtfulread> read;
};

struct t_procdata {
  int step = 0;
  int mode = 0;                       // bit 0: best-quality decoding
  t_greypixels data;                  // grey image, sizex * sizey, row 0 = bottom of the picture
  // A cell reader's copy of the job leaves `data` empty and reads the job's
  // image through this (not owned).
  const t_greypixels* shareddata = nullptr;
  int sizex = 0, sizey = 0;
  int gridxmin = 0, gridxmax = 0;
  int gridymin = 0, gridymax = 0;
  int searchx0 = 0, searchx1 = 0;     // search window, end exclusive
  int searchy0 = 0, searchy1 = 0;
  int cmean = 0, cmin = 0, cmax = 0;
  float sharpfactor = 0;
  float xpeak = 0, xstep = 0, xangle = 0;
  float ypeak = 0, ystep = 0, yangle = 0;
  float blockborder = 0;
  int bufdx = 0, bufdy = 0;
  std::vector<std::uint8_t> buf1, buf2;  // block windows, bufdx * bufdy
  std::vector<int> bufx;              // bufdx column sums
  std::vector<int> bufy;              // bufdy row sums
  std::vector<t_columnwindow> columns;  // windows kept for column posx % size; empty: none
  const std::uint8_t* unsharp = nullptr;  // the window as sampled (not owned)
  const std::uint8_t* sharp = nullptr;    // the window recognised (not owned)
  float blockxpeak = 0, blockypeak = 0;
  float blockxstep = 0, blockystep = 0;
  int nposx = 0, nposy = 0;
  int posx = 0, posy = 0;
  t_data uncorrected = {};
  std::vector<t_block> blocklist;     // room for nposx * nposy blocks
  t_superblock superblock = {};       // addr 0: none read yet
  int maxdotsize = 0;
  int orientation = 0;                // 0..7, -1 while unknown
  int ngood = 0, nbad = 0, nsuper = 0;
  std::uint32_t nrestored = 0;
  int pageretry = 0;                  // readings of the whole page again (Retrypage)
  int blindreads = 0;                 // cells read in every orientation without a pass, this reading
  int orientprobes = 0;               // cells the second line read in every orientation, this reading
  int nextorientprobe = 0;            // first cell index the next such reading may take
  // Per cell (nposx * nposy, row-major from the top): what the second line
  // of reading left for the end of the page (t_secondcell).
  std::vector<t_secondcell> secondcells;
  // A cell reader's copy leaves `secondcells` empty and writes the entries of
  // the cells it reads into the job's (not owned; see Secondcells).
  std::vector<t_secondcell>* sharedsecondcells = nullptr;
};



/// The job's per-cell records of the second line, also from a cell reader's
/// copy of the job: each reader touches only the cells it reads.
inline std::vector<t_secondcell>& Secondcells(t_procdata& pd) {
  return pd.sharedsecondcells != nullptr ? *pd.sharedsecondcells : pd.secondcells;
}

extern t_procdata procdata;

/// The step of a job whose page is still being read on a thread of its own
/// (see Readscanpagesapart); it goes on to step 1 once the page is there.
inline constexpr int STEP_READPAGE = 9;

/// Performs one step of the job: the wait for its page, one search stage, one
/// cell, or the hand-over of the page to the file slots. Nothing when its
/// step lies outside 1..9.
/// Calls Updatebuttons when the step has become 0 (page finished, stopped or
/// failed). A failing step reports one text and sets step to 0.
void Nextdataprocessingstep(t_procdata& pd);

// Search stages: success advances step, failure reports and sets it to 0.

/// Coarse contrast map of the picture (at most 256 x 256 sample points):
/// sets gridxmin..gridxmax and gridymin..gridymax, the range that holds dots.
/// Fails with "Bitmap is too small to process" below 97 pixels either way.
void Getgridposition(t_procdata& pd);
/// Takes a window of at most 1024 x 1024 pixels centred on the dotted range
/// (searchx0..searchx1, searchy0..searchy1) and measures its mean, dark and
/// light levels (cmean, cmin, cmax) and the first sharpening strength.
/// Fails with "No image" when there is no light level above the dark one.
void Getgridintensity(t_procdata& pd);
/// Finds the vertical grid lines in the window: tries 103 slopes of +-102/1024
/// and keeps the clearest period (xpeak at y = 0, xstep, xangle). Fails with
/// "No grid" when no slope shows a period or the pitch is below 32 pixels.
void Getxangle(t_procdata& pd);
/// The same for the horizontal lines (ypeak at x = 0, ystep, yangle). Fails
/// with "No grid" also when ystep lies outside 0.4 .. 2.5 times xstep.
void Getyangle(t_procdata& pd);

/// Finds a regular sequence of dark lines in a profile of n samples (the first
/// 1024 are used). Returns a quality, the mean depth of the lines paired for
/// the fit (0 = nothing found: n <= 16, fewer than two lines, no distance of
/// 16 samples or more); when above 0 writes the first line's position and the
/// line distance, both in samples. A line cut by either end of the profile is
/// ignored. Null pointers give 0. A line counts when it is deeper than
/// `linedepth` times the deepest one.
inline constexpr float LINE_DEPTH = 0.75f;
float Findpeaks(const int* profile, int n, float* peak, float* pitch, float linedepth = LINE_DEPTH);

/// Reads the cell at (posx from the left, posy from the top) with the page
/// grid of `pd`: resamples it into the block window, finds the cell's own
/// grid lines and tries dot sizes 1..maxdotsize, nine shifts of the dot raster
/// and a per-tile choice among them. Normal mode takes the first block that
/// passes; best-quality mode (bit 0 of mode) the one with fewest corrections.
/// Returns -1 when the cell shows no grid (or the buffers do not match
/// bufdx x bufdy), 0..16 when `block` passed with that many bytes corrected,
/// 17 when the cell could not be read. Sets unsharp, sharp, the block* grid
/// fields, uncorrected and, on a pass, orientation.
int Decodeblock(t_procdata& pd, int posx, int posy, t_data* block);

}  // namespace gs
