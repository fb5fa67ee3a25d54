#pragma once
// The readers of the scan formats besides the bitmap, one per format. Each
// takes the whole file and fills `page` with the grey image of one page, or
// says why it cannot. A page outside the size limits is "unsupported"; none
// allocates more than the data it has read can justify.

#include <cstdint>
#include <span>

#include "decoder/scanfiles/scanimage.h"

namespace gs {

/// PNG: any colour type and depth; transparent pixels lie on white paper.
t_scanerror Readpngpage(std::span<const std::uint8_t> file, t_scanpage& page);

/// JPEG: grey or colour (YCbCr, RGB).
t_scanerror Readjpegpage(std::span<const std::uint8_t> file, t_scanpage& page);

/// PNM: P1 to P6, maxval up to 65535; the first picture of the file.
t_scanerror Readpnmpage(std::span<const std::uint8_t> file, t_scanpage& page);

/// TIFF: the number of pages (directories) in `pages`.
t_scanerror Counttiffpages(std::span<const std::uint8_t> file, int& pages);
/// TIFF: page `index` (0-based) in any layout libtiff can give as colour.
t_scanerror Readtiffpage(std::span<const std::uint8_t> file, int index, t_scanpage& page);

/// PDF: the number of pages in `pages`; "unsupported" for a document that
/// cannot be opened (damaged, or locked with a password).
t_scanerror Countpdfpages(std::span<const std::uint8_t> file, int& pages);
/// PDF: page `index` (0-based), rendered at the resolution of its largest
/// picture, so a scanned page gives the scan's own pixels; a page without a
/// picture is rendered at 600 pixels per inch.
t_scanerror Readpdfpage(std::span<const std::uint8_t> file, int index, t_scanpage& page);

}  // namespace gs
