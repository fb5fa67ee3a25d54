/*
 * Turns the decoding job's step and cell counters into one percentage, and the decoder's status
 * text into the words shown beside the bar.
 */
#include "cli/decodeprogress.h"

#include <cstdio>

#include "decoder/procdata.h"

namespace gs::cli {

namespace {
constexpr int SEARCH_STEPS = 6;  // steps 1..6 find the raster and the grid
constexpr int SEARCH_PERCENT = 10;
constexpr int CELLS_PERCENT = 85;
}  // namespace

int Decodepercent(const t_procdata& pd) {
  if (pd.step <= 0) return 100;
  // Step 4 gives (4 - 1) * 10 / 6 = 5.
  if (pd.step <= SEARCH_STEPS) return (pd.step - 1) * SEARCH_PERCENT / SEARCH_STEPS;
  if (pd.step == 7) {
    const long long cells = static_cast<long long>(pd.nposx) * pd.nposy;
    const long long done = static_cast<long long>(pd.nposx) * pd.posy + pd.posx;
    if (cells <= 0) return SEARCH_PERCENT;
    // On a 10 by 20 grid, posx 5 and posy 10 make 105 of 200 cells: 10 + 44 = 54.
    return SEARCH_PERCENT + static_cast<int>(done * CELLS_PERCENT / cells);
  }
  return SEARCH_PERCENT + CELLS_PERCENT;
}

std::string Progresstext(const std::string& page, const std::string& text) {
  int width = 0, height = 0;
  if (std::sscanf(text.c_str(), "TWAIN image %d*%d px acquired", &width, &height) == 2)
    return page + ": read, " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  return page + ": " + text;
}

}  // namespace gs::cli
