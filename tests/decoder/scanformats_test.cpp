// Scans in the common image formats: pages made with ImageMagick (and
// Ghostscript for PDF) from encoded bitmap pages decode into the original
// file through the command line; damaged and hostile files are refused with
// their message, without an allocation of the size they declare.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "base/status.h"
#include "decoder/bitmapinput.h"
#include "base/workerpool.h"
#include "decoder/procdata.h"
#include "decoder/scanahead.h"
#include "decoder/scanfiles/scanformat.h"
#include "decoder/scanpages.h"
#include "decoder/scanfiles/scanimage.h"
#include "decoder/scanfiles/scanreaders.h"
#include "tests/decoder/bmpfixture.h"

namespace gs::test {
namespace {

const std::string reference = GS_REFERENCE_DIR;

// Runs `script` in `dir` with the tools and the reference pages at hand.
bool Make(const std::string& dir, const std::string& script) {
  return Run("cd '" + dir + "' && MAGICK_THREAD_LIMIT=1 REF='" + reference + "' MAKEPDF='" + GS_SOURCE_DIR +
             "/tests/decoder/makepdf' bash -c '" + script + "' >/dev/null 2>&1");
}

struct t_roundtrip {
  const char* name;
  const char* make;   // shell commands that write the pages
  const char* pages;  // the pages, in the order given to the command line
  const char* original;
  int lines;  // pages the command line reports
};
void PrintTo(const t_roundtrip& c, std::ostream* os) { *os << c.name; }

const t_roundtrip roundtrips[] = {
    {"png", "convert $REF/small.bmp page.png", "page.png", "small.bin", 1},
    {"png_interlaced_rgba16", "convert $REF/small.bmp -alpha on -depth 16 -interlace PNG PNG64:page.png", "page.png",
     "small.bin", 1},
    {"png_named_bmp", "convert $REF/small.bmp PNG:page.bmp", "page.bmp", "small.bin", 1},
    {"tiff_lzw", "convert $REF/small.bmp -compress LZW page.tif", "page.tif", "small.bin", 1},
    {"tiff_tiled_rgb", "convert $REF/small.bmp -type TrueColor -define tiff:tile-geometry=256x128 page.tif",
     "page.tif", "small.bin", 1},
    {"tiff_two_pages_fax",
     "convert $REF/multi_0001.bmp $REF/multi_0002.bmp -monochrome -compress Group4 pages.tif && "
     "cp $REF/multi_0003.bmp last.bmp",
     "pages.tif last.bmp", "multi.bin", 3},
    {"tiff_refused_first_page_then_a_good_one",
     "convert $REF/small.bmp -crop 100x100+0+0 +repage tiny.png && convert tiny.png $REF/small.bmp pages.tif",
     "pages.tif", "small.bin", 2},
    {"jpeg90", "convert $REF/small.bmp -quality 90 page.jpg", "page.jpg", "small.bin", 1},
    {"jpeg90_progressive_colour", "convert $REF/small.bmp -type TrueColor -interlace JPEG -quality 90 page.jpg",
     "page.jpg", "small.bin", 1},
    {"pbm_p4", "convert $REF/small.bmp -monochrome page.pbm", "page.pbm", "small.bin", 1},
    {"pgm_p2_text", "convert $REF/small.bmp -compress none page.pgm", "page.pgm", "small.bin", 1},
    {"pgm_p5_16bit", "convert $REF/small.bmp -depth 16 page.pgm", "page.pgm", "small.bin", 1},
    {"ppm_p6", "convert $REF/small.bmp page.ppm", "page.ppm", "small.bin", 1},
    {"pdf", "$MAKEPDF page.pdf 300 $REF/small.bmp", "page.pdf", "small.bin", 1},
    {"pdf_two_pages_150ppi", "$MAKEPDF pages.pdf 150 $REF/multi_0003.bmp $REF/multi_0001.bmp && convert "
     "$REF/multi_0002.bmp page2.png", "pages.pdf page2.png", "multi.bin", 3},
};

class Scanroundtrip : public ::testing::TestWithParam<t_roundtrip> {};

TEST_P(Scanroundtrip, commandLineRestoresTheOriginalFile) {
  const t_roundtrip& c = GetParam();
  Tempdir dir;
  ASSERT_TRUE(Make(dir.File(""), c.make)) << c.make;
  const std::string out = dir.File("restored.bin");
  FILE* p = ::popen(("cd '" + dir.File("") + "' && " + GS_CLI + " decode " + c.pages + " -o '" + out + "'").c_str(),
                    "r");
  ASSERT_NE(p, nullptr);
  std::string report;
  char line[1024];
  while (std::fgets(line, sizeof line, p) != nullptr) report += line;
  EXPECT_EQ(::pclose(p), 0) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), c.lines) << report;
  EXPECT_EQ(Readfile(out), Readfile(reference + "/" + c.original)) << report;
}

