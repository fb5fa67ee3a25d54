// Resampling and sharpening of the block window.
#include "decoder/blockwindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "decoder/greyimage.h"
#include "decoder/pixelloop.h"

namespace gs {

namespace {

// Windows that start further off than this cannot come from a real grid; it
// also keeps the pixel index arithmetic far from int overflow.
constexpr double MAX_OFFSET = 1 << 24;

bool Buffersready(const t_procdata& pd) {
  if (pd.bufdx <= 0 || pd.bufdy <= 0 || pd.sizex <= 1 || pd.sizey <= 1) return false;
  const auto area = static_cast<std::size_t>(pd.bufdx) * static_cast<std::size_t>(pd.bufdy);
  return pd.buf1.size() >= area && pd.buf2.size() >= area &&
         pd.bufx.size() >= static_cast<std::size_t>(pd.bufdx) &&
         pd.bufy.size() >= static_cast<std::size_t>(pd.bufdy) &&
         Greyimage(pd).size() >= static_cast<std::size_t>(pd.sizex) * static_cast<std::size_t>(pd.sizey);
}

// The two pixel loops below get an AVX2 variant (GS_PIXEL_LOOP); without
// FMA both variants compute the very same floats.

// Bilinear interpolation of n window pixels between two image rows; the
// weights keep every value inside 0..255.
GS_PIXEL_LOOP void Interpolaterun(const std::uint8_t* __restrict lo, const std::uint8_t* __restrict hi, const float* __restrict fy,
                    float fx, int n, std::uint8_t* __restrict out) {
  for (int k = 0; k < n; k++) {
    const float p00 = lo[k], p10 = lo[k + 1], p01 = hi[k], p11 = hi[k + 1];
    const float v = (p01 + (p11 - p01) * fx) * fy[k] + (p00 + (p10 - p00) * fx) * (1 - fy[k]);
    out[k] = static_cast<std::uint8_t>(static_cast<int>(v));
  }
}

// Bilinear sampling along the grid: rows follow the vertical lines' slope
// (one x offset per row), columns the horizontal lines' slope. The vertical
// offset of column k is j + (x0 + k) x yangle for row j, so its fraction
// depends on k alone and is taken once per column. A position on or below a
// whole row at or below 0 counts as lying above the row beneath it.
// Only the window rows rfrom .. rto - 1 are written.
void Resample(const t_procdata& pd, int x0, int y0, std::uint8_t* out, int rfrom, int rto) {
  if (rfrom >= rto) return;
  const int w = pd.bufdx;
  std::vector<int> kofs(static_cast<std::size_t>(w));
  std::vector<float> kfrac(static_cast<std::size_t>(w));
  for (int k = 0; k < w; k++) {
    const double t = (x0 + k) * static_cast<double>(pd.yangle);
    const double fl = std::floor(t);
    kofs[k] = static_cast<int>(fl);
    kfrac[k] = static_cast<float>(t - fl);
  }
  // Locals, so that writing bytes of the window does not make the compiler
  // reload the record's fields on every pixel.
  const std::uint8_t paper = static_cast<std::uint8_t>(pd.cmax);
  const std::size_t stride = static_cast<std::size_t>(pd.sizex);
  const int xlim = pd.sizex - 1, ylim = pd.sizey - 1, h = pd.bufdy;
  const std::uint8_t* image = Greyimage(pd).data();
  const double xangle = pd.xangle;
  // Horizontal lines that lie exactly along the rows (an unrotated picture).
  const bool straight = std::all_of(kofs.begin(), kofs.end(), [](int o) { return o == 0; }) &&
                        std::all_of(kfrac.begin(), kfrac.end(), [](float f) { return f == 0; });
  const auto [kolo, kohi] = std::minmax_element(kofs.begin(), kofs.end());
  const int komin = *kolo, komax = *kohi;
  const int* ko = kofs.data();
  const float* kf = kfrac.data();
  // Where the columns start a new pair of image rows, once for every row.
  std::vector<int> runs;
  for (int k = 0; k < w; k++)
    if (k == 0 || ko[k] != ko[k - 1]) runs.push_back(k);
  runs.push_back(w);
  for (int r = std::max(rfrom, 0); r < std::min(rto, h); r++) {
    const int j = y0 + r;
    const double xs = x0 + j * xangle;
    const int ix = xs >= 0 ? Truncint(xs) : Truncint(xs - 1);
    const float fx = static_cast<float>(xs - ix);
    std::uint8_t* row = out + static_cast<std::size_t>(r) * static_cast<std::size_t>(w);
    if (straight && fx == 0 && j > 0 && j < ylim && ix >= 0 && ix + w <= xlim) {
      // Whole pixels, no weights: the interpolation gives p(i, j) itself.
      std::copy_n(image + static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(ix), w, row);
      continue;
    }
    if (j + komin > 0 && j + komax < ylim) {
      // Every column of this row lies between the image's first and last
      // row: only the ends of the row can fall off the image.
      const int kmin = std::clamp(-ix, 0, w), kmax = std::clamp(xlim - ix, kmin, w);
      std::fill(row, row + kmin, paper);
      std::fill(row + kmax, row + w, paper);
      if (straight && fx == 0) {
        // Weights 0 and 1 give each pixel itself, as on the rows above.
        if (kmin < kmax)
          std::copy_n(image + static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(ix + kmin), kmax - kmin,
                      row + kmin);
        continue;
      }
      // Runs of columns that read the same pair of image rows.
      for (std::size_t n = 0; n + 1 < runs.size(); n++) {
        const int k = std::max(runs[n], kmin), end = std::min(runs[n + 1], kmax);
        if (k >= end) continue;
        const std::uint8_t* lo = image + static_cast<std::size_t>(j + ko[k]) * stride + static_cast<std::size_t>(ix + k);
        Interpolaterun(lo, lo + stride, kf + k, fx, end - k, row + k);
      }
      continue;
    }
    for (int k = 0; k < w; k++) {
      const int i = ix + k;
      int iy = j + ko[k];
      float fy = kf[k];
      if (iy <= 0 && fy == 0) {
        iy -= 1;
        fy = 1;
      }
      if (i < 0 || i >= xlim || iy < 0 || iy >= ylim) {
        row[k] = paper;
        continue;
      }
      const std::uint8_t* lo = image + static_cast<std::size_t>(iy) * stride + static_cast<std::size_t>(i);
      const std::uint8_t* hi = lo + stride;
      const float p00 = lo[0], p10 = lo[1], p01 = hi[0], p11 = hi[1];
      const float v = (p01 + (p11 - p01) * fx) * fy + (p00 + (p10 - p00) * fx) * (1 - fy);
      row[k] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
    }
  }
}

// Unsharp masking with the four neighbours; the outer frame is copied. Only
// the window rows rfrom .. rto - 1 are written.
GS_PIXEL_LOOP void Sharpen(const t_procdata& pd, const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                           int rfrom, int rto) {
  const int w = pd.bufdx, h = pd.bufdy;
  // A strength outside 0..2 never comes from the search; the bound keeps
  // every intermediate value far inside the int range.
  const float s = std::clamp(pd.sharpfactor, 0.0f, 2.0f);
  const float centre = 4 * s + 1;
  const int lo = pd.cmin, hi = pd.cmax;
  const int from = std::max(rfrom, 0), to = std::min(rto, h);
  if (from >= to) return;
  const std::size_t row = static_cast<std::size_t>(w);
  // The frame's rows are copied.
  for (int r : {0, h - 1})
    if (r >= from && r < to) std::copy_n(in + static_cast<std::size_t>(r) * row, row, out + static_cast<std::size_t>(r) * row);
  const int ifrom = std::max(from, 1), ito = std::min(to, h - 1);
  if (ifrom >= ito) return;
  if (w < 3) {
    std::copy(in + static_cast<std::size_t>(ifrom) * row, in + static_cast<std::size_t>(ito) * row,
              out + static_cast<std::size_t>(ifrom) * row);
    return;
  }
  // The inner rows as one run, so that the loop vectorises over whole rows
  // at once; its first and last columns read pixels of the rows beside them
  // and are then copied over, as the frame is.
  const std::size_t first = static_cast<std::size_t>(ifrom) * row, end = static_cast<std::size_t>(ito) * row;
  const std::uint8_t* c = in;
  for (std::size_t k = first; k < end; k++) {
    const float v = centre * c[k] - s * static_cast<float>(c[k - 1] + c[k + 1] + c[k - row] + c[k + row]);
    out[k] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), lo, hi));
  }
  for (int r = ifrom; r < ito; r++) {
    const std::size_t at = static_cast<std::size_t>(r) * row;
    out[at] = in[at];
    out[at + row - 1] = in[at + row - 1];
  }
}

