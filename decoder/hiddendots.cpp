#include "decoder/hiddendots.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "codec/bitsolve.h"
#include "decoder/greyimage.h"

namespace gs {

namespace {

// Of the span between the area's levels: a hidden dot's surroundings lie at
// least this far inside it and vary by less than it.
constexpr int COVER_PARTS = 6;
// A cover hides at least this many dots.
constexpr int MIN_COVER_DOTS = 16;

// A sublattice is uninked when at most this share of its dots is dark, and
// the rest of the grid has at least MIN_INKED of them dark.
constexpr int UNINKED_SHARE = 16;  // 1 in 16
constexpr double MIN_INKED = 0.3;
constexpr int MIN_SCREEN = 3, MAX_SCREEN = 6;

}  // namespace

t_dotmask Hiddendots(const t_procdata& pd, const t_raster& ras) {
  t_dotmask mask{};
  const std::size_t w = static_cast<std::size_t>(pd.bufdx);
  if (pd.bufdx <= 0 || pd.bufdy <= 0 || pd.buf1.size() < w * static_cast<std::size_t>(pd.bufdy)) return mask;
  const std::uint8_t* win = pd.unsharp != nullptr ? pd.unsharp : pd.buf1.data();
  const auto at = [&](int x, int y) { return win[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]; };
  // The dot area's own levels, a twentieth in from either end: light
  // falling off moves both, and the cover itself must not set them.
  const int x0 = std::max(0, Truncint(ras.x0 - ras.dx)), x1 = std::min(pd.bufdx, Truncint(ras.x0 + 32 * ras.dx));
  const int y0 = std::max(0, Truncint(ras.y0 - ras.dy)), y1 = std::min(pd.bufdy, Truncint(ras.y0 + 32 * ras.dy));
  if (x0 >= x1 || y0 >= y1) return mask;
  std::array<long, 256> hist{};
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) hist[at(x, y)]++;
  const long all = static_cast<long>(x1 - x0) * (y1 - y0);
  int lo = 0, hi = 255;
  for (long n = 0; lo < 255 && (n += hist[static_cast<std::size_t>(lo)]) < all / 20;) lo++;
  for (long n = 0; hi > 0 && (n += hist[static_cast<std::size_t>(hi)]) < all / 20;) hi--;
  const int part = (hi - lo) / COVER_PARTS;
  if (part <= 0 || (hi - lo) * 4 < pd.cmax - pd.cmin) return mask;
  const float rx = std::max(0.5f, ras.dx / 2), ry = std::max(0.5f, ras.dy / 2);
  // The pixel nearest each dot's centre.
  const auto centre = [&](int r, int c) {
    const int x = std::clamp(static_cast<int>(std::lround(static_cast<float>(c) * ras.dx + ras.x0)), 0, pd.bufdx - 1);
    const int y = std::clamp(static_cast<int>(std::lround(static_cast<float>(r) * ras.dy + ras.y0)), 0, pd.bufdy - 1);
    return static_cast<int>(at(x, y));
  };
  for (int r = 0; r < BLOCK_DOTS; r++) {
    const float cy = static_cast<float>(r) * ras.dy + ras.y0;
    const int ya = std::max(0, static_cast<int>(std::lround(cy - ry))), yb = std::min(pd.bufdy - 1, static_cast<int>(std::lround(cy + ry)));
    for (int c = 0; c < BLOCK_DOTS; c++) {
      const float cx = static_cast<float>(c) * ras.dx + ras.x0;
      const int xa = std::max(0, static_cast<int>(std::lround(cx - rx))), xb = std::min(pd.bufdx - 1, static_cast<int>(std::lround(cx + rx)));
      if (xa > xb || ya > yb) continue;
      int mn = 255, mx = 0;
      for (int y = ya; y <= yb; y++)
        for (int x = xa; x <= xb; x++) {
          mn = std::min<int>(mn, at(x, y));
          mx = std::max<int>(mx, at(x, y));
        }
      if (mn > lo + part && mx < hi - part && mx - mn < part) mask[static_cast<std::size_t>(r)] |= 1u << c;
    }
  }
  // The cover's edge: dots beside hidden ones whose centre shows the
  // cover's grey, though paper or ink shows next to them.
  long sum = 0, count = 0;
  for (int r = 0; r < BLOCK_DOTS; r++)
    for (int c = 0; c < BLOCK_DOTS; c++)
      if ((mask[static_cast<std::size_t>(r)] >> c) & 1u) {
        sum += centre(r, c);
        count++;
      }
  if (count == 0) return mask;
  const int cover = static_cast<int>(sum / count);
  const auto hiddenat = [&](int r, int c) {
    return r >= 0 && c >= 0 && r < BLOCK_DOTS && c < BLOCK_DOTS && ((mask[static_cast<std::size_t>(r)] >> c) & 1u) != 0;
  };
  t_dotmask grown = mask;
  for (int r = 0; r < BLOCK_DOTS; r++)
    for (int c = 0; c < BLOCK_DOTS; c++) {
      if (hiddenat(r, c) || std::abs(centre(r, c) - cover) >= part / 2) continue;
      if (hiddenat(r - 1, c) || hiddenat(r + 1, c) || hiddenat(r, c - 1) || hiddenat(r, c + 1))
        grown[static_cast<std::size_t>(r)] |= 1u << c;
    }
  return grown;
}

