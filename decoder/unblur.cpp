/*
 * Sharpens a grid of dots into floats, finds its low and high levels by partial sorting of a copy,
 * and maps those two linearly onto the caller's dark and light.
 */
#include "decoder/unblur.h"

#include <algorithm>
#include <cmath>

namespace gs {

namespace {

constexpr int NDOTS = BLOCK_DOTS * BLOCK_DOTS;
// The grid's own levels: a few percent in from either end, so that single
// stray dots do not set them.
constexpr int LOW_RANK = NDOTS * 3 / 100, HIGH_RANK = NDOTS - 1 - LOW_RANK;

}  // namespace

t_dotgrid Unblurdots(const t_dotgrid& grid, float strength, int dark, int light) {
  std::array<std::array<float, BLOCK_DOTS>, BLOCK_DOTS> sharp{};
  std::array<float, NDOTS> sorted{};
  const auto at = [&](int r, int c) {
    return static_cast<float>(grid[static_cast<std::size_t>(std::clamp(r, 0, BLOCK_DOTS - 1))]
                                  [static_cast<std::size_t>(std::clamp(c, 0, BLOCK_DOTS - 1))]);
  };
  for (int r = 0; r < BLOCK_DOTS; r++)
    for (int c = 0; c < BLOCK_DOTS; c++) {
      const float centre = at(r, c);
      const float around = (at(r - 1, c) + at(r + 1, c) + at(r, c - 1) + at(r, c + 1)) / 4;
      // With strength 0.5, a dot of 100 among neighbours averaging 140 becomes 80.
      const float v = centre + strength * (centre - around);
      sharp[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = v;
      sorted[static_cast<std::size_t>(r * BLOCK_DOTS + c)] = v;
    }
  std::nth_element(sorted.begin(), sorted.begin() + LOW_RANK, sorted.end());
  // Must be read before the next partition, which starts at this element and may move it.
  const float lo = sorted[LOW_RANK];
  std::nth_element(sorted.begin() + LOW_RANK, sorted.begin() + HIGH_RANK, sorted.end());
  const float hi = sorted[HIGH_RANK];
  // A spread below 1 would make the scale below explode or divide by zero.
  if (!(hi - lo >= 1)) return grid;
  // With lo 50, hi 150, dark 40 and light 240 the scale is 2, so 100 becomes 140. Nothing is
  // clamped: 30 becomes 0, below dark.
  const float scale = static_cast<float>(light - dark) / (hi - lo);
  t_dotgrid out{};
  for (std::size_t r = 0; r < BLOCK_DOTS; r++)
    for (std::size_t c = 0; c < BLOCK_DOTS; c++)
      out[r][c] = dark + static_cast<int>(std::lround((sharp[r][c] - lo) * scale));
  return out;
}

}  // namespace gs
