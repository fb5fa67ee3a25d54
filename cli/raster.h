#pragma once
// The dot raster the pages were made with, as the layout gave it: the dot
// pitch is a whole number of pixels, so not every raster asked for is
// possible at the page's resolution.

#include <optional>
#include <string>

namespace gs {
struct t_printdata;
}

namespace gs::cli {

struct t_raster {
  int ppix = 0, ppiy = 0;  // page pixels per inch
  int dx = 0, dy = 0;      // dot pitch in pixels
  int px = 0, py = 0;      // dot size in pixels
  int dpix = 0, dpiy = 0;  // dots per inch: ppi / pitch
};

/// The raster of the job's layout; nullopt before the layout was made.
std::optional<t_raster> Rasterof(const t_printdata& pd);

/// "200 dots per inch at 600 ppi (pitch 3 pixels, dots 2 x 2 pixels)".
std::string Rastertext(const t_raster& r);

/// The JSON member "raster":{...} (without a leading comma).
std::string Rasterjson(const t_raster& r);

/// The warning for a raster `asked` (--dpi) that the resolution could not
/// give, saying what was used; nullopt when it was given exactly.
std::optional<std::string> Rasterwarning(int asked, const t_raster& r);

}  // namespace gs::cli
