/*
 * Fits the quality map into the display area with the largest whole square size, and turns points
 * back into squares from the same t_mapgeometry.
 */
#include "desktop/mapgeometry.h"

#include <algorithm>

namespace gs {

t_mapgeometry Mapgeometry(int nx, int ny, int width, int height) {
  t_mapgeometry g;
  if (nx <= 0 || ny <= 0) return g;
  // The - 1 reserves the spare column and row: 10 x 10 squares in 101 x 51 pixels give min(100 /
  // 10, 50 / 10) = 5, with left at (101 - 50 - 1) / 2 = 25.
  g.scale = std::max(1, std::min((width - 1) / nx, (height - 1) / ny));
  const long long mw = static_cast<long long>(nx) * g.scale, mh = static_cast<long long>(ny) * g.scale;
  g.rect.left = width >= mw ? static_cast<int>((width - mw - 1) / 2) : 0;
  g.rect.right = static_cast<int>(g.rect.left + mw + 1);
  g.rect.top = height >= mh ? static_cast<int>((height - mh - 1) / 2) : 0;
  g.rect.bottom = static_cast<int>(g.rect.top + mh + 1);
  return g;
}

bool Mapsquareat(const t_mapgeometry& g, int nx, int ny, int px, int py, int* column, int* row) {
  // Division truncates toward zero, so without this test a point just left of the map would count
  // as column 0.
  if (g.scale <= 0 || px < g.rect.left || py < g.rect.top) return false;
  const int c = (px - g.rect.left) / g.scale, r = (py - g.rect.top) / g.scale;
  if (c >= nx || r >= ny) return false;
  *column = c;
  *row = r;
  return true;
}

t_rgb Qualitycolour(int q) {
  if (q < 0 || q > 16) return {0, 0, 0};
  // Red rises as green falls: q = 0 gives (119, 247, 64), q = 16 gives (247, 119, 64).
  return {static_cast<std::uint8_t>(119 + 8 * q), static_cast<std::uint8_t>(247 - 8 * q), 64};
}

}  // namespace gs
