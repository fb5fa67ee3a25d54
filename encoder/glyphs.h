#pragma once
// A bitmap font of the printable ASCII characters, for text drawn into page
// bitmaps without a font system.

#include <cstdint>
#include <span>

namespace gs {

/// A glyph is GLYPH_ROWS rows of GLYPH_COLUMNS pixels; bit 4 of a row is its
/// leftmost pixel. Rows 0..6 stand on the base line, rows 7 and 8 hold the
/// descenders.
inline constexpr int GLYPH_COLUMNS = 5;
inline constexpr int GLYPH_ROWS = 9;
/// The cell a character takes on a line, the glyph and the space around it.
inline constexpr int GLYPH_CELLWIDTH = 6;
inline constexpr int GLYPH_CELLHEIGHT = 11;

inline constexpr unsigned char FIRST_GLYPH = 32;
inline constexpr unsigned char LAST_GLYPH = 126;

/// The rows of character `c`; '?' for anything outside 32..126.
std::span<const std::uint8_t, GLYPH_ROWS> Glyph(unsigned char c);

}  // namespace gs
