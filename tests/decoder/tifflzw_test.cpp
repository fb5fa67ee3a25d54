// LZW strips of TIFF pages decoded by our own decoder against libtiff's: the
// same files, written by libtiff, give the same strips and the same pages,
// with and without the horizontal predictor, strips of one row, of several
// and of the whole page, 0 black or white, pictures of random grey (every
// code width, Clear codes inside strips), of flat grey (long strings) and of
// dots; broken strips give what libtiff gives, through libtiff.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fcntl.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/uniquefd.h"
#include "decoder/scanfiles/greypixels.h"
#include "decoder/scanfiles/pngfilter.h"
#include "decoder/scanfiles/scanreaders.h"
#include "decoder/scanfiles/tifflzw.h"
#include "tests/decoder/bmpfixture.h"
#include "tests/decoder/scanfixture.h"

namespace gs::test {
namespace {

enum class t_kind { random, flat, dots };

struct t_tiffcase {
  const char* name;
  t_kind kind;
  std::uint32_t width, height, perstrip;  // perstrip 0: one strip for the whole page
  std::uint16_t bits, predictor, photometric;
};
void PrintTo(const t_tiffcase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint16_t BLACK0 = PHOTOMETRIC_MINISBLACK, WHITE0 = PHOTOMETRIC_MINISWHITE;

const t_tiffcase cases[] = {
    {"random_rows_of_one", t_kind::random, 300, 200, 1, 8, PREDICTOR_NONE, BLACK0},
    {"random_differences_strips_of_7_odd_width", t_kind::random, 301, 200, 7, 8, PREDICTOR_HORIZONTAL, BLACK0},
    {"random_differences_one_strip_white0", t_kind::random, 333, 250, 0, 8, PREDICTOR_HORIZONTAL, WHITE0},
    {"flat_differences_one_strip", t_kind::flat, 517, 300, 0, 8, PREDICTOR_HORIZONTAL, BLACK0},
    {"flat_strips_of_16_white0", t_kind::flat, 200, 130, 16, 8, PREDICTOR_NONE, WHITE0},
    {"dots_differences_strips_of_64", t_kind::dots, 1001, 300, 64, 8, PREDICTOR_HORIZONTAL, BLACK0},
    {"dots_bilevel_strips_of_10", t_kind::dots, 250, 140, 10, 1, PREDICTOR_NONE, BLACK0},
    {"dots_bilevel_one_strip_white0", t_kind::dots, 203, 140, 0, 1, PREDICTOR_NONE, WHITE0},
};

std::size_t Rowbytes(std::uint32_t width, std::uint16_t bits) { return (std::size_t{width} * bits + 7) / 8; }

// The picture's samples, top row first, rows of Rowbytes each.
std::vector<std::uint8_t> Picture(const t_tiffcase& c) {
  const std::size_t rowbytes = Rowbytes(c.width, c.bits);
  std::vector<std::uint8_t> p(rowbytes * c.height, c.bits == 8 ? 0x80 : 0);
  std::mt19937 random(7);
  if (c.kind == t_kind::random) {
    for (auto& b : p) b = static_cast<std::uint8_t>(random());
  } else if (c.kind == t_kind::dots) {
    // Dots of 3 x 3 pixels, black or white at random.
    std::vector<bool> dots(std::size_t{c.width / 3 + 1} * (c.height / 3 + 1));
    for (std::size_t i = 0; i < dots.size(); i++) dots[i] = (random() & 1) != 0;
    for (std::uint32_t y = 0; y < c.height; y++) {
      for (std::uint32_t x = 0; x < c.width; x++) {
        const bool black = dots[std::size_t{y / 3} * (c.width / 3 + 1) + x / 3];
        std::uint8_t* row = p.data() + y * rowbytes;
        if (c.bits == 8) {
          row[x] = black ? 0 : 255;
        } else if (black) {
          row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | 0x80 >> (x % 8));
        }
      }
    }
  }
  return p;
}

std::uint32_t Rowsperstrip(const t_tiffcase& c) { return c.perstrip == 0 ? c.height : c.perstrip; }

struct t_tiffclose {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using t_tiff = std::unique_ptr<TIFF, t_tiffclose>;

// Writes the picture of `c` as an LZW TIFF at `path`, its strips encoded by
// libtiff, or `raw` as they stand where it is not empty.
bool Writetiff(const std::string& path, const t_tiffcase& c, const std::vector<std::vector<std::uint8_t>>& raw = {}) {
  t_tiff tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) return false;
  TIFF* t = tif.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, c.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, c.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_PREDICTOR, c.predictor);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, Rowsperstrip(c));
  const std::vector<std::uint8_t> picture = Picture(c);
  const std::size_t stripbytes = Rowbytes(c.width, c.bits) * Rowsperstrip(c);
  const std::uint32_t strips = (c.height + Rowsperstrip(c) - 1) / Rowsperstrip(c);
  for (std::uint32_t s = 0; s < strips; s++) {
    const std::size_t at = s * stripbytes, n = std::min(stripbytes, picture.size() - at);
    std::vector<std::uint8_t> samples(picture.begin() + static_cast<long>(at),
                                      picture.begin() + static_cast<long>(at + n));
    const tmsize_t wrote = raw.empty() ? TIFFWriteEncodedStrip(t, s, samples.data(), static_cast<tmsize_t>(n))
                                       : TIFFWriteRawStrip(t, s, const_cast<std::uint8_t*>(raw[s].data()),
                                                           static_cast<tmsize_t>(raw[s].size()));
    if (wrote < 0) return false;
  }
  return true;
}

