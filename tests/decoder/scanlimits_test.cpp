// Scan files read within bounds, whatever they hold: sparse files of
// gigabytes, pictures declaring far more than the file, pages of millions
// of strokes, thousands of blank pages; PDF pictures taken without drawing,
// TIFF strips, pages read ahead on other threads, and a program whose
// readers cannot be loaded.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "base/workerpool.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "decoder/scanahead.h"
#include "decoder/scanfiles/scanreaders.h"
#include "decoder/scanpages.h"
#include "tests/decoder/bmpfixture.h"
#include "tests/decoder/scanfixture.h"

namespace gs::test {
namespace {

// Files far larger than their pictures are read only where the picture
// lies: a sparse file of 3 GB costs what its page does.
class Sparsescan : public Scanfiles, public ::testing::WithParamInterface<t_hostile> {};

const t_hostile sparses[] = {
    {"pgm", [] { return Text("P5 2000 2000 255\n"); }, "huge.pgm", "No image"},
    {"tiff", [] { return Tiffdeclaring(2000, 2000, 2000 * 2000); }, "huge.tif", "No image"},
    {"pdf", [] { return Pdfpicture(2000, 2000); }, "huge.pdf", "PDF document is truncated: huge.pdf"},
};

TEST_P(Sparsescan, hugeFile_isReadWhereItsPageLies) {
  const t_hostile& c = GetParam();
  const std::string path = dir.File(c.name);
  Writefile(path, c.bytes());
  ASSERT_EQ(::truncate(path.c_str(), 3LL << 30), 0);
  EXPECT_EQ(Decodebitmap(path.c_str()), -1);
  EXPECT_EQ(Getlaststatus().text, c.message);
  const long peak = Decodepeakkb(path);
  EXPECT_GE(peak, 0);
  EXPECT_LT(peak, Residentkb() + 64 * 1024) << "kilobytes";
}

INSTANTIATE_TEST_SUITE_P(Files, Sparsescan, ::testing::ValuesIn(sparses),
                         [](const auto& param) { return std::string(param.param.what); });

// A PDF page that is one picture gives the picture's pixels, one byte each:
// 64 million pixels of Flate zeros are taken as 64 MB of grey, never drawn
// into a colour surface of four times that.
TEST_F(Scanfiles, pdfPictureOfTheWholePage_isTakenInGreyAtItsOwnPixels) {
  const std::size_t side = 8000;
  std::vector<std::uint8_t> zeros(side * side, 0);
  uLongf packed = compressBound(static_cast<uLong>(zeros.size()));
  std::string flate(packed, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(flate.data()), &packed, zeros.data(), static_cast<uLong>(zeros.size()), 9),
            Z_OK);
  flate.resize(packed);
  std::vector<std::uint8_t>().swap(zeros);
  const std::string path = dir.File("zeros.pdf");
  Writefile(path, Pdfpage(200, "q 200 0 0 200 0 0 cm /Im0 Do Q",
                          "<< /Type /XObject /Subtype /Image /Width 8000 /Height 8000 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
                              std::to_string(flate.size()) + " >>\nstream\n" + flate + "\nendstream"));
  EXPECT_EQ(Decodebitmap(path.c_str()), -1);
  EXPECT_EQ(Getlaststatus().text, "No image");  // a black page
  const long peak = Decodepeakkb(path);
  EXPECT_GE(peak, 0);
  EXPECT_LT(peak, Residentkb() + 112 * 1024) << "kilobytes";
}

// The one picture of a page, covering it or on blank margins, upright,
// upside down or mirrored, comes back the way it is drawn at its own pixels,
// whether its stream is read by the reader's own inflating or through
// poppler's (no filter).
TEST_F(Scanfiles, pdfPictureDrawnAnyWayUp_givesThePageAsDrawn) {
  constexpr int side = 128;
  std::string pixels(side * side, '\0');
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) pixels[static_cast<std::size_t>(y * side + x)] = static_cast<char>(x + 2 * y);
  uLongf packed = compressBound(static_cast<uLong>(pixels.size()));
  std::string flate(packed, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(flate.data()), &packed, reinterpret_cast<const Bytef*>(pixels.data()),
                      static_cast<uLong>(pixels.size()), 6),
            Z_OK);
  flate.resize(packed);
  const struct {
    const char* matrix;
    bool flipped, mirrored;
  } ways[] = {{"200 0 0 200 0 0", false, false},
                {"200 0 0 -200 0 200", true, false},
                {"-200 0 0 200 200 0", false, true},
                {"100 0 0 100 50 40", false, false}};
  for (const auto& way : ways) {
    for (const std::string& stream : {"/Filter /FlateDecode /Length " + std::to_string(flate.size()) + " >>\nstream\n" + flate,
                                      "/Length " + std::to_string(pixels.size()) + " >>\nstream\n" + pixels}) {
      SCOPED_TRACE(std::string(way.matrix) + (stream[1] == 'F' ? " flate" : " plain"));
      ASSERT_EQ(Decode(Pdfpage(200, std::string("q ") + way.matrix + " cm /Im0 Do Q",
                               "<< /Type /XObject /Subtype /Image /Width 128 /Height 128 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8 " +
                                   stream + "\nendstream"),
                       "way.pdf"),
                0)
          << Getlaststatus().text;
      ASSERT_EQ(procdata.sizex, side);
      ASSERT_EQ(procdata.sizey, side);
      for (const auto& [x, fromtop] : {std::pair{0, 0}, {5, 0}, {0, 7}, {127, 127}, {3, 100}}) {
        const int px = way.mirrored ? side - 1 - x : x, py = way.flipped ? side - 1 - fromtop : fromtop;
        EXPECT_EQ(procdata.data[static_cast<std::size_t>((side - 1 - fromtop) * side + x)],
                  static_cast<std::uint8_t>(px + 2 * py))
            << x << "," << fromtop;
      }
    }
  }
}