INSTANTIATE_TEST_SUITE_P(Formats, Scanroundtrip, ::testing::ValuesIn(roundtrips),
                         [](const auto& param) { return std::string(param.param.name); });

// Real pages of every format, made once for the tests below.
class Scanfiles : public ::testing::Test {
 protected:
  // Made on first use and kept in the build tree, so that the tests, each in
  // a process of its own, share one making.
  static void SetUpTestSuite() {
    const std::string script =
        "convert $REF/small.bmp page.png && convert $REF/small.bmp -quality 90 page.jpg && "
                "convert $REF/small.bmp -compress LZW page.tif && convert $REF/small.bmp page.pgm && "
                "convert $REF/small.bmp -compress none page.ppm && $MAKEPDF page.pdf 300 $REF/small.bmp && "
                "convert $REF/small.bmp $REF/small.bmp -compress Group4 -monochrome pages.tif && "
                "convert $REF/small.bmp -compress LZW -define tiff:rows-per-strip=7 strips.tif";
    files = std::string(GS_BINARY_DIR) + "/scanformats-" + std::to_string(std::hash<std::string>{}(script) % 1000000);
    made = std::filesystem::is_directory(files);
    if (made) return;
    // Made under a private name and renamed into place.
    const std::string work = files + "." + std::to_string(::getpid());
    std::filesystem::create_directories(work);
    made = Make(work, script);
    std::error_code ec;
    if (made) std::filesystem::rename(work, files, ec);
    std::filesystem::remove_all(work, ec);
    made = made && std::filesystem::is_directory(files);
  }

 public:
  static std::string File(const std::string& name) { return files + "/" + name; }
  static std::vector<std::uint8_t> Page(const std::string& name) { return Readfile(files + "/" + name); }

 protected:
  void SetUp() override {
    ASSERT_TRUE(made);
    Freeprocdata(procdata);
    procdata = t_procdata{};
    Clearlaststatus();
  }
  void TearDown() override {
    Dropscanpages();
    Freeprocdata(procdata);
    procdata = t_procdata{};
  }
  // Writes `bytes` as `name` and decodes it.
  int Decode(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    Writefile(dir.File(name), bytes);
    return Decodebitmap(dir.File(name).c_str());
  }

  static inline std::string files;
  static inline bool made = false;
  Tempdir dir;
};

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

void Putbig32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The PNG with other dimensions in its header (CRC mended).
std::vector<std::uint8_t> Pngsized(std::vector<std::uint8_t> png, std::uint32_t w, std::uint32_t h) {
  Putbig32(png, 16, w);
  Putbig32(png, 20, h);
  Putbig32(png, 29, Crc32(png.data() + 12, 17));
  return png;
}

// The JPEG with other dimensions in its frame header.
std::vector<std::uint8_t> Jpegsized(std::vector<std::uint8_t> jpeg, std::uint16_t w, std::uint16_t h) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); i++) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(h);
      jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(w);
      break;
    }
  }
  return jpeg;
}