// The raw strips of the TIFF at `path`.
std::vector<std::vector<std::uint8_t>> Rawstrips(const std::string& path) {
  t_tiff tif(TIFFOpen(path.c_str(), "r"));
  std::vector<std::vector<std::uint8_t>> raw;
  for (std::uint32_t s = 0; tif && s < TIFFNumberOfStrips(tif.get()); s++) {
    raw.emplace_back(static_cast<std::size_t>(TIFFGetStrileByteCount(tif.get(), s)));
    TIFFReadRawStrip(tif.get(), s, raw.back().data(), static_cast<tmsize_t>(raw.back().size()));
  }
  return raw;
}

// A page as libtiff reads it: its strips decoded by libtiff, predictor and
// all, turned to grey (0 black) in the page's row order, bottom row first;
// "truncated" when a strip gives fewer bytes than its rows.
struct t_libtiffpage {
  t_scanerror error = t_scanerror::none;
  t_greypixels grey;
  std::vector<std::vector<std::uint8_t>> strips;  // as decoded
};

t_libtiffpage Libtiffpage(const std::string& path, const t_tiffcase& c) {
  t_libtiffpage p;
  t_tiff tif(TIFFOpen(path.c_str(), "r"));
  if (!tif) {
    p.error = t_scanerror::unsupported;
    return p;
  }
  const std::size_t rowbytes = Rowbytes(c.width, c.bits);
  const std::uint32_t perstrip = Rowsperstrip(c);
  p.grey.resize(std::size_t{c.width} * c.height);
  for (std::uint32_t s = 0; s < TIFFNumberOfStrips(tif.get()); s++) {
    const std::uint32_t rows = std::min(perstrip, c.height - s * perstrip);
    std::vector<std::uint8_t> strip(rowbytes * perstrip);
    const tmsize_t got = TIFFReadEncodedStrip(tif.get(), s, strip.data(), static_cast<tmsize_t>(strip.size()));
    if (got < static_cast<tmsize_t>(rows * rowbytes)) {
      p.error = t_scanerror::truncated;
      return p;
    }
    strip.resize(rows * rowbytes);
    for (std::uint32_t k = 0; k < rows; k++) {
      const std::uint8_t* in = strip.data() + k * rowbytes;
      std::uint8_t* out = p.grey.data() + std::size_t{c.height - 1 - (s * perstrip + k)} * c.width;
      for (std::uint32_t x = 0; x < c.width; x++) {
        const bool white = c.bits == 8 ? false : (in[x / 8] >> (7 - x % 8) & 1) == (c.photometric == BLACK0);
        out[x] = c.bits == 8 ? static_cast<std::uint8_t>(c.photometric == BLACK0 ? in[x] : 255 - in[x])
                 : white     ? 255
                             : 0;
      }
    }
    p.strips.push_back(std::move(strip));
  }
  return p;
}