t_windowkey Windowkey(const t_procdata& pd) {
  return {pd.xangle, pd.yangle, pd.sharpfactor, pd.cmin,  pd.cmax,
          pd.bufdx,  pd.bufdy,  pd.sizex,       pd.sizey, Greyimage(pd).data()};
}

// Copies window rows rfrom .. rto - 1 from `from` (row r + d there).
void Copyrows(const std::vector<std::uint8_t>& from, int d, int w, int rfrom, int rto, std::uint8_t* out) {
  if (rfrom >= rto) return;
  const std::size_t row = static_cast<std::size_t>(w);
  std::copy_n(from.data() + static_cast<std::size_t>(rfrom + d) * row, static_cast<std::size_t>(rto - rfrom) * row,
              out + static_cast<std::size_t>(rfrom) * row);
}

// Column and row sums of the window (integer sums: both variants give the
// same). The columns go 32 at a time down the whole window, in 16-bit sums
// carried into int every 256 rows; the last 32 overlap the ones before, so
// that no column is left to a scalar tail.
GS_PIXEL_LOOP void Profiles(const std::uint8_t* __restrict win, int w, int h, int* __restrict colsum, int* __restrict rowsum) {
  constexpr int COLUMNS = 32, CARRY_ROWS = 256;  // 256 x 255 fits 16 bits
  const std::size_t stride = static_cast<std::size_t>(w);
  if (w >= COLUMNS) {
    for (int k0 = 0; k0 < w; k0 += COLUMNS) {
      const std::size_t k = static_cast<std::size_t>(std::min(k0, w - COLUMNS));
      std::array<int, COLUMNS> total{};
      for (int r0 = 0; r0 < h; r0 += CARRY_ROWS) {
        std::array<std::uint16_t, COLUMNS> part{};
        for (int r = r0; r < std::min(h, r0 + CARRY_ROWS); r++) {
          const std::uint8_t* p = win + static_cast<std::size_t>(r) * stride + k;
          for (int i = 0; i < COLUMNS; i++) part[i] = static_cast<std::uint16_t>(part[i] + p[i]);
        }
        for (int i = 0; i < COLUMNS; i++) total[i] += part[i];
      }
      std::copy(total.begin(), total.end(), colsum + k);
    }
  } else {
    std::fill(colsum, colsum + w, 0);
    for (int r = 0; r < h; r++)
      for (int k = 0; k < w; k++) colsum[k] += win[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(k)];
  }
  // Rows likewise, 32 columns at a time into 16-bit sums; the last 32 are
  // read with the columns already counted masked out.
  const int full = w / COLUMNS * COLUMNS, rem = w - full;
  if (w >= COLUMNS && w <= COLUMNS * CARRY_ROWS) {
    std::array<std::uint8_t, COLUMNS> tailmask;
    for (int i = 0; i < COLUMNS; i++) tailmask[i] = i >= COLUMNS - rem ? 0xFF : 0;
    for (int r = 0; r < h; r++) {
      const std::uint8_t* row = win + static_cast<std::size_t>(r) * stride;
      std::array<std::uint16_t, COLUMNS> part{};
      for (int k0 = 0; k0 < full; k0 += COLUMNS)
        for (int i = 0; i < COLUMNS; i++) part[i] = static_cast<std::uint16_t>(part[i] + row[k0 + i]);
      if (rem > 0)
        for (int i = 0; i < COLUMNS; i++) part[i] = static_cast<std::uint16_t>(part[i] + (row[w - COLUMNS + i] & tailmask[i]));
      int sum = 0;
      for (int i = 0; i < COLUMNS; i++) sum += part[i];
      rowsum[r] = sum;
    }
    return;
  }
  for (int r = 0; r < h; r++) {
    const std::uint8_t* row = win + static_cast<std::size_t>(r) * stride;
    int sum = 0;
    for (int k = 0; k < w; k++) sum += row[k];
    rowsum[r] = sum;
  }
}

}  // namespace