// A little-endian TIFF of one 8-bit grey strip of `w` x `h` pixels that holds
// `have` bytes of it.
std::vector<std::uint8_t> Tiffdeclaring(std::uint32_t w, std::uint32_t h, std::uint32_t have, std::uint32_t bits = 8,
                                        std::uint32_t photometric = 1, std::uint8_t fill = 0x80) {
  std::vector<std::uint8_t> t{'I', 'I', 42, 0};
  Put(t, 8, 4);
  const std::uint32_t data = 8 + 2 + 8 * 12 + 4;
  const std::uint32_t entries[][3] = {{256, 4, w},           {257, 4, h},    {258, 3, bits}, {259, 3, 1},
                                      {262, 3, photometric}, {273, 4, data}, {278, 4, h},    {279, 4, (w * bits + 7) / 8 * h}};
  Put(t, 8, 2);
  for (const auto& e : entries) {
    Put(t, e[0], 2);
    Put(t, e[1], 2);
    Put(t, 1, 4);
    Put(t, e[2], 4);
  }
  Put(t, 0, 4);
  t.resize(t.size() + have, fill);
  return t;
}

// Resident kilobytes of this process now.
long Residentkb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmRSS:") return in >> value ? value : 0;
  }
  return 0;
}

// The peak resident kilobytes of a child that decodes `path` (C libraries'
// allocations count too), -1 when it cannot be measured.
long Decodepeakkb(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    Setworkerthreads(1);  // the workers of this process are not in the child
    Decodebitmap(path.c_str());
    ::_exit(0);
  }
  rusage use{};
  int status = 0;
  if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid) return -1;
  return use.ru_maxrss;
}

// A one-page PDF of `size` x `size` points drawn by `content`, with `picture`
// (a grey image object) as /Im0 when it is not empty.
std::vector<std::uint8_t> Pdfpage(int size, const std::string& content, const std::string& picture) {
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(size) + " " + std::to_string(size) +
          "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      picture.empty() ? std::string("null") : picture};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); i++) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer << /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {pdf.begin(), pdf.end()};
}

// A PDF page of 200 points covered by a grey picture of `w` x `h` pixels, of
// which the file holds 16 bytes.
std::vector<std::uint8_t> Pdfpicture(int w, int h) {
  return Pdfpage(200, "q 200 0 0 200 0 0 cm /Im0 Do Q",
                 "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                     " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 16 >>\nstream\n" +
                     std::string(16, '\x80') + "\nendstream");
}

std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> b, double share) {
  b.resize(static_cast<std::size_t>(static_cast<double>(b.size()) * share));
  return b;
}

struct t_hostile {
  const char* what;
  std::vector<std::uint8_t> (*bytes)();
  const char* name;
  const char* message;
};
void PrintTo(const t_hostile& c, std::ostream* os) { *os << c.what; }

class Hostilescan : public Scanfiles, public ::testing::WithParamInterface<t_hostile> {};