t_dotmask Uninkeddots(const t_dotgrid& grid) {
  // Dark against the midpoint of the grid's own levels, a tenth in from
  // either end.
  std::array<int, BLOCK_DOTS * BLOCK_DOTS> all{};
  for (int r = 0; r < BLOCK_DOTS; r++)
    for (int c = 0; c < BLOCK_DOTS; c++) all[static_cast<std::size_t>(r * BLOCK_DOTS + c)] = grid[r][c];
  std::sort(all.begin(), all.end());
  const int lo = all[all.size() / 10], hi = all[all.size() - 1 - all.size() / 10];
  if (hi - lo < 16) return {};
  const int mid = (lo + hi) / 2;
  for (int p = MIN_SCREEN; p <= MAX_SCREEN; p++) {
    std::array<std::array<int, MAX_SCREEN>, MAX_SCREEN> n{}, dark{};
    for (int r = 0; r < BLOCK_DOTS; r++)
      for (int c = 0; c < BLOCK_DOTS; c++) {
        n[r % p][c % p]++;
        dark[r % p][c % p] += grid[r][c] < mid;
      }
    t_dotmask mask{};
    int nmask = 0, nrest = 0, darkrest = 0;
    for (int a = 0; a < p; a++)
      for (int b = 0; b < p; b++) {
        if (dark[a][b] * UNINKED_SHARE > n[a][b]) {
          nrest += n[a][b];
          darkrest += dark[a][b];
          continue;
        }
        nmask += n[a][b];
        for (int r = a; r < BLOCK_DOTS; r += p)
          for (int c = b; c < BLOCK_DOTS; c += p) mask[static_cast<std::size_t>(r)] |= 1u << c;
      }
    if (nmask == 0) continue;
    if (nmask < MIN_COVER_DOTS || nmask > MAX_UNKNOWN_BITS || darkrest < MIN_INKED * nrest) return {};
    return mask;
  }
  return {};
}

bool Coverlike(const t_dotmask& hidden) {
  const auto at = [&](int r, int c) {
    return r >= 0 && c >= 0 && r < BLOCK_DOTS && c < BLOCK_DOTS && ((hidden[static_cast<std::size_t>(r)] >> c) & 1u) != 0;
  };
  int n = 0, inside = 0;
  for (int r = 0; r < BLOCK_DOTS; r++)
    for (int c = 0; c < BLOCK_DOTS; c++) {
      if (!at(r, c)) continue;
      n++;
      int beside = 0;
      for (int dr = -1; dr <= 1; dr++)
        for (int dc = -1; dc <= 1; dc++) beside += (dr != 0 || dc != 0) && at(r + dr, c + dc);
      inside += beside >= 2;
    }
  return n >= MIN_COVER_DOTS && n <= MAX_UNKNOWN_BITS && 3 * inside >= 2 * n;
}

}  // namespace gs
