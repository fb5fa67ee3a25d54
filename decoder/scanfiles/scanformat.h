#pragma once
// Scans in the common image formats: which format a file is (by its first
// bytes, whatever its name), and reading one page of it in that format.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "decoder/scanfiles/scanimage.h"
#include "decoder/scanfiles/scanreaders.h"

namespace gs {

enum class t_scanformat { bitmap, png, tiff, jpeg, pnm, pdf };

/// The format of a file from its first bytes (8 are enough). Anything that is
/// none of the others is left to the bitmap reader, which judges it.
t_scanformat Detectscanformat(std::span<const std::uint8_t> head);

/// True when the name of `path` ends in the extension of a scan format the
/// decoder reads (bmp, png, tif, tiff, jpg, jpeg, pnm, pbm, pgm, ppm, pdf; any
/// case). For file dialogs and dropped files; the decoder itself looks at the
/// content.
bool Isscanfilename(std::string_view path);

/// The format's name in messages ("PNG image", "PDF document", ...).
const char* Scanformatnoun(t_scanformat format);

/// True for the formats that may hold several pages (TIFF, PDF).
bool Scanformatmultipage(t_scanformat format);

/// Opens `file` in `format` (not the bitmap) as a document: one page for the
/// single-page formats, every page of a TIFF or PDF. Returns the document's
/// failure (see scanreaders.h), leaving `doc` empty.
t_scanerror Openscandocument(t_scanformat format, std::shared_ptr<const t_scansource> file,
                             std::unique_ptr<t_scandocument>& doc);

}  // namespace gs