const t_hostile hostiles[] = {
    {"png_cut", [] { return Cut(Scanfiles::Page("page.png"), 0.5); }, "bad.png", "PNG image is truncated: bad.png"},
    {"png_huge", [] { return Pngsized(Scanfiles::Page("page.png"), 14000, 19000); }, "bad.png",
     "PNG image is truncated: bad.png"},
    {"png_beyond_a3_at_1200ppi", [] { return Pngsized(Scanfiles::Page("page.png"), 32768, 32768); }, "bad.png",
     "Unsupported PNG image: bad.png"},
    {"png_too_wide", [] { return Pngsized(Scanfiles::Page("page.png"), 40000, 261); }, "bad.png",
     "Unsupported PNG image: bad.png"},
    {"png_too_small", [] { return Pngsized(Scanfiles::Page("page.png"), 2012, 127); }, "bad.png",
     "Unsupported PNG image: bad.png"},
    {"jpeg_cut", [] { return Cut(Scanfiles::Page("page.jpg"), 0.5); }, "bad.jpg", "JPEG image is truncated: bad.jpg"},
    {"jpeg_huge", [] { return Jpegsized(Scanfiles::Page("page.jpg"), 14000, 19000); }, "bad.jpg",
     "JPEG image is truncated: bad.jpg"},
    {"jpeg_beyond_a3_at_1200ppi", [] { return Jpegsized(Scanfiles::Page("page.jpg"), 19900, 14100); }, "bad.jpg",
     "Unsupported JPEG image: bad.jpg"},
    {"jpeg_too_high", [] { return Jpegsized(Scanfiles::Page("page.jpg"), 2012, 40000); }, "bad.jpg",
     "Unsupported JPEG image: bad.jpg"},
    {"tiff_cut", [] { return Cut(Scanfiles::Page("page.tif"), 0.5); }, "bad.tif", "TIFF image is truncated: bad.tif"},
    {"tiff_huge", [] { return Tiffdeclaring(14000, 19000, 1000); }, "bad.tif", "TIFF image is truncated: bad.tif"},
    {"tiff_beyond_a3_at_1200ppi", [] { return Tiffdeclaring(32768, 32768, 1000); }, "bad.tif",
     "Unsupported TIFF image: bad.tif"},
    {"tiff_too_wide", [] { return Tiffdeclaring(40000, 200, 8000000); }, "bad.tif", "Unsupported TIFF image: bad.tif"},
    {"tiff_no_pages", [] { return Text(std::string("II*\0\0\0\0\0", 8)); }, "bad.tif",
     "TIFF image has no pages: bad.tif"},
    {"pgm_cut", [] { return Cut(Scanfiles::Page("page.pgm"), 0.5); }, "bad.pgm", "PNM image is truncated: bad.pgm"},
    {"ppm_text_cut", [] { return Cut(Scanfiles::Page("page.ppm"), 0.5); }, "bad.ppm", "PNM image is truncated: bad.ppm"},
    {"pgm_huge", [] { return Text("P5 14000 19000 255\n" + std::string(5000, 'x')); }, "bad.pgm",
     "PNM image is truncated: bad.pgm"},
    {"pgm_beyond_a3_at_1200ppi", [] { return Text("P5 32768 32768 255\n" + std::string(5000, 'x')); }, "bad.pgm",
     "Unsupported PNM image: bad.pgm"},
    {"pgm_too_wide", [] { return Text("P5 40000 200 255\n" + std::string(5000, 'x')); }, "bad.pgm",
     "Unsupported PNM image: bad.pgm"},
    {"pgm_maxval_0", [] { return Text("P2 128 128 0\n0 0 0"); }, "bad.pgm", "Unsupported PNM image: bad.pgm"},
    {"pdf_cut", [] { return Cut(Scanfiles::Page("page.pdf"), 0.5); }, "bad.pdf", "PDF document is truncated: bad.pdf"},
    {"pdf_huge", [] { return Pdfpicture(14000, 19000); }, "bad.pdf", "PDF document is truncated: bad.pdf"},
    {"pdf_beyond_a3_at_1200ppi", [] { return Pdfpicture(30000, 30000); }, "bad.pdf", "Unsupported PDF document: bad.pdf"},
    {"pdf_too_large", [] { return Pdfpicture(60000, 60000); }, "bad.pdf", "Unsupported PDF document: bad.pdf"},
    {"pdf_garbage", [] { return Text("%PDF-1.4\nnothing here but words\n%%EOF\n"); }, "bad.pdf",
     "Unsupported PDF document: bad.pdf"},
    {"pdf_no_pages",
     [] {
       return Text(
           "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
     },
     "bad.pdf", "PDF document has no pages: bad.pdf"},
    {"text_named_png", [] { return Text(std::string(100, 'x')); }, "bad.png", "Unsupported bitmap type: bad.png"},
};

TEST_P(Hostilescan, isRefusedWithItsMessageAndNoBigAllocation) {
  const t_hostile& c = GetParam();
  EXPECT_EQ(Decode(c.bytes(), c.name), -1);
  const long peak = Decodepeakkb(dir.File(c.name));
  EXPECT_GE(peak, 0);
  EXPECT_LT(peak, Residentkb() + 64 * 1024) << "kilobytes";
  EXPECT_EQ(Getlaststatus().text, c.message);
  EXPECT_EQ(procdata.step, 0);
  EXPECT_FALSE(Scanpagespending());
}

INSTANTIATE_TEST_SUITE_P(Files, Hostilescan, ::testing::ValuesIn(hostiles),
                         [](const auto& param) { return std::string(param.param.what); });

// The grey image is the picture's own: every format gives the pixels of the
// bitmap it was made from, bottom row first.
TEST_F(Scanfiles, losslessFormats_giveTheBitmapsGreyPixels) {
  ASSERT_EQ(Decodebitmap((reference + "/small.bmp").c_str()), 0);
  const t_greypixels bitmap = procdata.data;
  for (const char* name : {"page.png", "page.tif", "strips.tif", "page.pgm", "page.pdf"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Decodebitmap(File(name).c_str()), 0) << Getlaststatus().text;
    EXPECT_EQ(procdata.sizex, 2012);
    EXPECT_EQ(procdata.sizey, 261);
    EXPECT_EQ(procdata.step, 1);
    EXPECT_TRUE(procdata.data == bitmap);
  }
}

// A page of drawn dots only has no resolution of its own: it is drawn at 600
// pixels per inch, a black square on white paper.
TEST_F(Scanfiles, pdfPageWithoutPicture_isDrawnAt600PixelsPerInch) {
  ASSERT_EQ(Decode(Pdfpage(36, "0 0 18 18 re f", ""), "drawn.pdf"), 0) << Getlaststatus().text;
  ASSERT_EQ(procdata.sizex, 300);
  ASSERT_EQ(procdata.sizey, 300);
  EXPECT_EQ(procdata.data[10 * 300 + 10], 0);     // bottom left: the square
  EXPECT_EQ(procdata.data[290 * 300 + 290], 255);  // top right: paper
}

TEST_F(Scanfiles, multiPageTiff_laterPagesWaitInOrderUntilStoppedOrReplaced) {
  const std::string tiff = File("pages.tif");
  ASSERT_EQ(Decodebitmap(tiff.c_str()), 0);
  EXPECT_TRUE(Scanpagespending());
  EXPECT_EQ(Lastscanposition().page, 1);
  EXPECT_EQ(Lastscanposition().pages, 2);
  procdata.step = 0;
  EXPECT_EQ(Decodenextscanpage(), 0);
  EXPECT_EQ(Getlaststatus().text, "TWAIN image 2012*261 px acquired");
  EXPECT_EQ(procdata.step, 1);
  EXPECT_EQ(Lastscanposition().page, 2);
  EXPECT_FALSE(Scanpagespending());
  EXPECT_EQ(Decodenextscanpage(), -1);

  ASSERT_EQ(Decodebitmap(tiff.c_str()), 0);
  Stopbitmapdecoding(procdata);
  EXPECT_FALSE(Scanpagespending());

  ASSERT_EQ(Decodebitmap(tiff.c_str()), 0);
  ASSERT_EQ(Decodebitmap(File("page.png").c_str()), 0);
  EXPECT_FALSE(Scanpagespending());
  EXPECT_EQ(Lastscanposition().pages, 1);
}

// Files far larger than their pictures are read only where the picture
// lies: a sparse file of 3 GB costs what its page does.
struct t_sparse {
  const char* what;
  std::vector<std::uint8_t> (*bytes)();
  const char* name;
  const char* message;
};
void PrintTo(const t_sparse& c, std::ostream* os) { *os << c.what; }

class Sparsescan : public Scanfiles, public ::testing::WithParamInterface<t_sparse> {};

const t_sparse sparses[] = {
    {"pgm", [] { return Text("P5 2000 2000 255\n"); }, "huge.pgm", "No image"},
    {"tiff", [] { return Tiffdeclaring(2000, 2000, 2000 * 2000); }, "huge.tif", "No image"},
    {"pdf", [] { return Pdfpicture(2000, 2000); }, "huge.pdf", "PDF document is truncated: huge.pdf"},
};

TEST_P(Sparsescan, hugeFile_isReadWhereItsPageLies) {
  const t_sparse& c = GetParam();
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

TEST(Scanformat, namesOfScanFiles_byExtensionInAnyCase) {
  for (const char* yes : {"a.bmp", "a.PNG", "dir.x/a.tif", "a.TIFF", "a.jpg", "a.Jpeg", "a.pnm", "a.pbm", "a.pgm",
                          "a.ppm", "a.pdf"})
    EXPECT_TRUE(Isscanfilename(yes)) << yes;
  for (const char* no : {"a.txt", "a", "png", "a.png.gz", "a.gif", ".bmp/a"}) EXPECT_FALSE(Isscanfilename(no)) << no;
}

}  // namespace
}  // namespace gs::test