// The first page of `bytes` through the reader, from memory and from the
// file at `path`: both must agree.
t_scanerror Readerpage(const std::vector<std::uint8_t>& bytes, const std::string& path, t_scanpage& page) {
  const Uniquefd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  t_scanerror errors[2] = {};
  t_scanpage pages[2];
  int i = 0;
  for (const auto& source : {t_scansource::Frommemory(bytes), t_scansource::Fromfile(fd.Get(), bytes.size())}) {
    std::unique_ptr<t_scandocument> doc;
    errors[i] = Opentiffdocument(source, doc);
    if (errors[i] == t_scanerror::none) errors[i] = doc->Readpage(0, pages[i]);
    i++;
  }
  EXPECT_EQ(errors[0], errors[1]);
  if (errors[0] == t_scanerror::none && errors[1] == t_scanerror::none) {
    EXPECT_TRUE(pages[0].grey == pages[1].grey);
  }
  page = std::move(pages[0]);
  return errors[0];
}

class Tiffstripscan : public ::testing::TestWithParam<t_tiffcase> {
 protected:
  Tempdir dir;
};

TEST_P(Tiffstripscan, ourLzwStripsAndPage_areLibtiffs) {
  const t_tiffcase& c = GetParam();
  const std::string path = dir.File("page.tif");
  ASSERT_TRUE(Writetiff(path, c));
  const t_libtiffpage want = Libtiffpage(path, c);
  ASSERT_EQ(want.error, t_scanerror::none);
  // Every strip decoded here, the same samples as libtiff's.
  const std::vector<std::vector<std::uint8_t>> raw = Rawstrips(path);
  ASSERT_EQ(raw.size(), want.strips.size());
  const std::size_t rowbytes = Rowbytes(c.width, c.bits);
  for (std::size_t s = 0; s < raw.size(); s++) {
    SCOPED_TRACE("strip " + std::to_string(s));
    const std::size_t n = want.strips[s].size();
    std::vector<std::uint8_t> out(n + TIFFLZW_SLACK);
    ASSERT_TRUE(Decodetifflzw(raw[s], out, n));
    out.resize(n);
    if (c.predictor == PREDICTOR_HORIZONTAL) {
      for (std::size_t at = 0; at < n; at += rowbytes) Addleft(out.data() + at, out.data() + at, rowbytes);
    }
    EXPECT_TRUE(out == want.strips[s]);
  }
  t_scanpage page;
  ASSERT_EQ(Readerpage(Readfile(path), path, page), t_scanerror::none);
  EXPECT_EQ(page.width, static_cast<int>(c.width));
  EXPECT_EQ(page.height, static_cast<int>(c.height));
  EXPECT_TRUE(page.grey == want.grey);
}

INSTANTIATE_TEST_SUITE_P(Pictures, Tiffstripscan, ::testing::ValuesIn(cases),
                         [](const auto& param) { return std::string(param.param.name); });

// Broken and odd strips: the page is what libtiff makes of it, refusal or
// picture; our decoder leaves all but plainly valid ones to libtiff.
struct t_brokenstrip {
  const char* name;
  std::vector<std::uint8_t> (*raw)(std::vector<std::uint8_t> strip);
  bool valid = false;  // decoded here
};
void PrintTo(const t_brokenstrip& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> Randombytes(std::size_t n) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(random());
  return b;
}

std::vector<unsigned> Literals(unsigned n) {
  std::vector<unsigned> codes;
  for (unsigned i = 0; i < n; i++) codes.push_back(i * 37 % 256);
  return codes;
}

