// Finding the dotted area, its grey levels and the page grid: pitch, position
// and slope of the vertical and the horizontal grid lines.
//
// The work is bounded whatever the picture size: the contrast map samples at
// most 256 x 256 points, the later stages look at one window of at most
// 1024 x 1024 pixels and read at most 256 of its rows (or columns) per slope.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/status.h"
#include "base/workerpool.h"
#include "decoder/greyimage.h"
#include "decoder/pixelloop.h"
#include "decoder/procdata.h"
#include "decoder/secondline.h"

namespace gs {

namespace {

constexpr int MAP_SAMPLES = 256;    // contrast map points per direction
constexpr int WINDOW = 1024;        // search window edge, pixels
constexpr int SLOPE_LIMIT = 102;    // slopes tried, in 1/1024, both signs
constexpr int SLOPE_LINES = 256;    // rows (columns) summed per slope
constexpr float MIN_PITCH = 32.0f;  // smaller cells cannot hold 35 dots
constexpr int INTENSITY_BANDS = 32;      // row bands of the grey-level count and the column gather
constexpr int INTENSITY_BAND_ROWS = 16;  // fewest rows in a band

bool Validimage(const t_procdata& pd) {
  return pd.sizex > 0 && pd.sizey > 0 &&
         pd.data.size() >= static_cast<std::size_t>(pd.sizex) * static_cast<std::size_t>(pd.sizey);
}

void Fail(t_procdata& pd, const char* text) {
  Reporterror(text);
  pd.step = 0;
}

// First index in 0..m-2 whose sum reaches limit (m-1 when none), and the last
// one searched down from m-1 to 1 (0 when none).
void Sumrange(const std::array<int, MAP_SAMPLES>& sum, int m, int limit, int* lo, int* hi) {
  *lo = m - 1;
  for (int i = 0; i < m - 1; i++) {
    if (sum[i] >= limit) {
      *lo = i;
      break;
    }
  }
  *hi = 0;
  for (int i = m - 1; i >= 1; i--) {
    if (sum[i] >= limit) {
      *hi = i;
      break;
    }
  }
}

// The window [start, start + 1024) centred on the middle of [lo, hi].
void Window(int lo, int hi, int size, int* start, int* end) {
  const int c = std::max((lo + hi) / 2 - WINDOW / 2, 0);
  *start = c;
  *end = std::min(c + WINDOW, size);
}

// Adds n pixels to n sums: the inner loop of every slope, worth an AVX2
// variant (integer sums, so both variants give the same).
GS_PIXEL_LOOP void Addrun(const std::uint8_t* __restrict pixels, int n, std::uint16_t* __restrict sum) {
  for (int i = 0; i < n; i++) sum[i] = static_cast<std::uint16_t>(sum[i] + pixels[i]);
}

// The sums of one slope's runs: added in 16 bits (twice the pixels an
// instruction) and carried into int before 256 runs could overflow them.
class t_runsums {
 public:
  explicit t_runsums(int n) : sum_(static_cast<std::size_t>(n), 0), part_(static_cast<std::size_t>(n), 0) {}
  // Adds n pixels to the sums from sample `at` on.
  void Add(const std::uint8_t* pixels, int n, int at) {
    Addrun(pixels, n, part_.data() + at);
    if (++runs_ == CARRY_RUNS) Carry();
  }
  int* Sums() {
    Carry();
    return sum_.data();
  }

