/*
 * Draws one block of the scanned page into a byte picture: grey image pixels first, then red marks
 * over them. Blockregionof borrows the decoder's image and cell geometry, Sizeblockview sets the
 * picture's size, and Renderblockview clears it, picks a whole-number magnification, copies the
 * pixels and lays frame, grid or bad dots on top. One t_mapping serves both copying and marking,
 * which keeps the marks on the dots they belong to. Sizeblockview has to run before the first
 * render, since a view without pixels is left alone.
 */
#include "desktop/blockrender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codec/block.h"
#include "decoder/procdata.h"

namespace gs {
namespace {

int Floorint(double v) { return static_cast<int>(std::floor(v)); }

// Image to view coordinates with the magnification s and origin (x0, y0).
struct t_mapping {
  double s, x0, y0;
  // Rounds to the nearest pixel and moves one further: with s = 4 and x0 = 10, u = 12 gives
  // floor(8 + 1.5) = 9.
  int X(double u) const { return Floorint((u - x0) * s + 1.5); }
  int Y(double v) const { return Floorint((v - y0) * s + 1.5); }
};

class Marker {
 public:
  explicit Marker(t_blockview& view) : view_(view) {}
  // ORs the top bit in, so the grey below survives and a pixel marked twice, such as a rectangle's
  // corner, stays the same. Points outside the view are dropped, so callers may pass unclipped
  // coordinates.
  void Mark(int i, int j) {
    if (i < 0 || j < 0 || i >= view_.width || j >= view_.height) return;
    view_.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(view_.width) + static_cast<std::size_t>(i)] |=
        BLOCKVIEW_MARK;
  }
  void Rectangle(int i0, int j0, int i1, int j1) {
    for (int i = i0; i <= i1; i++) {
      Mark(i, j0);
      Mark(i, j1);
    }
    for (int j = j0; j <= j1; j++) {
      Mark(i0, j);
      Mark(i1, j);
    }
  }
  bool Inside(int i0, int j0, int i1, int j1) const {
    return i0 >= 0 && j0 >= 0 && i1 < view_.width && j1 < view_.height && i0 <= i1 && j0 <= j1;
  }

 private:
  t_blockview& view_;
};

void Copyimage(t_blockview& view, const t_blockregion& r, const t_mapping& m, double bx, double by, double bw,
               double bh) {
  const int W = view.width, H = view.height;
  // The window is the block plus a tenth of its size on each side, clipped to the view: a block 40
  // wide at s = 5 gets a margin of 20 view pixels.
  const int i0 = std::max(0, Floorint((bx - 0.1 * bw - m.x0) * m.s + 0.5));
  const int i1 = std::min(W, Floorint((bx + 1.1 * bw - m.x0) * m.s + 0.5));
  const int j0 = std::max(0, Floorint((by - 0.1 * bh - m.y0) * m.s + 0.5));
  const int j1 = std::min(H, Floorint((by + 1.1 * bh - m.y0) * m.s + 0.5));
  for (int j = j0; j < j1; j++) {
    const int row = static_cast<int>(j / m.s + m.y0);  // truncated toward zero
    // The sign is tested on the uncast value, because truncation turns -0.5 into row 0 and would
    // repeat the first row below the image.
    if (j / m.s + m.y0 < 0) continue;
    if (row >= r.height) break;
    const std::uint8_t* src = r.image + static_cast<std::size_t>(row) * static_cast<std::size_t>(r.width);
    std::uint8_t* dst = view.pixels.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(W);
    for (int i = i0; i < i1; i++) {
      if (i / m.s + m.x0 < 0) continue;
      const int col = static_cast<int>(i / m.s + m.x0);
      if (col >= r.width) break;
      dst[i] = static_cast<std::uint8_t>(src[col] >> 1);
    }
  }
}

void Drawgrid(Marker& mark, const t_mapping& m, int W, int H, double bx, double by, double bw, double bh) {
  const double px = bw / CELL_DOTS, py = bh / CELL_DOTS;
  for (int k = 0; k <= 32; k++) {
    const int i = m.X(bx + (k + 1.5) * px);
    for (int j = std::max(0, m.Y(by + 1.5 * py)); j <= std::min(H - 1, m.Y(by + 33.5 * py)); j++) mark.Mark(i, j);
    const int jj = m.Y(by + (k + 1.5) * py);
    for (int i2 = std::max(0, m.X(bx + 1.5 * px)); i2 <= std::min(W - 1, m.X(bx + 33.5 * px)); i2++)
      mark.Mark(i2, jj);
  }
}

// Whether dot (column m, row n) was read wrongly, by the page's orientation.
bool Baddot(const std::uint32_t d[32], int orientation, int m, int n) {
  auto bit = [](std::uint32_t w, int k) { return ((w >> k) & 1u) != 0; };
  switch (orientation) {
    // Here the word is the column and the bit the row; the other cases mirror or swap the two.
    // Column 0, row 0 is word 0, bit 0 here, but word 31, bit 0 in orientation 1.
    case 0: return bit(d[m], n);
    case 1: return bit(d[31 - n], m);
    case 2: return bit(d[31 - m], 31 - n);
    case 3: return bit(d[n], 31 - m);
    case 4: return bit(d[n], m);
    case 5: return bit(d[m], 31 - n);
    case 6: return bit(d[31 - n], 31 - m);
    case 7: return bit(d[31 - m], n);
    default: return false;
  }
}

void Drawbaddots(Marker& mark, const t_mapping& m, const t_blockregion& r, const t_data& block, double bx,
                 double by, double bw, double bh) {
  std::uint32_t d[32];
  std::memcpy(d, &block, sizeof d);
  // XOR leaves a 1 where the sampled and the decoded dot differ: 0x5 against 0x4 gives 0x1, so
  // only bit 0 gets an outline.
  for (int k = 0; k < 32; k++) d[k] ^= r.raw[k];
  const double px = bw / CELL_DOTS, py = bh / CELL_DOTS;
  for (int n = 0; n < 32; n++)
    for (int c = 0; c < 32; c++) {
      if (!Baddot(d, r.orientation, c, n)) continue;
      const int i0 = m.X(bx + (c + 1.5) * px), i1 = m.X(bx + (c + 2.5) * px);
      const int j0 = m.Y(by + (n + 1.5) * py), j1 = m.Y(by + (n + 2.5) * py);
      // An outline that would cross the view's edge is left out whole.
      if (mark.Inside(i0, j0, i1, j1)) mark.Rectangle(i0, j0, i1, j1);
    }
}

std::string Positiontext(int x, int y, int result) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "(%i,%i)\n", x, y);
  const std::size_t at = static_cast<std::size_t>(n);
  if (result < 0) {
    std::snprintf(text + at, sizeof text - at, "No frame");
  } else if (result == 0) {
    std::snprintf(text + at, sizeof text - at, "Good");
  } else if (result == 1) {
    std::snprintf(text + at, sizeof text - at, "1 byte bad");
  } else if (result <= 16) {
    std::snprintf(text + at, sizeof text - at, "%i bytes bad", result);
  } else {
    std::snprintf(text + at, sizeof text - at, "Unreadable");
  }
  return text;
}

}  // namespace

