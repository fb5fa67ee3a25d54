/*
 * Recovers dot brightnesses that have run into their neighbours, working on a grid of sampled dots
 * rather than on pixels. Unblurdots sharpens by a fixed strength and then stretches the levels.
 * Equalizedots instead measures the blur from the grid by least squares, solved through Solve,
 * subtracts it, and calls Unblurdots for the stretch alone. Nothing is kept between calls.
 */
#include "decoder/unblur.h"

#include <algorithm>
#include <array>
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
      // A strength of 0 leaves the dot as it is, which Equalizedots uses to get only the stretch
      // below.
      const float v = centre + strength * (centre - around);
      sharp[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = v;
      sorted[static_cast<std::size_t>(r * BLOCK_DOTS + c)] = v;
    }
  // The first selection leaves nothing larger before LOW_RANK, so the second can start there. `lo`
  // has to be read in between, as the second call may move that element.
  std::nth_element(sorted.begin(), sorted.begin() + LOW_RANK, sorted.end());
  const float lo = sorted[LOW_RANK];
  std::nth_element(sorted.begin() + LOW_RANK, sorted.begin() + HIGH_RANK, sorted.end());
  const float hi = sorted[HIGH_RANK];
  // Keeps the division below away from a zero or tiny span.
  if (!(hi - lo >= 1)) return grid;
  // With dark 40, light 200, lo 80 and hi 120 the scale is 4, so a dot of 110 becomes 160. Dots
  // beyond the two ranks are not clamped: 70 becomes 0.
  const float scale = static_cast<float>(light - dark) / (hi - lo);
  t_dotgrid out{};
  for (std::size_t r = 0; r < BLOCK_DOTS; r++)
    for (std::size_t c = 0; c < BLOCK_DOTS; c++)
      out[r][c] = dark + static_cast<int>(std::lround((sharp[r][c] - lo) * scale));
  return out;
}

namespace {

// The unknowns of the fit: level, own darkness, edge and corner neighbours.
constexpr int TERMS = 4;
using t_system = std::array<std::array<double, TERMS + 1>, TERMS>;  // augmented

// Gauss elimination with partial pivoting; false when singular.
bool Solve(t_system& m, std::array<double, TERMS>* x) {
  for (int i = 0; i < TERMS; i++) {
    int pivot = i;
    for (int k = i + 1; k < TERMS; k++)
      if (std::fabs(m[k][i]) > std::fabs(m[pivot][i])) pivot = k;
    std::swap(m[i], m[pivot]);
    if (std::fabs(m[i][i]) < 1e-9) return false;
    for (int k = i + 1; k < TERMS; k++) {
      // Taken before the inner loop, whose first step overwrites m[k][i].
      const double q = m[k][i] / m[i][i];
      for (int j = i; j <= TERMS; j++) m[k][j] -= q * m[i][j];
    }
  }
  for (int i = TERMS - 1; i >= 0; i--) {
    double t = m[i][TERMS];
    for (int j = i + 1; j < TERMS; j++) t -= m[i][j] * (*x)[j];
    (*x)[i] = t / m[i][i];
  }
  return true;
}

}  // namespace

t_dotgrid Equalizedots(const t_dotgrid& sampled, const t_dotgrid& estimate, int passes, int dark, int light,
                       float* spread) {
  t_dotgrid current = estimate;
  if (spread != nullptr) *spread = 0;
  for (int pass = 0; pass < passes; pass++) {
    long sum = 0;
    for (const auto& row : current)
      for (const int v : row) sum += v;
    // Decisions with a light border, so that every dot has eight neighbours.
    std::array<std::array<double, BLOCK_DOTS + 2>, BLOCK_DOTS + 2> d{};
    // Compares each dot with the mean without dividing; a dot equal to the mean counts as light. A
    // uniform grid thus has no dark dots, which makes the system singular.
    for (int r = 0; r < BLOCK_DOTS; r++)
      for (int c = 0; c < BLOCK_DOTS; c++)
        d[r + 1][c + 1] = static_cast<long>(current[r][c]) * NDOTS < sum ? 1.0 : 0.0;
    const auto edges = [&](int r, int c) { return d[r][c + 1] + d[r + 2][c + 1] + d[r + 1][c] + d[r + 1][c + 2]; };
    const auto corners = [&](int r, int c) { return d[r][c] + d[r + 2][c + 2] + d[r][c + 2] + d[r + 2][c]; };
    t_system m{};
    for (int r = 0; r < BLOCK_DOTS; r++)
      for (int c = 0; c < BLOCK_DOTS; c++) {
        // Accumulates the normal equations, with the right-hand side in the last column.
        const std::array<double, TERMS> f = {1.0, d[r + 1][c + 1], edges(r, c), corners(r, c)};
        for (int i = 0; i < TERMS; i++) {
          m[i][TERMS] += f[i] * sampled[r][c];
          for (int j = 0; j < TERMS; j++) m[i][j] += f[i] * f[j];
        }
      }
    std::array<double, TERMS> x{};
    // On a later pass this returns the previous pass's result, and `spread` keeps the last solved
    // fit.
    if (!Solve(m, &x)) return current;
    if (spread != nullptr) *spread = x[1] != 0 ? static_cast<float>(x[2] / x[1]) : 0.0f;
    t_dotgrid cleaned{};
    // Each pass subtracts from `sampled`, not from `current`, so corrections do not pile up.
    // Darkness lowers brightness, so the shares are normally negative: with x[2] = -20, a dot
    // sampled at 160 beside two dark edge neighbours and no dark corners becomes 200.
    for (int r = 0; r < BLOCK_DOTS; r++)
      for (int c = 0; c < BLOCK_DOTS; c++)
        cleaned[r][c] = static_cast<int>(std::lround(sampled[r][c] - x[2] * edges(r, c) - x[3] * corners(r, c)));
    current = Unblurdots(cleaned, 0, dark, light);
  }
  return current;
}

}  // namespace gs