// A page of more operators than a page may have is refused, not drawn for
// hours; one within the cap is drawn.
TEST_F(Scanfiles, pdfPageOfTooManyStrokes_isTooComplex) {
  const long saved = maxpdfoperators;
  maxpdfoperators = 20000;
  std::string strokes;
  for (int i = 0; i < 10000; i++) strokes += "0 0 m 36 " + std::to_string(i % 36) + " l S\n";
  EXPECT_EQ(Decode(Pdfpage(36, strokes, ""), "strokes.pdf"), -1);
  EXPECT_EQ(Getlaststatus().text, "PDF page too complex");
  EXPECT_EQ(Decode(Pdfpage(36, strokes.substr(0, strokes.size() / 10), ""), "few.pdf"), 0) << Getlaststatus().text;
  maxpdfoperators = saved;
}

// Many blank pages: every one is refused in its turn, the directories
// walked once.
std::vector<std::uint8_t> Blanktiff(int pages) {
  std::vector<std::uint8_t> t = Tiffdeclaring(128, 128, 128 * 128);
  constexpr std::size_t first = 8, size = 2 + 8 * 12 + 4;
  // Copies of the first directory, all naming its strip.
  const std::vector<std::uint8_t> directory(t.begin() + first, t.begin() + first + size);
  std::size_t last = first;
  for (int i = 1; i < pages; i++) {
    const auto at = static_cast<std::uint32_t>(t.size());
    for (int k = 0; k < 4; k++) t[last + size - 4 + k] = static_cast<std::uint8_t>(at >> (8 * k));
    t.insert(t.end(), directory.begin(), directory.end());
    last = at;
  }
  return t;
}

std::vector<std::uint8_t> Blankpdf(int pages) {
  std::string kids, objects;
  std::vector<std::size_t> offsets;
  std::string pdf = "%PDF-1.4\n";
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  for (int i = 0; i < pages; i++) kids += std::to_string(i + 4) + " 0 R ";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  object("<< /Length 0 >>\nstream\n\nendstream");
  for (int i = 0; i < pages; i++) object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer << /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return {pdf.begin(), pdf.end()};
}

TEST_F(Scanfiles, thousandsOfBlankPages_areEachRefusedInTheirTurn) {
  constexpr int pages = 3000;
  for (const auto& [name, bytes] : {std::pair{"blank.tif", Blanktiff(pages)}, std::pair{"blank.pdf", Blankpdf(pages)}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Decode(bytes, name), -1);
    EXPECT_EQ(Lastscanposition().pages, pages);
    int refused = 1;
    while (Scanpagespending()) {
      Clearlaststatus();
      if (Decodenextscanpage() == -1 && Getlaststatus().text == "No image") refused++;
    }
    EXPECT_EQ(refused, pages);
    EXPECT_EQ(Lastscanposition().page, pages);
  }
}

