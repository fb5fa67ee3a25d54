/*
 * Copies the dot layout out of the print job and words it for people, for JSON and as a warning.
 * Rasterof comes first, since the other functions work on the t_raster it fills.
 */
#include "cli/raster.h"

#include "encoder/printdata.h"

namespace gs::cli {

std::optional<t_raster> Rasterof(const t_printdata& pd) {
  // Also keeps the divisions below from dividing by zero.
  if (pd.dx <= 0 || pd.dy <= 0 || pd.ppix <= 0 || pd.ppiy <= 0) return std::nullopt;
  t_raster r;
  r.ppix = pd.ppix;
  r.ppiy = pd.ppiy;
  r.dx = pd.dx;
  r.dy = pd.dy;
  r.px = pd.px;
  r.py = pd.py;
  // Integer division drops the remainder: 600 ppi at pitch 3 gives 200, at pitch 7 it gives 85.
  r.dpix = pd.ppix / pd.dx;
  r.dpiy = pd.ppiy / pd.dy;
  return r;
}

std::string Rastertext(const t_raster& r) {
  // Equal axes are shown once, as "600"; unequal ones as "600 x 300". The JSON form keeps both
  // axes in every case.
  const std::string ppi =
      r.ppix == r.ppiy ? std::to_string(r.ppix) : std::to_string(r.ppix) + " x " + std::to_string(r.ppiy);
  const std::string dpi =
      r.dpix == r.dpiy ? std::to_string(r.dpix) : std::to_string(r.dpix) + " x " + std::to_string(r.dpiy);
  const std::string pitch = r.dx == r.dy ? std::to_string(r.dx) : std::to_string(r.dx) + " x " + std::to_string(r.dy);
  return dpi + " dots per inch at " + ppi + " ppi (pitch " + pitch + " pixels, dots " + std::to_string(r.px) + " x " +
         std::to_string(r.py) + " pixels)";
}

std::string Rasterjson(const t_raster& r) {
  return "\"raster\":{\"dpi\":" + std::to_string(r.dpix) + ",\"dpiy\":" + std::to_string(r.dpiy) +
         ",\"ppi\":" + std::to_string(r.ppix) + ",\"ppiy\":" + std::to_string(r.ppiy) +
         ",\"pitch\":" + std::to_string(r.dx) + ",\"pitchy\":" + std::to_string(r.dy) +
         ",\"dotwidth\":" + std::to_string(r.px) + ",\"dotheight\":" + std::to_string(r.py) + "}";
}

std::optional<std::string> Rasterwarning(int asked, const t_raster& r) {
  // Both axes must match. With 180 asked and a pitch of 3 at 600 ppi, the raster is 200 and the
  // warning is given.
  if (asked == r.dpix && asked == r.dpiy) return std::nullopt;
  return "--dpi " + std::to_string(asked) + " is not possible at " + std::to_string(r.ppix) +
         " ppi (a dot pitch of whole pixels): the pages have " + Rastertext(r);
}

}  // namespace gs::cli
