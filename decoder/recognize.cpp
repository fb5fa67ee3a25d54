// Reading the block in one grid cell: the cell's own grid lines, the dot
// raster at up to four dot sizes, nine one-pixel shifts of it, and a
// per-tile choice among the shifts where the raster drifts inside the cell.
#include <algorithm>
#include <array>
#include <cmath>

#include "decoder/blockwindow.h"
#include "decoder/dotsizes.h"
#include "decoder/dotraster.h"
#include "decoder/greyimage.h"
#include "decoder/procdata.h"
#include "decoder/recognizebits.h"
#include "decoder/secondline.h"

namespace gs {

namespace {

constexpr int NSHIFT = 9;       // shifts -1..1 in x and y; 4 is unshifted
constexpr int UNSHIFTED = 4;
constexpr int TILE = 8;         // dots per tile edge
constexpr int MAX_DOTSIZE = 4;
constexpr float PITCH_TOLERANCE = 0.0625f;  // 1/16 of the page's pitch

using t_shifted = std::array<t_dotgrid, NSHIFT>;

// The mean of a box that lies inside the window, at a fixed size.
template <int DS>
int Boxinside(const std::uint8_t* p, std::size_t st) {
  if constexpr (DS == 1) {
    return p[0];
  } else if constexpr (DS == 2) {
    return (p[0] + p[1] + p[st] + p[st + 1]) >> 2;
  } else if constexpr (DS == 3) {
    return (p[0] + p[1] + p[2] + p[st] + p[st + 1] + p[st + 2] + p[2 * st] + p[2 * st + 1] + p[2 * st + 2]) / 9;
  } else {
    return (p[1] + p[2] + p[st] + p[st + 1] + p[st + 2] + p[st + 3] + p[2 * st] + p[2 * st + 1] + p[2 * st + 2] +
            p[2 * st + 3] + p[3 * st + 1] + p[3 * st + 2]) /
           12;
  }
}

// Mean of a ds x ds box (the 4 x 4 box without its corners) whose lower-left
// pixel is (x, y), reading outside pixels from the nearest window edge.
inline int Boxmean(const t_procdata& pd, int x, int y, int ds) {
  const std::uint8_t* w = pd.buf1.data();
  const std::size_t st = static_cast<std::size_t>(pd.bufdx);
  if (x >= 0 && y >= 0 && x + ds <= pd.bufdx && y + ds <= pd.bufdy) {
    const std::uint8_t* p = w + static_cast<std::size_t>(y) * st + static_cast<std::size_t>(x);
    switch (ds) {
      case 1: return Boxinside<1>(p, st);
      case 2: return Boxinside<2>(p, st);
      case 3: return Boxinside<3>(p, st);
      default: return Boxinside<4>(p, st);
    }
  }
  auto at = [&](int i, int j) {
    i = std::clamp(i, 0, pd.bufdx - 1);
    j = std::clamp(j, 0, pd.bufdy - 1);
    return static_cast<int>(w[static_cast<std::size_t>(j) * st + static_cast<std::size_t>(i)]);
  };
  int sum = 0;
  for (int b = 0; b < ds; b++)
    for (int a = 0; a < ds; a++) {
      if (ds == 4 && (a == 0 || a == 3) && (b == 0 || b == 3)) continue;
      sum += at(x + a, y + b);
    }
  switch (ds) {
    case 1: return sum;
    case 2: return sum >> 2;
    case 3: return sum / 9;
    default: return sum / 12;
  }
}

// Sampledots where every box read (with its shifts) lies inside the window.
template <int DS>
void Sampleinside(const t_procdata& pd, const std::array<int, BLOCK_DOTS>& ixs, const std::array<int, BLOCK_DOTS>& iys,
                  bool allshifts, t_shifted* g) {
  const std::uint8_t* w = pd.buf1.data();
  const std::size_t st = static_cast<std::size_t>(pd.bufdx);
  for (int r = 0; r < BLOCK_DOTS; r++) {
    for (int v = 0; v < NSHIFT; v++) {
      if (allshifts == (v == UNSHIFTED)) continue;
      const std::uint8_t* row = w + static_cast<std::size_t>(iys[r] + v / 3 - 1) * st;
      std::array<int, BLOCK_DOTS>& out = (*g)[v][r];
      const int dx = v % 3 - 1;
      for (int c = 0; c < BLOCK_DOTS; c++) out[c] = Boxinside<DS>(row + (ixs[c] + dx), st);
    }
  }
}

// Samples the dot raster at dot size ds: the unshifted grid alone, or all
// nine shifts. A plain read needs only the first; the tiled one all of them.
void Sampledots(const t_procdata& pd, const t_raster& ras, int ds, bool allshifts, t_shifted* g) {
  const float h = static_cast<float>(ds) * 0.5f - 1.0f;
  // A dot's column depends on c alone, its row on r alone.
  std::array<int, BLOCK_DOTS> ixs, iys;
  for (int c = 0; c < BLOCK_DOTS; c++) ixs[c] = Truncint(static_cast<float>(c) * ras.dx + ras.x0 - h);
  for (int r = 0; r < BLOCK_DOTS; r++) iys[r] = Truncint(static_cast<float>(r) * ras.dy + ras.y0 - h);
  const long long reach = allshifts ? 1 : 0;
  const auto [xlo, xhi] = std::minmax_element(ixs.begin(), ixs.end());
  const auto [ylo, yhi] = std::minmax_element(iys.begin(), iys.end());
  // In long long: a wild raster gives positions near the int range's ends.
  if (ds >= 1 && ds <= MAX_DOTSIZE && *xlo - reach >= 0 && *ylo - reach >= 0 && *xhi + reach + ds <= pd.bufdx &&
      *yhi + reach + ds <= pd.bufdy) {
    switch (ds) {
      case 1: Sampleinside<1>(pd, ixs, iys, allshifts, g); return;
      case 2: Sampleinside<2>(pd, ixs, iys, allshifts, g); return;
      case 3: Sampleinside<3>(pd, ixs, iys, allshifts, g); return;
      default: Sampleinside<4>(pd, ixs, iys, allshifts, g); return;
    }
  }
  for (int r = 0; r < BLOCK_DOTS; r++) {
    const int iy = iys[r];
    for (int c = 0; c < BLOCK_DOTS; c++) {
      const int ix = ixs[c];
      if (!allshifts) {
        (*g)[UNSHIFTED][r][c] = Boxmean(pd, ix, iy, ds);
        continue;
      }
      for (int v = 0; v < NSHIFT; v++)
        if (v != UNSHIFTED) (*g)[v][r][c] = Boxmean(pd, ix + v % 3 - 1, iy + v / 3 - 1, ds);
    }
  }
}

// Per 8 x 8 tile, the shift with the most contrast (variance) where the
// shifts differ clearly; the unshifted raster elsewhere.
t_dotgrid Composite(const t_shifted& g) {
  t_dotgrid out{};
  for (int ty = 0; ty < BLOCK_DOTS; ty += TILE)
    for (int tx = 0; tx < BLOCK_DOTS; tx += TILE) {
      std::array<long long, NSHIFT> var{};
      for (int v = 0; v < NSHIFT; v++) {
        long long s = 0, ss = 0;
        for (int r = ty; r < ty + TILE; r++)
          for (int c = tx; c < tx + TILE; c++) {
            s += g[v][r][c];
            ss += static_cast<long long>(g[v][r][c]) * g[v][r][c];
          }
        var[v] = 64 * ss - s * s;
      }
      const auto [mn, mx] = std::minmax_element(var.begin(), var.end());
      const int vbest = static_cast<int>(std::find(var.begin(), var.end(), *mx) - var.begin());
      const int use = *mx - *mn >= *mx / 5 ? vbest : UNSHIFTED;
      for (int r = ty; r < ty + TILE; r++)
        for (int c = tx; c < tx + TILE; c++) out[r][c] = g[use][r][c];
    }
  return out;
}

bool Localgrid(t_procdata& pd, t_raster* ras) {
  float xp = 0, xs = 0, yp = 0, ys = 0;
  if (pd.bufdx <= 15 || Findpeaks(pd.bufx.data(), pd.bufdx, &xp, &xs) <= 0) return false;
  if (std::fabs(xs - pd.xstep) > pd.xstep * PITCH_TOLERANCE) return false;
  if (pd.bufdy <= 15 || Findpeaks(pd.bufy.data(), pd.bufdy, &yp, &ys) <= 0) return false;
  if (std::fabs(ys - pd.ystep) > pd.ystep * PITCH_TOLERANCE) return false;
  *ras = Cellraster(pd, xp, xs, yp, ys);
  return true;
}

}  // namespace

t_raster Cellraster(t_procdata& pd, float xp, float xs, float yp, float ys) {
  pd.blockxpeak = xp;
  pd.blockxstep = xs;
  pd.blockypeak = yp;
  pd.blockystep = ys;
  // The line found is dot position 0 of the cell; dots sit at 2..33.
  t_raster ras{};
  ras.dx = xs / CELL_DOTS;
  ras.dy = ys / CELL_DOTS;
  ras.x0 = xp + 2 * ras.dx;
  ras.y0 = yp + 2 * ras.dy;
  return ras;
}

int Decodeblock(t_procdata& pd, int posx, int posy, t_data* block) {
  if (block == nullptr || !Sampleblockwindow(pd, posx, posy)) return -1;
  t_raster ras{};
  int first = -1;
  if (Localgrid(pd, &ras)) {
    // Blank cells and the budget matter while every orientation is tried.
    if (pd.orientation < 0 && (Flatcell(pd, ras) || !Readblind(pd, posx, posy))) {
      first = 17;
    } else {
      first = Readraster(pd, ras, block, Recognizebits);
      Countblind(pd, first);
    }
  }
  // The second line of reading, only where the reference reading gave up.
  return first >= 0 && first <= 16 ? first : Readagain(pd, posx, posy, block, first);
}

int Readraster(t_procdata& pd, const t_raster& ras, t_data* block, const t_recognizer& recognize) {
  if (pd.maxdotsize <= 0) return 17;

  const bool bestq = (pd.mode & 1) != 0;
  t_data savedblock = {}, savedread = {};
  t_shifted g;
  int sampled = 0;  // dot size the unshifted grid holds
  int shifted = 0;  // dot size the other eight shifts hold
  const int result = Trydotsizes(
      std::min(pd.maxdotsize, MAX_DOTSIZE), bestq,
      [&](int ds, bool tiled) {
        if (sampled != ds) {
          Sampledots(pd, ras, ds, false, &g);
          sampled = ds;
        }
        if (tiled && shifted != ds) {
          Sampledots(pd, ras, ds, true, &g);
          shifted = ds;
        }
        return recognize(block, tiled ? Composite(g) : g[UNSHIFTED], pd);
      },
      [&] {
        savedblock = *block;
        savedread = pd.uncorrected;
      });
  if (bestq && result <= 16) {
    *block = savedblock;
    pd.uncorrected = savedread;
  }
  return result;
}

int Trydotsizes(int maxdotsize, bool bestq, const t_readcell& read, const t_keepblock& keep) {
  int best = 17, cur = 17;
  // Best-quality mode returns the fewest corrections it has seen; following
  // `best` alone could drop a block kept at a smaller dot size when a larger
  // one reads nothing.
  int kept = 17;
  auto save = [&](int count) {
    if (count >= kept) return;
    kept = count;
    keep();
  };
  for (int ds = 1; ds <= maxdotsize; ds++) {
    cur = read(ds, false);
    if (bestq) {
      if (cur < best) {
        save(cur);
        if (cur == 0) break;
      }
    } else if (cur == 17) {
      cur = best;
    } else {
      break;
    }
    const int q = read(ds, true);
    if (bestq && q < cur) {
      save(q);
      if (q == 0) break;
      best = q;
      cur = 17;
      continue;
    }
    best = cur;
    cur = q;
    if (cur <= 16) break;
  }
  return bestq ? kept : cur;
}

}  // namespace gs
