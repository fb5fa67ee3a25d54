// JPEG pages read in bands side by side: ImageMagick-made pictures, grey and
// colour, with and without restart markers, give the same grey pixels as
// the library's own grey decode of the whole picture, in any number of
// bands; damaged ones give what one decompressor gives.

#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "decoder/scanfiles/jpegbands.h"
#include "tests/decoder/bmpfixture.h"
#include "tests/decoder/scanfixture.h"

namespace gs::test {
namespace {

// The scan tasks on threads of their own, all at once.
void Runthreads(int n, const t_scantask& task) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < n; i++) threads.emplace_back([&task, i] { task(i, i); });
}

struct t_jpegfailure {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// The library's grey of the whole picture, top row first; empty when it
// cannot read it.
std::vector<std::uint8_t> Librarygrey(const std::vector<std::uint8_t>& jpeg, int& width) {
  jpeg_decompress_struct cinfo{};
  t_jpegfailure err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<t_jpegfailure*>(c->err)->jump, 1); };
  err.mgr.emit_message = [](j_common_ptr, int) {};
  std::vector<std::uint8_t> grey;
  if (setjmp(err.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    width = static_cast<int>(cinfo.output_width);
    grey.resize(std::size_t{cinfo.output_width} * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = grey.data() + std::size_t{cinfo.output_scanline} * cinfo.output_width;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
  } else {
    grey.clear();
  }
  jpeg_destroy_decompress(&cinfo);
  return grey;
}

// The page's rows top first.
std::vector<std::uint8_t> Topfirst(const t_scanpage& page) {
  std::vector<std::uint8_t> out;
  for (int y = page.height - 1; y >= 0; y--) {
    const auto* row = page.grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width);
    out.insert(out.end(), row, row + page.width);
  }
  return out;
}

struct t_jpegcase {
  const char* name;
  const char* make;  // writes page.jpg from page.ppm, eight small pages one above the other
  bool cut;          // cut into bands, not read whole
};
void PrintTo(const t_jpegcase& c, std::ostream* os) { *os << c.name; }

const t_jpegcase cases[] = {
    {"grey", "convert page.ppm -colorspace Gray -quality 92 page.jpg", true},
    {"grey_restart_every_row", "convert page.ppm -colorspace Gray -quality 92 a.jpg && jpegtran -restart 1 a.jpg >page.jpg",
     true},
    {"grey_restart_every_100_mcus",
     "convert page.ppm -colorspace Gray -quality 75 a.jpg && jpegtran -restart 100B a.jpg >page.jpg", true},
    {"grey_blocks_of_16_rows", "convert page.ppm -colorspace Gray -quality 80 -sampling-factor 2x2 page.jpg", true},
    {"colour", "convert page.ppm -type TrueColor -quality 92 page.jpg", true},
    {"colour_420", "convert page.ppm -type TrueColor -quality 80 -sampling-factor 2x2 page.jpg", true},
    {"colour_420_restart_every_row",
     "convert page.ppm -type TrueColor -quality 80 -sampling-factor 2x2 a.jpg && jpegtran -restart 1 a.jpg >page.jpg",
     true},
    {"colour_422", "convert page.ppm -type TrueColor -quality 85 -sampling-factor 2x1 page.jpg", true},
    {"rgb", "cjpeg -rgb -quality 90 page.ppm >page.jpg", true},
    {"rgb_420", "cjpeg -rgb -sample 2x2,1x1,1x1 -quality 90 page.ppm >page.jpg", false},
    {"progressive", "convert page.ppm -colorspace Gray -quality 92 -interlace JPEG page.jpg", false},
};

// Eight small pages one above the other, in colour.
constexpr const char* MAKE_PAGE =
    "convert $REF/small.bmp $REF/small.bmp $REF/small.bmp $REF/small.bmp $REF/small.bmp $REF/small.bmp "
    "$REF/small.bmp $REF/small.bmp -append -type TrueColor -fill DarkOrange -colorize 20 page.ppm && ";

class Jpegthreads : public ::testing::Test {
 protected:
  void SetUp() override { Setscanworkers(Runthreads); }
  void TearDown() override { Setscanworkers(nullptr); }
  Tempdir dir;
};
class Jpegbands : public Jpegthreads, public ::testing::WithParamInterface<t_jpegcase> {};

TEST_P(Jpegbands, giveTheLibrarysGreyInAnyNumberOfBands) {
  const t_jpegcase& c = GetParam();
  ASSERT_TRUE(Make(dir.File(""), std::string(MAKE_PAGE) + c.make));
  const std::vector<std::uint8_t> jpeg = Readfile(dir.File("page.jpg"));
  int width = 0;
  const std::vector<std::uint8_t> want = Librarygrey(jpeg, width);
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(width, 2012);
  EXPECT_EQ(Jpegbandcount(jpeg, 8) > 1, c.cut);
  const Uniquefd fd(::open(dir.File("page.jpg").c_str(), O_RDONLY | O_CLOEXEC));
  for (int bands : {1, 2, 3, 5, 8, 13}) {
    SCOPED_TRACE(bands);
    for (const auto& source : {t_scansource::Frommemory(jpeg), t_scansource::Fromfile(fd.Get(), jpeg.size())}) {
      t_scanpage page;
      ASSERT_EQ(Readjpegbands(*source, page, bands), t_scanerror::none);
      EXPECT_EQ(page.width, 2012);
      EXPECT_EQ(page.height, 261 * 8);
      EXPECT_TRUE(Topfirst(page) == want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, Jpegbands, ::testing::ValuesIn(cases),
                         [](const auto& param) { return std::string(param.param.name); });

// Damage anywhere gives what one decompressor gives: the same refusal, or
// the same pixels; with restart markers and without.
TEST_F(Jpegthreads, damagedPictures_readAsOneDecompressorReadsThem) {
  ASSERT_TRUE(Make(dir.File(""), std::string(MAKE_PAGE) +
                                     "convert page.ppm -colorspace Gray -quality 92 page.jpg && "
                                     "jpegtran -restart 1 page.jpg >restart.jpg"));
  for (const char* name : {"page.jpg", "restart.jpg"}) {
    const std::vector<std::uint8_t> jpeg = Readfile(dir.File(name));
    for (double at : {0.1, 0.3, 0.5, 0.62, 0.9}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(at));
      std::vector<std::uint8_t> flipped = jpeg, cut = jpeg;
      const auto k = static_cast<std::size_t>(static_cast<double>(jpeg.size()) * at);
      for (std::size_t i = k; i < k + 40; i += 3) flipped[i] ^= 0x5A;
      cut.resize(k);
      // A scan that names Huffman tables 15, beyond the four there are.
      std::vector<std::uint8_t> tables = jpeg;
      for (std::size_t i = 0; i + 6 < tables.size(); i++) {
        if (tables[i] == 0xFF && tables[i + 1] == 0xDA) {
          tables[i + 6] = 0xFF;
          break;
        }
      }
      for (const std::vector<std::uint8_t>* bytes : {&flipped, &cut, &tables}) {
        t_scanpage one, eight;
        const t_scanerror e1 = Readjpegbands(*t_scansource::Frommemory(*bytes), one, 1);
        EXPECT_EQ(Readjpegbands(*t_scansource::Frommemory(*bytes), eight, 8), e1);
        if (e1 == t_scanerror::none) {
          EXPECT_TRUE(one.grey == eight.grey);
        }
      }
    }
  }
}

}  // namespace
}  // namespace gs::test
