#pragma once
// Pixel access and number conversions shared by the grid search and the block
// reader. The grey image keeps the bitmap's row order: row 0 is the bottom of
// the picture and y grows upwards, which the searches' truncations rely on.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "decoder/procdata.h"

namespace gs {

/// The grey image of the job, also from a cell reader's copy of it.
inline const t_greypixels& Greyimage(const t_procdata& pd) {
  return pd.shareddata != nullptr ? *pd.shareddata : pd.data;
}

/// Grey value at (x, y), y counted upwards from the bottom row. The caller
/// keeps 0 <= x < sizex and 0 <= y < sizey.
inline int Pixel(const t_procdata& pd, int x, int y) {
  return pd.data[static_cast<std::size_t>(y) * static_cast<std::size_t>(pd.sizex) + static_cast<std::size_t>(x)];
}

/// Truncation towards zero that stays defined for any float: values beyond
/// the int range (and NaN) land on the range's ends (NaN on the lower one), so
/// a wild grid from a bad scan only yields positions that fail bounds checks.
inline int Truncint(double v) {
  if (!(v > -2147483648.0)) return std::numeric_limits<int>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

}  // namespace gs
