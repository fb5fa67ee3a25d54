// The second line of reading. Where a cell's own grid lines cannot be found,
// the page grid says where they are; where its dots read with too many
// doubtful bytes, those bytes go to Reed-Solomon as erasures, and the dots are
// read again interpolated at their centres. What still fails is kept for
// group pair repair. A page without a superblock is read again whole.
#include "decoder/secondline.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "decoder/dotraster.h"
#include "decoder/greyimage.h"
#include "decoder/recognizebits.h"

namespace gs {

namespace {

constexpr float PITCH_TOLERANCE = 0.0625f;  // as the reference reading allows
// A cell holds a block when this share of its inner pixels (not more, not
// less) is darker than mid-grey: white paper and solid stains hold none.
constexpr double MIN_DARK = 0.12, MAX_DARK = 0.88;

struct t_axis {
  float peak = 0, pitch = 0;
  bool found = false;
};

// The cell's line in one window profile, when the window shows a grid of the
// page's pitch there.
t_axis Findaxis(const int* profile, int n, float pagepitch) {
  t_axis a;
  if (n <= 15 || Findpeaks(profile, n, &a.peak, &a.pitch) <= 0) return a;
  a.found = std::fabs(a.pitch - pagepitch) <= pagepitch * PITCH_TOLERANCE;
  return a;
}

// Where the page grid puts the cell's lines in the window: the window starts
// at the truncated origin that Sampleblockwindow computed.
void Predictaxes(const t_procdata& pd, int posx, int posy, t_axis* x, t_axis* y) {
  const int yb = pd.nposy - posy - 1;
  const float fx0 = (static_cast<float>(posx) - pd.blockborder) * pd.xstep + pd.xpeak;
  const float fy0 = (static_cast<float>(yb) - pd.blockborder) * pd.ystep + pd.ypeak;
  x->peak = static_cast<float>(posx) * pd.xstep + pd.xpeak - static_cast<float>(Truncint(fx0));
  y->peak = static_cast<float>(yb) * pd.ystep + pd.ypeak - static_cast<float>(Truncint(fy0));
  x->pitch = pd.xstep;
  y->pitch = pd.ystep;
  x->found = y->found = true;
}

// Share of dark pixels inside the cell's dot area (positions 2..33).
bool Holdsdots(const t_procdata& pd, const t_axis& x, const t_axis& y) {
  const int mid = (pd.cmin + pd.cmax) / 2;
  const int x0 = std::max(0, Truncint(x.peak + 2 * x.pitch / CELL_DOTS));
  const int x1 = std::min(pd.bufdx, Truncint(x.peak + 34 * x.pitch / CELL_DOTS));
  const int y0 = std::max(0, Truncint(y.peak + 2 * y.pitch / CELL_DOTS));
  const int y1 = std::min(pd.bufdy, Truncint(y.peak + 34 * y.pitch / CELL_DOTS));
  long dark = 0, all = 0;
  for (int r = y0; r < y1; r++) {
    const std::uint8_t* row = pd.buf1.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(pd.bufdx);
    for (int k = x0; k < x1; k++) dark += row[k] < mid;
    all += std::max(0, x1 - x0);
  }
  if (all < static_cast<long>(BLOCK_DOTS) * BLOCK_DOTS / 4) return false;
  const double share = static_cast<double>(dark) / static_cast<double>(all);
  return share >= MIN_DARK && share <= MAX_DARK;
}

// pageretry: the readings done so far.
enum : int { RETRY_HALVED = 1, RETRY_AVERAGED = 2 };

// Near 2: the larger pitch spans two cells.
bool Doubled(float large, float small) { return small > 0 && std::fabs(large / small - 2.0f) < 0.1f; }

// Each pixel becomes the mean of itself and its right, upper and upper-right
// neighbours (the last row and column keep theirs), in place.
void Average2x2(t_procdata& pd) {
  const std::size_t w = static_cast<std::size_t>(pd.sizex);
  for (int y = 0; y + 1 < pd.sizey; y++) {
    std::uint8_t* row = pd.data.data() + static_cast<std::size_t>(y) * w;
    const std::uint8_t* up = row + w;
    for (std::size_t x = 0; x + 1 < w; x++)
      row[x] = static_cast<std::uint8_t>((row[x] + row[x + 1] + up[x] + up[x + 1] + 2) / 4);
  }
}

// The dots of `ras` interpolated at their centres, moved by (ox, oy)
// pixels: where the pixel a box starts at misses the dot's centre, as on a
// scan slightly off the print resolution (moire) or a photograph.
t_dotgrid Sampleexact(const t_procdata& pd, const t_raster& ras, float ox, float oy) {
  t_dotgrid g{};
  const std::size_t w = static_cast<std::size_t>(pd.bufdx);
  const auto at = [&](int x, int y) {
    x = std::clamp(x, 0, pd.bufdx - 1);
    y = std::clamp(y, 0, pd.bufdy - 1);
    return static_cast<float>(pd.buf1[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]);
  };
  for (int r = 0; r < BLOCK_DOTS; r++) {
    const float y = static_cast<float>(r) * ras.dy + ras.y0 + oy;
    const int iy = static_cast<int>(std::floor(y));
    const float fy = y - static_cast<float>(iy);
    for (int c = 0; c < BLOCK_DOTS; c++) {
      const float x = static_cast<float>(c) * ras.dx + ras.x0 + ox;
      const int ix = static_cast<int>(std::floor(x));
      const float fx = x - static_cast<float>(ix);
      const float v = (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
                      (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
      g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = static_cast<int>(v);
    }
  }
  return g;
}

}  // namespace

bool Retrypage(t_procdata& pd) {
  if (pd.data.size() < static_cast<std::size_t>(pd.sizex) * static_cast<std::size_t>(pd.sizey)) return false;
  if (pd.pageretry < RETRY_HALVED && (Doubled(pd.xstep, pd.ystep) || Doubled(pd.ystep, pd.xstep))) {
    pd.pageretry = RETRY_HALVED;
    // The levels and the sharpening again, as step 6 changed the latter;
    // the lines found are lines of the grid, so the halved pitch keeps them.
    const float xpeak = pd.xpeak, xstep = pd.xstep, xangle = pd.xangle;
    const float ypeak = pd.ypeak, ystep = pd.ystep, yangle = pd.yangle;
    pd.step = 3;
    Getgridintensity(pd);
    if (pd.step != 4) return false;
    pd.xpeak = xpeak;
    pd.xangle = xangle;
    pd.xstep = xstep > ystep ? xstep / 2 : xstep;
    pd.ypeak = ypeak;
    pd.yangle = yangle;
    pd.ystep = ystep > xstep ? ystep / 2 : ystep;
    pd.step = 6;
    return true;
  }
  if (pd.pageretry < RETRY_AVERAGED) {
    pd.pageretry = RETRY_AVERAGED;
    Average2x2(pd);
    pd.blockborder = 0;
    pd.step = 2;
    return true;
  }
  return false;
}

std::vector<t_latercell> Cellsforlater(const t_procdata& pd) {
  std::vector<t_latercell> cells;
  if (pd.nposx <= 0) return cells;
  const auto nx = static_cast<std::size_t>(pd.nposx);
  for (std::size_t i = 0; i < pd.secondcells.size(); i++) {
    const std::uint8_t state = pd.secondcells[i].state;
    if (state == SECOND_LATER || state == SECOND_LATER_BAD)
      cells.push_back({static_cast<int>(i % nx), static_cast<int>(i / nx), state == SECOND_LATER_BAD});
  }
  return cells;
}

std::vector<t_doubtfulread> Doubtfulreads(const t_procdata& pd) {
  std::vector<t_doubtfulread> reads;
  for (const t_secondcell& c : pd.secondcells)
    if (c.state == SECOND_DOUBTFUL) reads.push_back(c.read);
  return reads;
}

void Fillnearest(int* profile, const int* count, int n) {
  int last = -1;  // the last sample with pixels behind it
  for (int i = 0; i < n; i++) {
    if (count[i] <= 0) continue;
    // The gap before it takes the nearer of its two ends.
    for (int k = last + 1; k < i; k++) profile[k] = last >= 0 && k - last <= i - k ? profile[last] : profile[i];
    last = i;
  }
  if (last >= 0)
    for (int k = last + 1; k < n; k++) profile[k] = profile[last];
}

int Readagain(t_procdata& pd, int posx, int posy, t_data* block, int first) {
  // Until a block has passed on the page, a cell is read in every
  // orientation; a second reading of those is as dear as the page's first
  // reading again, and a page that reads nothing gains nothing from it.
  // Such cells are read again once the page's orientation is known.
  const std::size_t cell = static_cast<std::size_t>(posy) * static_cast<std::size_t>(pd.nposx) + static_cast<std::size_t>(posx);
  const bool incell = posx >= 0 && posy >= 0 && posx < pd.nposx && cell < pd.secondcells.size();
  if (pd.orientation < 0 && incell) pd.secondcells[cell].state = first == 17 ? SECOND_LATER_BAD : SECOND_LATER;
  if (block == nullptr || pd.orientation < 0 || pd.maxdotsize <= 0 || pd.bufdx <= 15 || pd.bufdy <= 15) return first;
  t_axis px, py;
  Predictaxes(pd, posx, posy, &px, &py);
  if (!Holdsdots(pd, px, py)) return first;
  const t_axis fx = Findaxis(pd.bufx.data(), pd.bufdx, pd.xstep);
  const t_axis fy = Findaxis(pd.bufy.data(), pd.bufdy, pd.ystep);

  // Rasters to try: each axis found in the window or predicted by the page
  // grid, the window's own first; both found is what the first line read.
  struct t_choice {
    const t_axis* x;
    const t_axis* y;
  };
  std::array<t_choice, 4> choices{};
  int nchoice = 0;
  const std::array<const t_axis*, 2> xs = {&fx, &px}, ys = {&fy, &py};
  for (const t_axis* cx : xs)
    for (const t_axis* cy : ys)
      if (cx->found && cy->found) choices[static_cast<std::size_t>(nchoice++)] = {cx, cy};
  const bool readbefore = fx.found && fy.found && first == 17;

  const int keep = lastgood;
  int result = first;
  const auto raster = [&](int i) {
    const t_choice& c = choices[static_cast<std::size_t>(i)];
    return Cellraster(pd, c.x->peak, c.x->pitch, c.y->peak, c.y->pitch);
  };
  for (const bool erasures : {false, true}) {
    const t_recognizer recognize = erasures ? Recognizeerasures : Recognizebits;
    for (int i = 0; i < nchoice && (result < 0 || result > 16); i++) {
      if (!erasures && readbefore && i == 0) continue;
      const int n = Readraster(pd, raster(i), block, recognize);
      if (n >= 0 && n <= 16) result = n;
    }
  }
  // The raster interpolated at the dots' centres, in half-pixel steps
  // around them.
  if ((result < 0 || result > 16) && nchoice > 0) {
    for (const bool erasures : {false, true}) {
      const t_recognizer recognize = erasures ? Recognizeerasures : Recognizebits;
      for (int v = 0; v < 9 && (result < 0 || result > 16); v++) {
        const float ox = static_cast<float>(v % 3 - 1) * 0.5f, oy = static_cast<float>(v / 3 - 1) * 0.5f;
        const int n = recognize(block, Sampleexact(pd, raster(0), ox, oy), pd);
        if (n >= 0 && n <= 16) result = n;
      }
    }
  }
  // Still unread: keep the surest reading of the first raster for group
  // pair repair at the end of the page.
  if ((result < 0 || result > 16) && nchoice > 0 && incell) {
    t_doubtfulread best{};
    int surest = -1;
    Readraster(pd, raster(0), block, [&](t_data*, const t_dotgrid& grid, t_procdata& p) {
      t_doubtfulread r{};
      Readdoubtful(grid, p, &r);
      if (const int limit = Doubtlimit(r); limit > surest) {
        surest = limit;
        best = r;
      }
      return 17;
    });
    pd.secondcells[cell] = {SECOND_DOUBTFUL, best};
  }
  lastgood = keep;
  return result;
}

}  // namespace gs