bool Sampleblockwindow(t_procdata& pd, int posx, int posy) {
  if (!Buffersready(pd)) return false;
  // The products are formed in single precision, as the grid fields are.
  const int yb = pd.nposy - posy - 1;
  const float fx0 = (static_cast<float>(posx) - pd.blockborder) * pd.xstep + pd.xpeak;
  const float fy0 = (static_cast<float>(yb) - pd.blockborder) * pd.ystep + pd.ypeak;
  if (!(std::fabs(fx0) < MAX_OFFSET) || !(std::fabs(fy0) < MAX_OFFSET)) return false;
  const int x0 = Truncint(fx0);
  const int y0 = Truncint(fy0);
  if (std::fabs(pd.xangle) > 1 || std::fabs(pd.yangle) > 1) return false;

  const bool sharpen = pd.sharpfactor > 0;
  const int w = pd.bufdx, h = pd.bufdy;
  const std::size_t row = static_cast<std::size_t>(w);
  const std::size_t area = row * static_cast<std::size_t>(h);
  // Rows keepfrom .. keepto - 1 are those the last window of this column
  // already holds (its row r + d): a row's pixels depend on its image row
  // and the window's left edge alone, and a sharpened row also on the rows
  // beside it, so interior rows of both windows are the same.
  t_columnwindow* kept = pd.columns.empty() ? nullptr : &pd.columns[static_cast<std::size_t>(posx) % pd.columns.size()];
  const t_windowkey key = Windowkey(pd);
  int d = 0, keepfrom = 0, keepto = 0;
  // The same window again is made anew: its picture may have been changed.
  if (kept != nullptr && kept->valid && kept->x0 == x0 && kept->y0 != y0 && kept->key == key) {
    d = y0 - kept->y0;
    keepfrom = std::clamp(-d, 0, h);
    keepto = std::clamp(h - d, keepfrom, h);
  }
  // A window that is sharpened is sampled in the column's kept one, where
  // the rows it shares with the last window only move: nothing is copied
  // into or out of it. `unsharp` points there.
  const bool inplace = kept != nullptr && sharpen;
  std::uint8_t* target = nullptr;
  if (inplace) {
    kept->resampled.resize(area);
    target = kept->resampled.data();
    if (keepfrom < keepto)
      std::memmove(target + static_cast<std::size_t>(keepfrom) * row,
                   target + static_cast<std::size_t>(keepfrom + d) * row, static_cast<std::size_t>(keepto - keepfrom) * row);
  } else {
    target = sharpen ? pd.buf2.data() : pd.buf1.data();
    Copyrows(kept != nullptr ? kept->resampled : pd.buf1, d, w, keepfrom, keepto, target);
  }
  pd.unsharp = target;
  pd.sharp = pd.buf1.data();
  Resample(pd, x0, y0, target, 0, keepfrom);
  Resample(pd, x0, y0, target, keepto, h);
  if (sharpen) {
    // The kept sharpened window holds its first `keptrows` rows.
    const int keptrows = kept != nullptr ? static_cast<int>(kept->sharpened.size() / row) : 0;
    const int sfrom = keepfrom < keepto ? std::max({keepfrom, 1, 1 - d}) : 0;
    const int sto = keepfrom < keepto ? std::max(std::min({keepto, h - 1, h - 1 - d, keptrows - d}), sfrom) : 0;
    Copyrows(kept != nullptr ? kept->sharpened : pd.buf1, d, w, sfrom, sto, pd.buf1.data());
    Sharpen(pd, target, pd.buf1.data(), 0, sfrom);
    Sharpen(pd, target, pd.buf1.data(), std::max(sto, sfrom), h);
  }
  if (kept != nullptr) {
    if (!inplace) kept->resampled.assign(target, target + area);
    if (sharpen) {
      // Only the rows the next window down this column can take (it lies
      // about one pitch lower, give or take a pixel of rounding); any other
      // rows it needs are sharpened anew.
      const int step = static_cast<int>(std::clamp(pd.ystep, 0.0f, static_cast<float>(h)));
      const std::size_t rows = static_cast<std::size_t>(std::clamp(h - step + 2, 0, h));
      kept->sharpened.assign(pd.buf1.data(), pd.buf1.data() + rows * row);
    }
    kept->x0 = x0;
    kept->y0 = y0;
    kept->key = key;
    kept->valid = true;
  }

  Profiles(pd.buf1.data(), pd.bufdx, pd.bufdy, pd.bufx.data(), pd.bufy.data());
  return true;
}

}  // namespace gs
