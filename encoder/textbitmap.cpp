/*
 * Draws lines of text as black glyphs into an 8-bit page bitmap stored bottom row first.
 * Drawtextpage whitens the buffer, measures the longest line as Asciitext will render it, gets a
 * whole-number scale from Textscale and passes both to Drawtextlines. Sizing and drawing must
 * agree on the margin: one blank cell before the text in each direction, and one after it when it
 * fits.
 */
#include "encoder/textbitmap.h"

#include <algorithm>
#include <cmath>

#include "encoder/glyphs.h"

namespace gs {
namespace {

constexpr int POINTS_PER_INCH = 72;

// The largest scale at which `cells` cells of `cellpixels` each fit `pixels`.
int Fitscale(int pixels, int cells, int cellpixels) {
  const long long need = static_cast<long long>(cells) * cellpixels;
  return need > 0 ? static_cast<int>(pixels / need) : pixels;
}

// Pixels per point, rounded: 300 ppi gives 4, and below 36 ppi the result is 0, which callers must
// handle.
int Pointscale(int ppi) { return static_cast<int>(std::lround(static_cast<double>(ppi) / POINTS_PER_INCH)); }

}  // namespace

t_textscale Textscale(int width, int height, int ppix, int ppiy, int columns, int rows) {
  t_textscale s;
  // The 2 extra cells are the margins. Text too large even at scale 1 keeps that scale and is
  // clipped when drawn.
  s.x = std::max(1, std::min(Pointscale(ppix), Fitscale(width, columns + 2, GLYPH_CELLWIDTH)));
  s.y = std::max(1, std::min(Pointscale(ppiy), Fitscale(height, rows + 2, GLYPH_CELLHEIGHT)));
  // Glyphs keep their proportions when only one direction had to give.
  const int px = Pointscale(ppix), py = Pointscale(ppiy);
  // Cross-multiplying compares the ratios without rounding; the zero tests protect the divisions
  // below. With px 8, py 4 and s.x cut to 5, shrink is 0.625 and the scale becomes 5 by 2.
  if (px > 0 && py > 0 && s.x * py != s.y * px) {
    const double shrink = std::min(static_cast<double>(s.x) / px, static_cast<double>(s.y) / py);
    s.x = std::max(1, static_cast<int>(px * shrink));
    s.y = std::max(1, static_cast<int>(py * shrink));
  }
  return s;
}

std::string Asciitext(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int following = 0;  // continuation bytes still expected in a UTF-8 sequence
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (following > 0 && (b & 0xC0) == 0x80) {
      following--;
      continue;
    }
    // A sequence cut short ends here, and the byte that broke it is handled as a character of its
    // own.
    following = 0;
    if (b >= 0xC0 && b < 0xF8) {
      following = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      out += '?';
    } else if (b < FIRST_GLYPH || b > LAST_GLYPH) {
      out += '?';
    } else {
      out += ch;
    }
  }
  return out;
}

void Drawtextlines(std::span<std::uint8_t> bits, int width, int height, t_textscale scale,
                   const std::vector<std::string>& lines) {
  if (width <= 0 || height <= 0 || bits.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return;
  const long long cellw = static_cast<long long>(GLYPH_CELLWIDTH) * scale.x;
  const long long cellh = static_cast<long long>(GLYPH_CELLHEIGHT) * scale.y;
  for (std::size_t l = 0; l < lines.size(); l++) {
    const long long top = cellh * static_cast<long long>(l + 1);
    if (top >= height) break;
    const std::string text = Asciitext(lines[l]);
    for (std::size_t i = 0; i < text.size(); i++) {
      const long long left = cellw * static_cast<long long>(i + 1);
      if (left >= width) break;
      const auto glyph = Glyph(static_cast<unsigned char>(text[i]));
      for (int r = 0; r < GLYPH_ROWS; r++) {
        for (int c = 0; c < GLYPH_COLUMNS; c++) {
          // The leftmost column is the highest of the GLYPH_COLUMNS bits.
          if ((glyph[static_cast<std::size_t>(r)] >> (GLYPH_COLUMNS - 1 - c) & 1) == 0) continue;
          const long long x0 = left + static_cast<long long>(c) * scale.x;
          const long long x1 = std::min<long long>(x0 + scale.x, width);
          for (long long y = top + static_cast<long long>(r) * scale.y;
               y < std::min<long long>(top + static_cast<long long>(r + 1) * scale.y, height); y++) {
            std::uint8_t* row = bits.data() + (height - 1 - y) * width;
            // In a glyph cut by the right edge x0 can pass the clamped x1, and filling that
            // reversed range would write out of bounds.
            if (x0 < x1) std::fill(row + x0, row + x1, std::uint8_t{0});
          }
        }
      }
    }
  }
}

void Drawtextpage(std::span<std::uint8_t> bits, int width, int height, int ppix, int ppiy,
                  const std::vector<std::string>& lines) {
  std::fill(bits.begin(), bits.end(), std::uint8_t{255});
  std::size_t columns = 0;
  // Counts converted characters, since a multi-byte sequence takes one cell.
  for (const std::string& line : lines) columns = std::max(columns, Asciitext(line).size());
  constexpr std::size_t most = 1 << 20;  // keeps the cell counts in an int
  const t_textscale scale = Textscale(width, height, ppix, ppiy, static_cast<int>(std::min(columns, most)),
                                      static_cast<int>(std::min(lines.size(), most)));
  Drawtextlines(bits, width, height, scale, lines);
}

}  // namespace gs
