#pragma once
// Where the quality map sits in the display area, and its colours.

#include <cstdint>

namespace gs {

struct t_maprect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

struct t_mapgeometry {
  int scale = 0;  // pixels per square; 0 when there is no map
  t_maprect rect;
};

/// The map of nx x ny squares centred in a display area of width x height
/// pixels, with one spare pixel column and row at its right and bottom; at
/// least one pixel per square, then starting at the top-left corner.
t_mapgeometry Mapgeometry(int nx, int ny, int width, int height);

/// The square under display point (px, py): false outside the squares,
/// also for points left of or above the map.
bool Mapsquareat(const t_mapgeometry& g, int nx, int ny, int px, int py, int* column, int* row);

struct t_rgb {
  std::uint8_t r, g, b;
};

/// The colour of quality q: green (0) through orange-red (16), black above.
t_rgb Qualitycolour(int q);

}  // namespace gs
