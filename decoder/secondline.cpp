// The second line of reading. Where a cell's own grid lines cannot be found,
// the page grid says where they are; where its dots read with too many
// doubtful bytes, those bytes go to Reed-Solomon as erasures, and the dots are
// read again interpolated at their centres and unblurred. What still fails is
// kept for group pair repair. A page without a superblock is read again whole.
#include "decoder/secondline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "base/status.h"
#include "decoder/dotraster.h"
#include "decoder/greyimage.h"
#include "decoder/hiddendots.h"
#include "decoder/labelread.h"
#include "decoder/recognizebits.h"
#include "decoder/unblur.h"

namespace gs {

namespace {

constexpr float PITCH_TOLERANCE = 0.0625f;  // as the reference reading allows
// A cell holds a block when this share of its inner pixels (not more, not
// less) is darker than mid-grey: white paper and solid stains hold none.
constexpr double MIN_DARK = 0.12, MAX_DARK = 0.88;
// Random dots change from dark to light between neighbours about every
// other time, blurred ones still every fourth.
constexpr double MIN_CHANGES = 0.15;
// Unblurring strengths tried, the gentler first.
constexpr float UNBLUR_STRENGTHS[] = {2.0f, 3.0f};
// The equalizing starts from this unblurring and decides the dots again
// this many times.
constexpr float EQUALIZE_FROM = 4.0f;
constexpr int EQUALIZE_PASSES = 2;
// The shifted rasters the equalizing tries, and the fitted spread into an
// edge neighbour (against the dot's own darkness) from which it tries them.
constexpr int EQUALIZE_SHIFTS = 8;
constexpr float MIN_SPREAD = 0.15f;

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

// The centre of the dark line nearest to `at` in `profile`: its darkest
// sample within `reach`, refined to the centroid of the samples around it
// that lie below half its depth. Negative when there is no dark line there.
float Nearestline(const std::vector<int>& profile, float at, float reach, float dotpitch) {
  const int n = static_cast<int>(profile.size());
  const int lo = std::max(0, Truncint(at - reach)), hi = std::min(n - 1, Truncint(at + reach) + 1);
  if (lo >= hi) return -1;
  const int m = static_cast<int>(std::min_element(profile.begin() + lo, profile.begin() + hi + 1) - profile.begin());
  // The paper beside the line, two dot pitches either way.
  const int span = std::max(2, Truncint(2 * dotpitch));
  const int b0 = std::max(0, m - span), b1 = std::min(n - 1, m + span);
  const int bright = *std::max_element(profile.begin() + b0, profile.begin() + b1 + 1);
  if (bright <= profile[static_cast<std::size_t>(m)]) return -1;
  const int half = (bright + profile[static_cast<std::size_t>(m)]) / 2;
  double sum = 0, moment = 0;
  for (int i = b0; i <= b1; i++) {
    const int w = half - profile[static_cast<std::size_t>(i)];
    if (w <= 0) continue;
    sum += w;
    moment += static_cast<double>(w) * i;
  }
  return sum > 0 ? static_cast<float>(moment / sum) : static_cast<float>(m);
}

// The page grid's prediction moved onto the cell's own lines where they are
// near it: perspective and stretch move a cell by more than its dots' pitch
// from where a straight grid puts it, though by far less than its margin.
// The pitch is that of the two lines when it lies within the page's
// tolerance, else the page's.
t_axis Refineaxis(const std::vector<int>& profile, const t_axis& predicted) {
  t_axis a;
  const float reach = predicted.pitch / 6, dot = predicted.pitch / CELL_DOTS;
  const float near = Nearestline(profile, predicted.peak, reach, dot);
  if (near < 0) return a;
  const float far = Nearestline(profile, near + predicted.pitch, reach, dot);
  a.peak = near;
  a.pitch = far > near && std::fabs(far - near - predicted.pitch) <= predicted.pitch * PITCH_TOLERANCE
                ? far - near : predicted.pitch;
  a.found = true;
  return a;
}

// Two readings of one axis that would place the dots alike.
bool Sameaxis(const t_axis& a, const t_axis& b) {
  return a.found && b.found && std::fabs(a.peak - b.peak) < 1 && std::fabs(a.pitch - b.pitch) < 0.5f;
}

// Column and row sums of the window as sampled, before sharpening: the
// sharpening clips a picture lighter than the page's light level and draws
// a false dark line where the window leaves the picture.
void Unsharpprofiles(const t_procdata& pd, std::vector<int>* cols, std::vector<int>* rows) {
  const std::uint8_t* win = pd.unsharp != nullptr ? pd.unsharp : pd.buf1.data();
  cols->assign(static_cast<std::size_t>(pd.bufdx), 0);
  rows->assign(static_cast<std::size_t>(pd.bufdy), 0);
  for (int r = 0; r < pd.bufdy; r++) {
    const std::uint8_t* row = win + static_cast<std::size_t>(r) * static_cast<std::size_t>(pd.bufdx);
    int sum = 0;
    for (int k = 0; k < pd.bufdx; k++) {
      (*cols)[static_cast<std::size_t>(k)] += row[k];
      sum += row[k];
    }
    (*rows)[static_cast<std::size_t>(r)] = sum;
  }
}

// Whether the cell's dot area (positions 2..33) shows dots: a share of its
// pixels, neither most nor few, darker than mid-grey, taken between the
// page's levels or, where uneven light moves them, between the area's own.
// These must lie far enough apart (white paper and solid stains are flat)
// and change often a dot's pitch apart (a stain's edge or the filler
// beside the grid changes once).
bool Holdsdots(const t_procdata& pd, const t_axis& x, const t_axis& y) {
  const int x0 = std::max(0, Truncint(x.peak + 2 * x.pitch / CELL_DOTS));
  const int x1 = std::min(pd.bufdx, Truncint(x.peak + 34 * x.pitch / CELL_DOTS));
  const int y0 = std::max(0, Truncint(y.peak + 2 * y.pitch / CELL_DOTS));
  const int y1 = std::min(pd.bufdy, Truncint(y.peak + 34 * y.pitch / CELL_DOTS));
  const auto row = [&](int r) { return pd.buf1.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(pd.bufdx); };
  std::array<long, 256> hist{};
  long all = 0;
  for (int r = y0; r < y1; r++) {
    for (int k = x0; k < x1; k++) hist[row(r)[k]]++;
    all += std::max(0, x1 - x0);
  }
  if (all < static_cast<long>(BLOCK_DOTS) * BLOCK_DOTS / 4) return false;
  const auto darkshare = [&](int mid) {
    long dark = 0;
    for (int v = 0; v < mid; v++) dark += hist[static_cast<std::size_t>(v)];
    const double share = static_cast<double>(dark) / static_cast<double>(all);
    return share >= MIN_DARK && share <= MAX_DARK;
  };
  if (darkshare((pd.cmin + pd.cmax) / 2)) return true;
  // The area's own levels: the values a twentieth in from either end.
  int lo = 0, hi = 255;
  for (long n = 0; lo < 255 && (n += hist[static_cast<std::size_t>(lo)]) < all / 20;) lo++;
  for (long n = 0; hi > 0 && (n += hist[static_cast<std::size_t>(hi)]) < all / 20;) hi--;
  const int mid = (lo + hi) / 2;
  if ((hi - lo) * 4 < pd.cmax - pd.cmin || !darkshare(mid)) return false;
  const int pitch = std::max(1, Truncint(x.pitch / CELL_DOTS + 0.5f));
  long changes = 0, pairs = 0;
  for (int r = y0; r < y1; r++)
    for (int k = x0; k + pitch < x1; k++) {
      changes += (row(r)[k] < mid) != (row(r)[k + pitch] < mid);
      pairs++;
    }
  return pairs > 0 && static_cast<double>(changes) >= MIN_CHANGES * static_cast<double>(pairs);
}

// Cells read in every orientation without a pass before the rest of the
// page is only probed, and the probes spread over it.
constexpr int BLIND_CELLS = 32, BLIND_PROBES = 24;
// Cells showing dots that the second line reads in every orientation, and
// without erasures, while the page's orientation is not known.
constexpr int ORIENT_PROBES = 6;

// Failed cells read again, at most, as the file's last block.
constexpr std::size_t TAIL_CELLS = 8;

// pageretry: the readings done so far.
enum : int { RETRY_HALVED = 1, RETRY_SHALLOW = 2, RETRY_AVERAGED = 3 };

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
t_dotgrid Sampleexact(const t_procdata& pd, const std::uint8_t* win, const t_raster& ras, float ox, float oy) {
  t_dotgrid g{};
  const std::size_t w = static_cast<std::size_t>(pd.bufdx);
  const auto at = [&](int x, int y) {
    x = std::clamp(x, 0, pd.bufdx - 1);
    y = std::clamp(y, 0, pd.bufdy - 1);
    return static_cast<float>(win[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]);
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

// The readings without and with erasures; a cell read in every orientation
// only without: eight times the attempts would make a false pass likelier,
// and cost as much.
std::span<const bool> Erasurepasses(bool blind) {
  static constexpr bool both[] = {false, true};
  return {both, blind ? 1U : 2U};
}

// What the page grid search finds, kept over a search that may be dropped.
struct t_pagegrid {
  int searchx0, searchx1, searchy0, searchy1, cmean, cmin, cmax, step;
  float sharpfactor, xpeak, xstep, xangle, ypeak, ystep, yangle, blockborder;
};

t_pagegrid Gridof(const t_procdata& pd) {
  return {pd.searchx0, pd.searchx1, pd.searchy0, pd.searchy1, pd.cmean, pd.cmin, pd.cmax, pd.step,
          pd.sharpfactor, pd.xpeak, pd.xstep, pd.xangle, pd.ypeak, pd.ystep, pd.yangle, pd.blockborder};
}

void Restoregrid(t_procdata& pd, const t_pagegrid& g) {
  pd.searchx0 = g.searchx0;
  pd.searchx1 = g.searchx1;
  pd.searchy0 = g.searchy0;
  pd.searchy1 = g.searchy1;
  pd.cmean = g.cmean;
  pd.cmin = g.cmin;
  pd.cmax = g.cmax;
  pd.step = g.step;
  pd.sharpfactor = g.sharpfactor;
  pd.xpeak = g.xpeak;
  pd.xstep = g.xstep;
  pd.xangle = g.xangle;
  pd.ypeak = g.ypeak;
  pd.ystep = g.ystep;
  pd.yangle = g.yangle;
  pd.blockborder = g.blockborder;
}

// The page grid searched again with shallower lines: true with the page
// ready to be read with it when its pitch differs from the grid just read,
// else the grid and levels stay those just read. The search's messages are
// not shown: a failure here is no failure of the page.
bool Searchshallow(t_procdata& pd) {
  pd.pageretry = RETRY_SHALLOW;
  const t_pagegrid before = Gridof(pd);
  std::vector<t_statusevent> quiet;
  const t_statushold hold(quiet);
  pd.step = 3;
  Getgridintensity(pd);
  if (pd.step == 4) Getxangle(pd);
  if (pd.step == 5) Getyangle(pd);
  const auto differs = [](float a, float b) { return std::fabs(a - b) > b * PITCH_TOLERANCE; };
  if (pd.step == 6 && (differs(pd.xstep, before.xstep) || differs(pd.ystep, before.ystep))) {
    pd.blockborder = 0;
    return true;
  }
  Restoregrid(pd, before);
  return false;
}

}  // namespace

float Gridlinedepth(const t_procdata& pd) { return pd.pageretry == RETRY_SHALLOW ? SHALLOW_LINE_DEPTH : LINE_DEPTH; }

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
  if (pd.pageretry < RETRY_SHALLOW && Searchshallow(pd)) return true;
  if (pd.pageretry < RETRY_AVERAGED) {
    pd.pageretry = RETRY_AVERAGED;
    Average2x2(pd);
    pd.blockborder = 0;
    pd.step = 2;
    return true;
  }
  return false;
}

bool Flatcell(const t_procdata& pd, const t_raster& ras) {
  const int x0 = std::max(0, Truncint(ras.x0 - ras.dx / 2)), x1 = std::min(pd.bufdx, Truncint(ras.x0 + 31.5f * ras.dx));
  const int y0 = std::max(0, Truncint(ras.y0 - ras.dy / 2)), y1 = std::min(pd.bufdy, Truncint(ras.y0 + 31.5f * ras.dy));
  if (x0 >= x1 || y0 >= y1) return false;
  std::array<long, 256> hist{};
  for (int r = y0; r < y1; r++) {
    const std::uint8_t* row = pd.buf1.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(pd.bufdx);
    for (int k = x0; k < x1; k++) hist[row[k]]++;
  }
  // Sparse small dots darken a few percent of the area.
  const long tail = static_cast<long>(x1 - x0) * (y1 - y0) / 200;
  int lo = 0, hi = 255;
  for (long n = hist[0]; lo < 255 && n <= tail;) n += hist[static_cast<std::size_t>(++lo)];
  for (long n = hist[255]; hi > 0 && n <= tail;) n += hist[static_cast<std::size_t>(--hi)];
  return (hi - lo) * 8 < pd.cmax - pd.cmin;
}

bool Readblind(t_procdata& pd, int posx, int posy) {
  if (pd.orientation >= 0 || pd.blindreads < BLIND_CELLS) return true;
  if (pd.blindreads >= BLIND_CELLS + BLIND_PROBES) return false;
  const long cells = static_cast<long>(pd.nposx) * pd.nposy;
  const long every = std::max(1L, cells / BLIND_PROBES);
  return (static_cast<long>(posy) * pd.nposx + posx) % every == 0;
}

void Countblind(t_procdata& pd, int result) {
  if (pd.orientation < 0 && result == 17) pd.blindreads++;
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

std::vector<t_latercell> Cellsfortail(const t_procdata& pd) {
  std::vector<t_latercell> cells;
  std::uint32_t last = 0;
  int used = 0;
  if (pd.nposx <= 0 || pd.orientation < 0 || !Lastblockhere(pd.superblock, &last, &used)) return cells;
  for (int i = 0; i < pd.ngood && static_cast<std::size_t>(i) < pd.blocklist.size(); i++) {
    const t_block& b = pd.blocklist[static_cast<std::size_t>(i)];
    if (b.recsize == 0 && b.addr == last) return cells;
  }
  const auto nx = static_cast<std::size_t>(pd.nposx);
  for (std::size_t i = 0; i < pd.secondcells.size() && cells.size() < TAIL_CELLS; i++) {
    const t_secondcell& c = pd.secondcells[i];
    if (c.state == SECOND_DOUBTFUL && c.read && Flattail(*c.read, used))
      cells.push_back({static_cast<int>(i % nx), static_cast<int>(i / nx), c.counted});
  }
  return cells;
}

std::vector<t_doubtfulread> Doubtfulreads(const t_procdata& pd) {
  std::vector<t_doubtfulread> reads;
  for (const t_secondcell& c : pd.secondcells)
    if (c.state == SECOND_DOUBTFUL && c.read) reads.push_back(*c.read);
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
  std::vector<t_secondcell>& records = Secondcells(pd);
  const bool incell = posx >= 0 && posy >= 0 && posx < pd.nposx && cell < records.size();
  // A few cells with dots are read in every orientation all the same, so
  // that a page the reference reading reads nothing of gets its orientation.
  // They are spread over the page: light and damage differ across it.
  const bool blind = pd.orientation < 0;
  if (blind && incell) records[cell].state = first == 17 ? SECOND_LATER_BAD : SECOND_LATER;
  const bool probe = incell && pd.orientprobes < ORIENT_PROBES && static_cast<long>(cell) >= pd.nextorientprobe;
  if (block == nullptr || (blind && !probe) || pd.maxdotsize <= 0 || pd.bufdx <= 15 || pd.bufdy <= 15) return first;
  t_axis px, py;
  Predictaxes(pd, posx, posy, &px, &py);
  if (!Holdsdots(pd, px, py)) return first;
  if (blind) {
    pd.orientprobes++;
    pd.nextorientprobe = static_cast<int>(cell + records.size() / ORIENT_PROBES);
  }
  const t_axis fx = Findaxis(pd.bufx.data(), pd.bufdx, pd.xstep);
  const t_axis fy = Findaxis(pd.bufy.data(), pd.bufdy, pd.ystep);
  std::vector<int> cols, rows;
  Unsharpprofiles(pd, &cols, &rows);
  t_axis rx = Refineaxis(cols, px), ry = Refineaxis(rows, py);
  if (Sameaxis(rx, fx)) rx.found = false;
  if (Sameaxis(px, rx)) px.found = false;
  if (Sameaxis(py, ry)) py.found = false;
  if (Sameaxis(ry, fy)) ry.found = false;

  // Rasters to try: each axis found in the window, found near the page
  // grid's prediction, or predicted, in that order; both found is what the
  // first line read.
  struct t_choice {
    const t_axis* x;
    const t_axis* y;
  };
  std::array<t_choice, 9> choices{};
  int nchoice = 0;
  const std::array<const t_axis*, 3> xs = {&fx, &rx, &px}, ys = {&fy, &ry, &py};
  for (const t_axis* cx : xs)
    for (const t_axis* cy : ys)
      if (cx->found && cy->found) choices[static_cast<std::size_t>(nchoice++)] = {cx, cy};
  const bool readbefore = fx.found && fy.found && first == 17;

  const int keep = Threadlastgood();
  int result = first;
  const auto unread = [&] { return result < 0 || result > 16; };
  const auto raster = [&](int i) {
    const t_choice& c = choices[static_cast<std::size_t>(i)];
    return Cellraster(pd, c.x->peak, c.x->pitch, c.y->peak, c.y->pitch);
  };
  // The dots equalized against their neighbours' blur, fitted to the cell:
  // on every raster, then, where the fit finds the dots blurred into each
  // other, on the first raster moved by half a pixel each way. A cell so
  // blurred is equalized first: the readings below rarely read it.
  const std::uint8_t* unsharp = pd.unsharp != nullptr ? pd.unsharp : pd.buf1.data();
  const auto equalize = [&](const t_raster& ras, float* spread) {
    const t_dotgrid exact = Sampleexact(pd, unsharp, ras, 0, 0);
    return Equalizedots(exact, Unblurdots(exact, EQUALIZE_FROM, pd.cmin, pd.cmax), EQUALIZE_PASSES, pd.cmin,
                        pd.cmax, spread);
  };
  float spread = 0;
  const t_dotgrid equalizedfirst = nchoice > 0 ? equalize(raster(0), &spread) : t_dotgrid{};
  const auto readequalized = [&] {
    for (int i = 0; i < nchoice + EQUALIZE_SHIFTS && unread(); i++) {
      if (i == nchoice && spread < MIN_SPREAD) break;
      const int shift = i < nchoice ? 4 : i - nchoice + (i - nchoice >= 4);  // of 3 x 3, 4 unmoved
      t_raster ras = raster(i < nchoice ? i : 0);
      ras.x0 += static_cast<float>(shift % 3 - 1) * 0.5f;
      ras.y0 += static_cast<float>(shift / 3 - 1) * 0.5f;
      const t_dotgrid equalized = i == 0 ? equalizedfirst : equalize(ras, nullptr);
      for (const bool erasures : Erasurepasses(blind)) {
        if (!unread()) break;
        const int n = erasures ? Recognizeerasures(block, equalized, pd) : Recognizebits(block, equalized, pd);
        if (n >= 0 && n <= 16) result = n;
      }
    }
  };
  const bool blurred = spread >= MIN_SPREAD;
  if (blurred) readequalized();
  for (const bool erasures : Erasurepasses(blind)) {
    const t_recognizer recognize = erasures ? Recognizeerasures : Recognizebits;
    for (int i = 0; i < nchoice && unread(); i++) {
      if (!erasures && readbefore && i == 0) continue;
      const int n = Readraster(pd, raster(i), block, recognize);
      if (n >= 0 && n <= 16) result = n;
    }
  }
  // Dots under an even grey cover (a crease) read as unknown bits: their
  // grey says nothing, the rest of the block tells them. The first raster's
  // dots once, at their centres: a solve is dear.
  if (nchoice > 0 && unread() && !blind) {
    const t_raster ras = raster(0);
    const t_dotmask hidden = Hiddendots(pd, ras);
    if (Coverlike(hidden)) {
      const int n = Recognizehidden(block, Sampleexact(pd, pd.buf1.data(), ras, 0, 0), pd, hidden);
      if (n >= 0 && n <= 16) result = n;
    }
  }
  // Dots a coarse print screen never inked, the same few in every few rows
  // and columns: unknown bits too, found on the equalized dots (where the
  // neighbours' blur is taken out), then on those as sampled. A scale that
  // beats with the pixels can weaken a few dots as regularly, which the
  // readings below read. Read blind as well: on such a page nothing
  // else gives the orientation.
  if (nchoice > 0 && unread()) {
    const std::array<t_dotgrid, 2> grids = {equalizedfirst, Sampleexact(pd, pd.buf1.data(), raster(0), 0, 0)};
    const std::array<t_dotmask, 2> masks = {Uninkeddots(grids[0]), Uninkeddots(grids[1])};
    for (std::size_t i = 0; i < grids.size() && unread(); i++) {
      // Read blind, every orientation is dear: only where both see the mask.
      if (masks[i] == t_dotmask{} || (blind && (i > 0 || masks[0] != masks[1]))) continue;
      const int n = Recognizehidden(block, grids[i], pd, masks[i]);
      if (n >= 0 && n <= 16) result = n;
    }
  }
  // The raster interpolated at the dots' centres, in half-pixel steps
  // around them.
  if (unread() && nchoice > 0) {
    for (const bool erasures : Erasurepasses(blind)) {
      const t_recognizer recognize = erasures ? Recognizeerasures : Recognizebits;
      for (int v = 0; v < 9 && unread(); v++) {
        const float ox = static_cast<float>(v % 3 - 1) * 0.5f, oy = static_cast<float>(v / 3 - 1) * 0.5f;
        const int n = recognize(block, Sampleexact(pd, pd.buf1.data(), raster(0), ox, oy), pd);
        if (n >= 0 && n <= 16) result = n;
      }
    }
  }
  if (!blurred) readequalized();
  // Blur that spreads each dot over its neighbours (a phone photo): the
  // first raster's dots at their centres in the window as sampled,
  // unblurred; then through its dot sizes and shifts, unblurred.
  if (nchoice > 0) {
    for (const float strength : UNBLUR_STRENGTHS)
      for (const bool erasures : Erasurepasses(blind)) {
        if (!unread()) break;
        const t_dotgrid g = Unblurdots(Sampleexact(pd, unsharp, raster(0), 0, 0), strength, pd.cmin, pd.cmax);
        const int n = erasures ? Recognizeerasures(block, g, pd) : Recognizebits(block, g, pd);
        if (n >= 0 && n <= 16) result = n;
      }
    for (const bool erasures : Erasurepasses(blind)) {
      if (!unread()) break;
      const int n = Readraster(pd, raster(0), block, [&](t_data* b, const t_dotgrid& g, t_procdata& p) {
        const t_dotgrid u = Unblurdots(g, UNBLUR_STRENGTHS[0], p.cmin, p.cmax);
        return erasures ? Recognizeerasures(b, u, p) : Recognizebits(b, u, p);
      });
      if (n >= 0 && n <= 16) result = n;
    }
  }
  // A page label whose zero bytes the blur has flattened, read with them
  // known; the unblurred dots too, which keep the label's other bytes.
  if (unread() && nchoice > 0 && !blind) {
    const t_dotgrid exact = Sampleexact(pd, unsharp, raster(0), 0, 0);
    for (const t_recognizer& recognize : {t_recognizer(Recognizelabel), t_recognizer(Recognizetail)}) {
      for (const float strength : UNBLUR_STRENGTHS) {
        if (!unread()) break;
        const int n = recognize(block, Unblurdots(exact, strength, pd.cmin, pd.cmax), pd);
        if (n >= 0 && n <= 16) result = n;
      }
      if (unread()) {
        const int n = recognize(block, exact, pd);
        if (n >= 0 && n <= 16) result = n;
      }
    }
  }
  if (blind && incell && !unread()) records[cell] = t_secondcell{};
  // Still unread: keep the surest reading of the first raster for group
  // pair repair at the end of the page (a cell read blind is read again).
  if (unread() && nchoice > 0 && incell && !blind) {
    t_doubtfulread best{};
    int surest = -1;
    const t_raster ras = raster(0);
    const t_dotmask hidden = Hiddendots(pd, ras);
    Readraster(pd, ras, block, [&](t_data*, const t_dotgrid& grid, t_procdata& p) {
      t_doubtfulread r{};
      Readdoubtful(grid, p, &r, hidden);
      if (const int limit = Doubtlimit(r); limit > surest) {
        surest = limit;
        best = r;
      }
      return 17;
    });
    records[cell] = {SECOND_DOUBTFUL, result == 17, std::make_shared<const t_doubtfulread>(best)};
  }
  Threadlastgood() = keep;
  return result;
}

}  // namespace gs
