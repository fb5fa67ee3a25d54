#include "encoder/phonepreset.h"

#include <algorithm>

namespace gs {

int Phonedpi(int ppi) {
  if (ppi <= 0) return PHONE_RASTER;
  // Dots are whole pixels apart: the fewest pixels that keep the raster at
  // or below the limit.
  const int pixels = std::max(2, (ppi + PHONE_RASTER - 1) / PHONE_RASTER);
  return std::max(1, ppi / pixels);
}

}  // namespace gs
