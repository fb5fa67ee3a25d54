#pragma once
// Lines of text drawn into a grey page bitmap with the built-in glyphs, so
// that a page of plain text needs no font system.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gs {

/// Pixels per glyph pixel across and down.
struct t_textscale {
  int x = 1, y = 1;
};

/// The scale at which a glyph cell is one point (1/72 inch) a glyph pixel at
/// `ppix` x `ppiy` pixels per inch (text of about 10 points), made smaller
/// where `columns` x `rows` cells and a cell of margin around them would not
/// fit `width` x `height` pixels; never below 1.
t_textscale Textscale(int width, int height, int ppix, int ppiy, int columns, int rows);

/// `text` as the glyphs draw it: a character outside ASCII (one UTF-8
/// sequence, or a byte that starts none) and a control character become '?'.
std::string Asciitext(std::string_view text);

/// Draws `lines` black on the `width` x `height` grey bitmap `bits` (rows
/// bottom first, as the page files keep them), the first line's cell one
/// cell in from the top left corner, at `scale`. What falls outside the
/// bitmap is not drawn; the other pixels are left as they are.
void Drawtextlines(std::span<std::uint8_t> bits, int width, int height, t_textscale scale,
                   const std::vector<std::string>& lines);

/// Makes `bits` (as for Drawtextlines) a white page with `lines` on it at
/// the scale Textscale gives for the page's resolution.
void Drawtextpage(std::span<std::uint8_t> bits, int width, int height, int ppix, int ppiy,
                  const std::vector<std::string>& lines);

}  // namespace gs