// Grey and bilevel strips, 0 black or 0 white, read strip by strip.
TEST_F(Scanfiles, tiffStripsOfEachKind_giveTheirGreyLevels) {
  const struct {
    std::uint32_t bits, photometric;
    std::uint8_t fill;
    std::uint8_t left, right;  // pixels 0 and 7 of a row
  } kinds[] = {{8, 1, 0x30, 0x30, 0x30}, {8, 0, 0x30, 0xCF, 0xCF}, {1, 1, 0xF0, 255, 0}, {1, 0, 0xF0, 0, 255}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(std::to_string(k.bits) + " bits, photometric " + std::to_string(k.photometric));
    std::vector<std::uint8_t> tiff = Tiffdeclaring(128, 128, (128 * k.bits + 7) / 8 * 128, k.bits, k.photometric, k.fill);
    tiff.back() = 0x55;  // not a blank page
    ASSERT_EQ(Decode(tiff, "kind.tif"), 0) << Getlaststatus().text;
    EXPECT_EQ(procdata.data[5 * 128 + 0], k.left);
    EXPECT_EQ(procdata.data[5 * 128 + 7], k.right);
  }
}

// What the decoder was given for every page of `paths`, in order: size,
// pixels and what was said.
std::vector<std::string> Pagesgiven(const std::vector<std::string>& paths) {
  std::vector<std::string> given;
  auto note = [&](int started) {
    given.push_back(std::to_string(started) + " " + Getlaststatus().text + " " + std::to_string(procdata.sizex) + "x" +
                    std::to_string(procdata.sizey) + " " +
                    std::to_string(started == 0 ? Crc32(procdata.data.data(), procdata.data.size()) : 0));
    procdata.step = 0;  // the later pages of the file wait
  };
  for (const std::string& p : paths) {
    Clearlaststatus();
    note(Decodebitmap(p.c_str()));
    while (Scanpagespending()) {
      Clearlaststatus();
      note(Decodenextscanpage());
    }
  }
  return given;
}

// Pages read ahead on other threads are the pages read in turn, whatever the
// bound (one smaller than a page still moves on), and a file changed since it
// was read ahead is read again.
TEST_F(Scanfiles, pagesReadAhead_areThePagesReadInTurn) {
  const std::vector<std::string> paths = {File("page.png"), File("pages.tif"), reference + "/small.bmp",
                                          File("page.pdf"), File("page.jpg"), dir.File("gone.png"), File("pages.tif")};
  Setworkerthreads(4);
  const std::vector<std::string> direct = Pagesgiven(paths);
  ASSERT_EQ(direct.size(), 9u);
  for (const std::uint64_t bound : {std::uint64_t{1}, SCANAHEAD_BYTES}) {
    SCOPED_TRACE(bound);
    Readscansahead(paths, bound);
    EXPECT_EQ(Pagesgiven(paths), direct);
  }
  const std::string changed = dir.File("changed");
  Writefile(changed, Page("page.jpg"));
  const std::vector<std::string> jpeg = Pagesgiven({changed});
  Writefile(changed, Page("pages.tif"));
  const std::vector<std::string> tiff = Pagesgiven({changed});
  Writefile(changed, Page("page.jpg"));
  Readscansahead({changed});
  Writefile(changed, Page("pages.tif"));
  EXPECT_EQ(Pagesgiven({changed}), tiff);
  Stopreadingahead();
  EXPECT_NE(jpeg, tiff);
  Setworkerthreads(0);
}

// A program whose readers' module cannot be loaded says which format it
// cannot read, and reads the others.
TEST_F(Scanfiles, withoutTheReadersModule_itsFormatsAreRefusedByName) {
  const std::string out = dir.File("out");
  std::filesystem::create_directories(out);
  const std::string command = "GLYPHSAFE_SCANMODULE='" + dir.File("none/libglyphsafe-scanformats.so") + "' '" GS_CLI
                              "' decode '" + File("page.pdf") + "' '" + File("page.pgm") + "' -o '" + out + "' 2>&1";
  std::string said;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) said += static_cast<char>(c);
  EXPECT_EQ(::pclose(pipe), 0) << said;
  EXPECT_NE(said.find("page.pdf: Unable to read PDF documents: libglyphsafe-scanformats.so not found beside the program"),
            std::string::npos)
      << said;
  EXPECT_TRUE(std::filesystem::exists(out + "/small.bin")) << said;
}

}  // namespace
}  // namespace gs::test
