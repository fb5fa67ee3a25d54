#pragma once
// A JPEG page read in bands of rows side by side, each band by a decompressor
// of its own over the same bytes. A file with restart markers is cut where an
// interval begins a row; one without is walked first, in pieces side by side,
// to find where each band's bits begin and what DC values lead into it. The
// page is the same, byte for byte, as one decompressor gives.

#include <cstdint>
#include <span>

#include "decoder/scanfiles/scanimage.h"
#include "decoder/scanfiles/scansource.h"

namespace gs {

/// Reads the JPEG in `file` as a grey page (the library's own grey: the
/// luminance of a colour picture) in at most `bands` bands on the scan
/// workers; 1, or a picture that cannot be cut (progressive, arithmetic,
/// chroma the grey needs at other rows), reads it with one decompressor.
t_scanerror Readjpegbands(const t_scansource& file, t_scanpage& page, int bands);

/// The bands a JPEG in `bytes` is cut into when at most `bands` are asked
/// for: 1 when it cannot be cut.
int Jpegbandcount(std::span<const std::uint8_t> bytes, int bands);

}  // namespace gs
