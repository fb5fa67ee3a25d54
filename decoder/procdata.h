#pragma once
// The one decoding job: the page image and everything found on it so far.
//
//   step 1 clear the views               step 5 horizontal grid lines
//   step 2 coarse raster position        step 6 prepare block decoding
//   step 3 dark and light levels         step 7 decode one cell
//   step 4 vertical grid lines           step 8 hand the page to the file slots

#include <cstdint>
#include <vector>

#include "codec/block.h"
#include "fileproc/fileproc.h"

namespace gs {

struct t_procdata {
  int step = 0;
  int mode = 0;                       // bit 0: best-quality decoding
  std::vector<std::uint8_t> data;     // grey image, sizex * sizey, row 0 = bottom of the picture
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
};

extern t_procdata procdata;

/// Performs one step of the job: one search stage, one cell, or the hand-over
/// of the page to the file slots. Nothing when its step lies outside 1..8.
/// Calls Updatebuttons when the step has become 0 (page finished, stopped or
/// failed). A failing step reports one text and sets step to 0.
void Nextdataprocessingstep(t_procdata& pd);

// Search stages: success advances step, failure reports and sets it to 0.
void Getgridposition(t_procdata& pd);
void Getgridintensity(t_procdata& pd);
void Getxangle(t_procdata& pd);
void Getyangle(t_procdata& pd);

/// Finds a regular sequence of dark lines in a profile of n samples. Returns
/// a quality (0 = nothing found); when above 0 writes the first line's
/// position and the line distance, both in samples.
float Findpeaks(const int* profile, int n, float* peak, float* pitch);

/// Reads the cell at (posx, posy): -1 no grid in the cell, 0..16 good with that
/// many bytes corrected, 17 unreadable.
int Decodeblock(t_procdata& pd, int posx, int posy, t_data* block);

}  // namespace gs
