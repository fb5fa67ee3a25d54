// The built-in glyphs and the text they draw into page bitmaps.

#include "encoder/textbitmap.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "encoder/glyphs.h"

namespace gs {
namespace {

std::vector<std::uint8_t> Rows(unsigned char c) {
  const auto g = Glyph(c);
  return {g.begin(), g.end()};
}

// Every printable character has a shape of its own, inside its five columns;
// the space alone is blank.
TEST(Glyphs, everyCharacterIsDrawnAndTellsItselfApart) {
  std::set<std::vector<std::uint8_t>> shapes;
  for (int c = FIRST_GLYPH; c <= LAST_GLYPH; c++) {
    const std::vector<std::uint8_t> rows = Rows(static_cast<unsigned char>(c));
    bool inked = false;
    for (const std::uint8_t r : rows) {
      EXPECT_EQ(r >> GLYPH_COLUMNS, 0) << "'" << static_cast<char>(c) << "'";
      inked = inked || r != 0;
    }
    EXPECT_EQ(inked, c != ' ') << "'" << static_cast<char>(c) << "'";
    EXPECT_TRUE(shapes.insert(rows).second) << "'" << static_cast<char>(c) << "' looks like another";
  }
  for (const int outside : {0, 9, 31, 127, 128, 255}) EXPECT_EQ(Rows(static_cast<unsigned char>(outside)), Rows('?'));
}

TEST(Textbitmap, charactersOutsideAsciiBecomeOneQuestionMarkEach) {
  const struct {
    const char* text;
    const char* drawn;
  } cases[] = {{"plain.txt", "plain.txt"},
               {"caf\xC3\xA9.txt", "caf?.txt"},            // a two-byte sequence
               {"\xE2\x82\xAC 5", "? 5"},                  // three bytes
               {"\xF0\x9F\x93\x84!", "?!"},                // four bytes
               {"latin1 \xE9t\xE9", "latin1 ?t?"},         // a lead byte without its continuation
               {"stray\x80\xBF", "stray??"},
               {"bell\a\x7F", "bell??"}};
  for (const auto& c : cases) EXPECT_EQ(Asciitext(c.text), c.drawn) << c.text;
}

TEST(Textbitmap, scaleGivesTenPointTextAndShrinksToFit) {
  const struct {
    int width, height, ppix, ppiy, columns, rows;
    int x, y;
  } cases[] = {
      {2012, 3201, 300, 300, 80, 60, 4, 4},     // an A4 page at 300 ppi
      {4024, 6402, 600, 600, 80, 60, 8, 8},     // at 600 ppi
      {2012, 3201, 600, 300, 80, 60, 4, 2},     // 8 x 4 does not fit across: kept in proportion
      {400, 3201, 300, 300, 80, 60, 1, 1},      // too narrow for 10 points
      {2012, 3201, 300, 300, 80, 1000, 1, 1},   // too many lines even at 1
      {2012, 3201, 50, 50, 80, 60, 1, 1},
  };
  for (const auto& c : cases) {
    const t_textscale s = Textscale(c.width, c.height, c.ppix, c.ppiy, c.columns, c.rows);
    EXPECT_EQ(s.x, c.x) << c.width << "x" << c.height << " at " << c.ppix;
    EXPECT_EQ(s.y, c.y) << c.width << "x" << c.height << " at " << c.ppix;
  }
}

// Read back pixel by pixel: each glyph pixel is a scale.x x scale.y block of
// black in its cell, one cell in from the top left, rows bottom first.
TEST(Textbitmap, drawnLinesHoldTheGlyphsAtTheirCells) {
  constexpr int width = 200, height = 120;
  const t_textscale scale{3, 2};
  std::vector<std::uint8_t> bits(width * height, 255);
  const std::vector<std::string> lines = {"Ag", "", "j\xC3\xA9~ and more text than fits across"};
  Drawtextlines(bits, width, height, scale, lines);
  const auto pixel = [&](int x, int y) { return bits[static_cast<std::size_t>((height - 1 - y) * width + x)]; };
  const std::string drawn[] = {"Ag", "", "j?~ and more text than fits across"};
  int dark = 0;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const int line = y / (GLYPH_CELLHEIGHT * scale.y) - 1, col = x / (GLYPH_CELLWIDTH * scale.x) - 1;
      const int r = y / scale.y % GLYPH_CELLHEIGHT, c = x / scale.x % GLYPH_CELLWIDTH;
      bool ink = false;
      if (line >= 0 && line < 3 && col >= 0 && col < static_cast<int>(drawn[line].size()) && r < GLYPH_ROWS &&
          c < GLYPH_COLUMNS)
        ink = (Glyph(static_cast<unsigned char>(drawn[line][static_cast<std::size_t>(col)]))[static_cast<std::size_t>(r)] >>
                   (GLYPH_COLUMNS - 1 - c) & 1) != 0;
      ASSERT_EQ(pixel(x, y), ink ? 0 : 255) << "x " << x << ", y " << y;
      dark += ink ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 100);
  // A page too small for anything is left alone.
  std::vector<std::uint8_t> tiny(4, 7);
  Drawtextlines(tiny, 2, 2, scale, lines);
  EXPECT_EQ(tiny, std::vector<std::uint8_t>(4, 7));
}

}  // namespace
}  // namespace gs
