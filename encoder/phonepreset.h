#pragma once
// Dots for one phone photo of a whole sheet: a 12-megapixel photo gives the
// sheet about 330 pixels per inch, through perspective, lens distortion,
// blur and JPEG; a dot raster of at most 120 per inch at 70% reads back.

namespace gs {

inline constexpr int PHONE_RASTER = 120;     // densest dot raster, dots per inch
inline constexpr int PHONE_DOTPERCENT = 70;  // dot size in percent of the pitch

/// The densest dot raster of at most PHONE_RASTER that a printer of `ppi`
/// pixels per inch draws with whole pixels per dot (100 at 300 ppi, 120 at
/// 600).
int Phonedpi(int ppi);

}  // namespace gs