t_blockregion Blockregionof(const t_procdata& pd) {
  t_blockregion r;
  const std::size_t area = static_cast<std::size_t>(std::max(pd.bufdx, 0)) * static_cast<std::size_t>(std::max(pd.bufdy, 0));
  // The image must start at a buffer that holds the full area, otherwise the default region with
  // its null image goes back. Negative sizes were raised to 0 above, as a cast to size_t would
  // make them huge.
  const bool matches = area > 0 && ((pd.unsharp == pd.buf1.data() && pd.buf1.size() >= area) ||
                                    (pd.unsharp == pd.buf2.data() && pd.buf2.size() >= area));
  if (pd.unsharp == nullptr || !matches) return r;
  r.image = pd.unsharp;
  r.width = pd.bufdx;
  r.height = pd.bufdy;
  r.xstep = pd.xstep;
  r.ystep = pd.ystep;
  r.bx = pd.blockxpeak;
  r.by = pd.blockypeak;
  r.bw = pd.blockxstep;
  r.bh = pd.blockystep;
  // The words are copied, while `image` still points into the decoder's buffer and is good only as
  // long as that is.
  std::memcpy(r.raw, &pd.uncorrected, sizeof r.raw);
  r.orientation = pd.orientation;
  return r;
}

void Sizeblockview(t_blockview& view, int areawidth, int areaheight) {
  view.width = std::max(0, areawidth) / 4 * 4;
  view.height = std::max(0, areaheight);
  view.pixels.assign(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height), BLOCKVIEW_EMPTY);
}

std::string Renderblockview(t_blockview& view, const t_blockregion* region, int x, int y, int result,
                            const t_data* block, int overlay) {
  if (view.pixels.empty()) return "";
  std::fill(view.pixels.begin(), view.pixels.end(), BLOCKVIEW_EMPTY);
  if (region == nullptr) return "";
  const t_blockregion& r = *region;
  if (r.image != nullptr && r.xstep > 0 && r.ystep > 0 && r.width > 0 && r.height > 0) {
    const int W = view.width, H = view.height;
    double bx = r.bx, by = r.by, bw = r.bw, bh = r.bh;
    if (result < 0) {
      // Without a frame there is no block position, so a window of one grid cell at the image's
      // centre is shown: width 120 and xstep 40 give bx = 40.
      bx = (r.width - static_cast<double>(r.xstep)) / 2.0;
      by = (r.height - static_cast<double>(r.ystep)) / 2.0;
      bw = r.xstep;
      bh = r.ystep;
    }
    // The largest whole factor at which 1.1 cells fit both ways, but at least 1: a 400 x 300 view
    // and 40-pixel cells give min(9.09, 6.82), so 6.
    const double s = std::max(1, static_cast<int>(std::min(W / (1.1 * r.xstep), H / (1.1 * r.ystep))));
    // A tall view keeps the block's centre W / 2 below the top edge: 300 x 400 gives hs = 500, so
    // the centre is at row 250 from the bottom, 150 from the top.
    const double hs = W > H ? H : 2.0 * H - W;
    const t_mapping m{s, bx + (bw - W / s) / 2, by + (bh - hs / s) / 2};
    Copyimage(view, r, m, bx, by, bw, bh);
    Marker mark(view);
    if (result < 0) {
      if (overlay != OVERLAY_NONE && (block == nullptr || overlay == OVERLAY_GRID)) Drawgrid(mark, m, W, H, bx, by, bw, bh);
    } else if (overlay != OVERLAY_NONE) {
      mark.Rectangle(m.X(bx), m.Y(by), m.X(bx + bw), m.Y(by + bh));
      // An unreadable block has no decoded dots to compare with, so it falls back to the grid.
      if (overlay == OVERLAY_BADDOTS && block != nullptr && result <= 16) {
        Drawbaddots(mark, m, r, *block, bx, by, bw, bh);
      } else {
        Drawgrid(mark, m, W, H, bx, by, bw, bh);
      }
    }
  }
  return Positiontext(x, y, result);
}

}  // namespace gs