// Strings of 1, 2, 3 ... copies of one byte, each code the one being
// defined, 4005 bytes: the last string goes past a strip of 4000.
std::vector<unsigned> Growingstrings() {
  std::vector<unsigned> codes = {256, 5};
  for (unsigned code = 258; code < 258 + 88; code++) codes.push_back(code);
  return codes;
}

std::vector<unsigned> Joined(std::vector<unsigned> a, const std::vector<unsigned>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 400 x 150 pixels of random grey as differences, strips of 10 rows (4000
// bytes); the fourth is broken.
constexpr t_tiffcase BROKEN_PAGE = {"broken", t_kind::random, 400, 150, 10, 8, PREDICTOR_HORIZONTAL, BLACK0};

const t_brokenstrip brokens[] = {
    {"cut_short", [](std::vector<std::uint8_t> s) { return Cut(std::move(s), 0.5); }},
    {"cut_to_one_byte",
     [](std::vector<std::uint8_t> s) {
       s.resize(1);
       return s;
     }},
    {"code_beyond_the_table",
     [](std::vector<std::uint8_t>) {
       return Lzwpacked({256, 65, 400, 66, 257});
     }},
    {"new_code_right_after_clear",
     [](std::vector<std::uint8_t>) {
       return Lzwpacked({256, 258, 257});
     }},
    {"ends_at_once",
     [](std::vector<std::uint8_t>) {
       return Lzwpacked({256, 257});
     }},
    {"ends_before_its_rows",
     [](std::vector<std::uint8_t>) { return Lzwpacked(Joined(Joined({256}, Literals(3000)), {257})); }},
    {"garbage_after_clear",
     [](std::vector<std::uint8_t>) {
       std::vector<std::uint8_t> b = Randombytes(3000);
       b[0] = 0x80, b[1] = 0x00;
       return b;
     }},
    {"old_style_garbage",
     [](std::vector<std::uint8_t>) {
       std::vector<std::uint8_t> b = Randombytes(3000);
       b[0] = 0x00, b[1] = 0x01;
       return b;
     }},
    {"no_clear_first", [](std::vector<std::uint8_t>) { return Lzwpacked(Joined(Literals(4000), {257})); }},
    {"table_full_without_clear",
     [](std::vector<std::uint8_t>) { return Lzwpacked(Joined(Joined({256}, Literals(4000)), {257})); }},
    {"longer_than_its_rows_without_end", [](std::vector<std::uint8_t>) { return Lzwpacked(Growingstrings()); }, true},
};

class Tiffbrokenstripscan : public ::testing::TestWithParam<t_brokenstrip> {
 protected:
  Tempdir dir;
};

TEST_P(Tiffbrokenstripscan, isWhatLibtiffMakesOfIt) {
  const std::string good = dir.File("good.tif"), path = dir.File("broken.tif");
  ASSERT_TRUE(Writetiff(good, BROKEN_PAGE));
  std::vector<std::vector<std::uint8_t>> raw = Rawstrips(good);
  ASSERT_GT(raw.size(), 3u);
  raw[3] = GetParam().raw(raw[3]);
  const std::size_t want = Rowbytes(BROKEN_PAGE.width, BROKEN_PAGE.bits) * BROKEN_PAGE.perstrip;
  std::vector<std::uint8_t> out(want + TIFFLZW_SLACK);
  EXPECT_EQ(Decodetifflzw(raw[3], out, want), GetParam().valid);
  ASSERT_TRUE(Writetiff(path, BROKEN_PAGE, raw));
  const t_libtiffpage libtiff = Libtiffpage(path, BROKEN_PAGE);
  t_scanpage page;
  ASSERT_EQ(Readerpage(Readfile(path), path, page), libtiff.error);
  if (libtiff.error == t_scanerror::none) {
    EXPECT_TRUE(page.grey == libtiff.grey);
  }
}

INSTANTIATE_TEST_SUITE_P(Strips, Tiffbrokenstripscan, ::testing::ValuesIn(brokens),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace gs::test