 private:
  static constexpr int CARRY_RUNS = 256;  // 256 x 255 fits 16 bits
  void Carry() {
    if (runs_ == 0) return;
    for (std::size_t i = 0; i < sum_.size(); i++) sum_[i] += part_[i];
    std::fill(part_.begin(), part_.end(), std::uint16_t{0});
    runs_ = 0;
  }
  std::vector<int> sum_;
  std::vector<std::uint16_t> part_;
  int runs_ = 0;
};

struct t_lines {
  float peak = 0, step = 0, angle = 0;
  float best = 0;
};

// Tries every slope on the window's profile across `n` samples; `accumulate`
// adds the runs of one slope and marks where each summed run starts (+1)
// and ends (-1) in the n + 1 counts. Keeps the best-scoring slope: a clear
// period first, then the smaller rotation (the 1 / (|a| + 10) term). The
// slopes are measured on the search pool, then compared in order.
template <typename Accumulate>
t_lines Searchslopes(int n, Accumulate accumulate, float linedepth, bool fillnearest = false) {
  struct t_slope {
    float q = 0, peak = 0, pitch = 0;
  };
  constexpr int NSLOPES = SLOPE_LIMIT + 1;  // -SLOPE_LIMIT .. SLOPE_LIMIT in steps of 2
  std::array<t_slope, NSLOPES> slopes{};
  auto measure = [&](int index) {
    const int a = -SLOPE_LIMIT + 2 * index;
    t_runsums runs(n);
    std::vector<int> cnt(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> profile(static_cast<std::size_t>(n));
    accumulate(a, runs, cnt.data());
    const int* sum = runs.Sums();
    // The run ends become the samples' counts.
    for (int i = 0, c = 0; i < n; i++) {
      c += cnt[i];
      cnt[i] = c;
      profile[i] = c > 0 ? sum[i] / c : 0;
    }
    if (fillnearest) Fillnearest(profile.data(), cnt.data(), n);
    t_slope& sl = slopes[static_cast<std::size_t>(index)];
    sl.q = n >= 16 ? Findpeaks(profile.data(), n, &sl.peak, &sl.pitch, linedepth) : 0.0f;
  };
  if (Workerthreads() > 1) {
    // A batch of its own on the shared pool, where the cells of another page
    // may be read beside it: one task of several slopes a worker.
    const std::shared_ptr<t_workerpool> pool = Sharedpool();
    const int tasks = std::min(NSLOPES, pool->Size());
    t_workbatch batch;
    batch.Runall(*pool, tasks, [&](int task, int) {
      for (int i = task * NSLOPES / tasks; i < (task + 1) * NSLOPES / tasks; i++) measure(i);
    });
  } else {
    for (int i = 0; i < NSLOPES; i++) measure(i);
  }
  t_lines r;
  for (int i = 0; i < NSLOPES; i++) {
    const int a = -SLOPE_LIMIT + 2 * i;
    const t_slope& sl = slopes[static_cast<std::size_t>(i)];
    const float score = sl.q + 1.0f / static_cast<float>(std::abs(a) + 10);
    if (score > r.best) {
      r.best = score;
      r.peak = sl.peak;
      r.angle = static_cast<float>(a) / 1024.0f;
      r.step = sl.pitch;
    }
  }
  return r;
}

}  // namespace

void Getgridposition(t_procdata& pd) {
  if (pd.sizex < 97 || pd.sizey < 97 || !Validimage(pd)) {
    Fail(pd, "Bitmap is too small to process");
    return;
  }
  const int sx = pd.sizex / MAP_SAMPLES + 1;
  const int mx = std::min((pd.sizex - 2) / sx, MAP_SAMPLES);
  const int sy = pd.sizey / MAP_SAMPLES + 1;
  const int my = std::min((pd.sizey - 2) / sy, MAP_SAMPLES);
  std::array<int, MAP_SAMPLES> colsum{}, rowsum{};
  for (int j = 0; j < my; j++) {
    const int y = j * sy;
    for (int i = 0; i < mx; i++) {
      const int x = i * sx;
      const std::array<int, 5> p = {Pixel(pd, x, y), Pixel(pd, x + 2, y), Pixel(pd, x + 1, y + 1), Pixel(pd, x, y + 2),
                                    Pixel(pd, x + 2, y + 2)};
      const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
      const int c = *hi - *lo;
      colsum[i] += c;
      rowsum[j] += c;
    }
  }
  int lo = 0, hi = 0;
  Sumrange(colsum, mx, *std::max_element(colsum.begin(), colsum.begin() + mx) / 2, &lo, &hi);
  pd.gridxmin = sx * lo;
  pd.gridxmax = sx * hi;
  Sumrange(rowsum, my, *std::max_element(rowsum.begin(), rowsum.begin() + my) / 2, &lo, &hi);
  pd.gridymin = sy * lo;
  pd.gridymax = sy * hi;
  pd.step++;
}

void Getgridintensity(t_procdata& pd) {
  if (!Validimage(pd)) {
    Fail(pd, "No image");
    return;
  }
  Window(pd.gridxmin, pd.gridxmax, pd.sizex, &pd.searchx0, &pd.searchx1);
  Window(pd.gridymin, pd.gridymax, pd.sizey, &pd.searchy0, &pd.searchy1);
  // Counted in bands of rows, one a worker, on the pool when there is one;
  // counts add up the same in any order.
  struct t_counts {
    std::array<int, 256> hist{}, grad{};
    long long sum = 0;
    int n = 0;
  };
  const int y0 = pd.searchy0, y1 = pd.searchy1 - 1;  // rows y0 .. y1 - 1
  const int bands = std::clamp((y1 - y0) / INTENSITY_BAND_ROWS, 1, std::min(Workerthreads(), INTENSITY_BANDS));
  std::vector<t_counts> counts(static_cast<std::size_t>(bands));
  auto count = [&](int band, int) {
    t_counts& c = counts[static_cast<std::size_t>(band)];
    const int from = y0 + static_cast<int>(static_cast<long long>(y1 - y0) * band / bands);
    const int to = y0 + static_cast<int>(static_cast<long long>(y1 - y0) * (band + 1) / bands);
    // Four counts for each, by column: on a clean page long runs of one
    // level (or of no change) would otherwise wait on the same counter.
    std::array<std::array<int, 256>, 4> hist{}, gradx{}, grady{};
    const std::size_t stride = static_cast<std::size_t>(pd.sizex);
    const int xfrom = pd.searchx0, xto = pd.searchx1 - 1;  // columns xfrom .. xto - 1
    for (int y = from; y < to; y++) {
      const std::uint8_t* row = pd.data.data() + static_cast<std::size_t>(y) * stride;
      const std::uint8_t* up = row + stride;
      int rowsum = 0;
      for (int x = xfrom; x < xto; x++) {
        const int p = row[x];
        const std::size_t k = static_cast<std::size_t>(x & 3);
        hist[k][static_cast<std::size_t>(p)]++;
        rowsum += p;
        gradx[k][static_cast<std::size_t>(std::abs(row[x + 1] - p))]++;
        grady[k][static_cast<std::size_t>(std::abs(up[x] - p))]++;
      }
      c.sum += rowsum;
      c.n += std::max(xto - xfrom, 0);
    }
    for (std::size_t k = 0; k < 4; k++)
      for (std::size_t v = 0; v < 256; v++) {
        c.hist[v] += hist[k][v];
        c.grad[v] += gradx[k][v] + grady[k][v];
      }
  };
  Runshared(bands, count);
  std::array<int, 256> hist{}, grad{};
  long long sum = 0;
  int n = 0;
  for (const t_counts& c : counts) {
    for (std::size_t k = 0; k < 256; k++) {
      hist[k] += c.hist[k];
      grad[k] += c.grad[k];
    }
    sum += c.sum;
    n += c.n;
  }
  if (n == 0) {
    Fail(pd, "No image");
    return;
  }
  const int part = n / 33;
  int k = 0;
  for (int acc = 0; k < 255; k++) {
    acc += hist[k];
    if (acc >= part) break;
  }
  pd.cmin = k;
  int l = 255;
  bool light = false;
  for (int acc = 0; l >= 1; l--) {
    acc += hist[l];
    if (acc >= part) {
      light = true;
      break;
    }
  }
  if (!light || l - pd.cmin <= 0) {
    Fail(pd, "No image");
    return;
  }
  pd.cmax = l;
  int f = 2;
  for (int m = 255, acc = 0; m >= 2; m--) {
    acc += grad[m];
    if (acc >= n / 10) {
      f = 2 * m;
      break;
    }
  }
  pd.cmean = static_cast<int>(sum / n);
  pd.sharpfactor = static_cast<float>(pd.cmax - pd.cmin) / static_cast<float>(f) - 1.0f;
  pd.step++;
}

void Getxangle(t_procdata& pd) {
  const int w = pd.searchx1 - pd.searchx0, h = pd.searchy1 - pd.searchy0;
  if (!Validimage(pd) || w <= 0 || h <= 0 || w > WINDOW || h > WINDOW) {
    Fail(pd, "No grid");
    return;
  }
  const int dy = h > SLOPE_LINES - 1 ? h / SLOPE_LINES : 1;
  const auto accumulate = [&](int a, t_runsums& runs, int* cnt) {
    for (int k = 0; k * dy < h; k++) {
      const int y = pd.searchy0 + k * dy;
      const int s = y * a / 1024;
      // Samples left of the image are skipped, the row ends at its right edge.
      const int first = std::max(0, -(pd.searchx0 + s));
      const int last = std::min(w, pd.sizex - (pd.searchx0 + s));
      // Index from the row start: a pointer shifted by the slant alone may
      // point outside the image.
      const std::size_t rowstart = static_cast<std::size_t>(y) * static_cast<std::size_t>(pd.sizex);
      const std::ptrdiff_t shift = pd.searchx0 + s;
      if (first >= last) continue;
      runs.Add(pd.data.data() + rowstart + static_cast<std::size_t>(shift + first), last - first, first);
      cnt[first]++;
      cnt[last]--;
    }
  };
  const float depth = Gridlinedepth(pd);
  t_lines r = Searchslopes(w, accumulate, depth);
  // Second line: samples beside the picture as their nearest neighbour.
  if (r.best == 0 || r.step < MIN_PITCH) r = Searchslopes(w, accumulate, depth, true);
  if (r.best == 0 || r.step < MIN_PITCH) {
    Fail(pd, "No grid");
    return;
  }
  pd.xpeak = static_cast<float>(pd.searchx0) + r.peak;
  pd.xangle = r.angle;
  pd.xstep = r.step;
  pd.step++;
}

void Getyangle(t_procdata& pd) {
  const int w = pd.searchx1 - pd.searchx0, h = pd.searchy1 - pd.searchy0;
  if (!Validimage(pd) || w <= 0 || h <= 0 || w > WINDOW || h > WINDOW) {
    Fail(pd, "No grid");
    return;
  }
  const int dx = w > SLOPE_LINES - 1 ? w / SLOPE_LINES : 1;
  // The sampled columns, copied once into contiguous strips over every row a
  // slope can reach, so that each slope reads memory in order.
  std::vector<int> xs;
  for (int k = 0; k * dx < w; k++) xs.push_back(pd.searchx0 + k * dx);
  const int reach = (xs.back() * SLOPE_LIMIT) / 1024 + 1;
  const int ylo = std::max(0, pd.searchy0 - reach), yhi = std::min(pd.sizey, pd.searchy1 + reach);
  const int span = yhi - ylo;
  std::vector<std::uint8_t> strips(xs.size() * static_cast<std::size_t>(span));
  // A gather from all over the image: in bands of rows on the pool.
  const int bands = std::clamp(span / INTENSITY_BAND_ROWS, 1, std::min(Workerthreads(), INTENSITY_BANDS));
  auto gather = [&](int band, int) {
    const int from = ylo + static_cast<int>(static_cast<long long>(span) * band / bands);
    const int to = ylo + static_cast<int>(static_cast<long long>(span) * (band + 1) / bands);
    const std::size_t stride = static_cast<std::size_t>(pd.sizex);
    int y = from;
    // Eight rows at a time, so that each strip takes eight bytes in one
    // store rather than a byte in a line of its own for every row.
    constexpr int ROWS = 8;
    for (; y + ROWS <= to; y += ROWS) {
      const std::uint8_t* rows = pd.data.data() + static_cast<std::size_t>(y) * stride;
      for (std::size_t c = 0; c < xs.size(); c++) {
        std::array<std::uint8_t, ROWS> bytes;
        for (int k = 0; k < ROWS; k++) bytes[static_cast<std::size_t>(k)] = rows[static_cast<std::size_t>(k) * stride + static_cast<std::size_t>(xs[c])];
        std::copy(bytes.begin(), bytes.end(), strips.begin() + static_cast<std::ptrdiff_t>(c * static_cast<std::size_t>(span) + static_cast<std::size_t>(y - ylo)));
      }
    }
    for (; y < to; y++) {
      const std::uint8_t* row = pd.data.data() + static_cast<std::size_t>(y) * stride;
      for (std::size_t c = 0; c < xs.size(); c++)
        strips[c * static_cast<std::size_t>(span) + static_cast<std::size_t>(y - ylo)] = row[xs[c]];
    }
  };
  Runshared(bands, gather);
  const auto accumulate = [&](int a, t_runsums& runs, int* cnt) {
    for (std::size_t c = 0; c < xs.size(); c++) {
      const int s = xs[c] * a / 1024;
      // Samples below the image are skipped, the column ends at its top.
      const int first = std::max(0, -(pd.searchy0 + s));
      const int last = std::min(h, pd.sizey - (pd.searchy0 + s));
      const std::uint8_t* col = strips.data() + c * static_cast<std::size_t>(span);
      const int off = pd.searchy0 + s - ylo;
      if (first >= last) continue;
      runs.Add(col + off + first, last - first, first);
      cnt[first]++;
      cnt[last]--;
    }
  };
  const auto nogrid = [&](const t_lines& l) {
    return l.best == 0 || l.step < MIN_PITCH || l.step < 0.4f * pd.xstep || l.step > 2.5f * pd.xstep;
  };
  const float depth = Gridlinedepth(pd);
  t_lines r = Searchslopes(h, accumulate, depth);
  // Second line: samples beside the picture as their nearest neighbour.
  if (nogrid(r)) r = Searchslopes(h, accumulate, depth, true);
  if (nogrid(r)) {
    Fail(pd, "No grid");
    return;
  }
  pd.ypeak = static_cast<float>(pd.searchy0) + r.peak;
  pd.yangle = r.angle;
  pd.ystep = r.step;
  pd.step++;
}

}  // namespace gs
