// Scans in the common image formats: pages made with ImageMagick (and
// Ghostscript for PDF) from encoded bitmap pages decode into the original
// file through the command line; damaged and hostile files are refused with
// their message, without an allocation of the size they declare.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "decoder/scanfiles/scanformat.h"
#include "decoder/scanpages.h"
#include "tests/decoder/bmpfixture.h"
#include "tests/decoder/scanfixture.h"

namespace gs::test {
namespace {

// Puts real, rewritten and damaged scan files through the decoder by two routes. The round trips
// run the built command line in a temporary directory and compare the restored file with the
// original. The other decoding tests work inside the test process on the pages the Scanfiles
// fixture makes, and look at the shared procdata and the last status, which the fixture resets
// before each test. The PNG helpers take the fixture's page apart, change its chunks or rows and
// build it again, so they can run only once the fixture has made its files.
struct t_roundtrip {
  const char* name;
  // Make wraps this text in single quotes for bash, so it must not contain a single quote itself.
  const char* make;   // shell commands that write the pages
  const char* pages;  // the pages, in the order given to the command line
  const char* original;
  int lines;  // pages the command line reports
};
void PrintTo(const t_roundtrip& c, std::ostream* os) { *os << c.name; }

// Cases cover more than the format. png_named_bmp has a name that disagrees with its content, the
// refused 100 x 100 page must not stop the good one after it, and pdf_two_pages_150ppi hands over
// the pages in the order 3, 1, 2 and still expects the original file.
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

// Not built on Scanfiles: each case makes its own pages, so the shared set is not needed here.
class Scanroundtrip : public ::testing::TestWithParam<t_roundtrip> {};

TEST_P(Scanroundtrip, commandLineRestoresTheOriginalFile) {
  const t_roundtrip& c = GetParam();
  Tempdir dir;
  ASSERT_TRUE(Make(dir.File(""), c.make)) << c.make;
  const std::string out = dir.File("restored.bin");
  // The shell changes into the directory first because the page names in the case are relative to
  // it.
  FILE* p = ::popen(("cd '" + dir.File("") + "' && " + GS_CLI + " decode " + c.pages + " -o '" + out + "'").c_str(),
                    "r");
  ASSERT_NE(p, nullptr);
  std::string report;
  char line[1024];
  while (std::fgets(line, sizeof line, p) != nullptr) report += line;
  // pclose waits for the tool and gives its exit status; the collected report is shown when it is
  // not zero.
  EXPECT_EQ(::pclose(p), 0) << report;
  // The tool prints one line per page, a refused page included, so the two-page TIFF with a tiny
  // first page counts 2.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), c.lines) << report;
  EXPECT_EQ(Readfile(out), Readfile(reference + "/" + c.original)) << report;
}

INSTANTIATE_TEST_SUITE_P(Formats, Scanroundtrip, ::testing::ValuesIn(roundtrips),
                         [](const auto& param) { return std::string(param.param.name); });

// A PNG file as its chunks, and back (CRCs computed).
struct t_pngchunk {
  // The four letters of the chunk type; the length and the CRC are not kept, since Pngof works
  // both out again.
  std::string type;
  std::vector<std::uint8_t> data;
};

// Trusts the lengths it reads and does not check them against the file's end, so it is meant for
// well-formed files such as the fixture's page.
std::vector<t_pngchunk> Pngchunks(const std::vector<std::uint8_t>& png) {
  std::vector<t_pngchunk> chunks;
  // Starts behind the 8-byte signature. A chunk takes 12 bytes besides its data: 4 of length, 4 of
  // type and 4 of CRC.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    // The length is stored most significant byte first; widening before the shift keeps a high
    // byte of 0x80 or more out of the sign bit of an int.
    const std::size_t n = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 | std::size_t{png[at + 2]} << 8 |
                          png[at + 3];
    chunks.push_back({std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8),
                      {png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + n)}});
    at += 12 + n;
  }
  return chunks;
}

// The reverse of Pngchunks. Chunks are written in the order given and unchecked, which lets a test
// build a file with correct CRCs but a forbidden layout.
std::vector<std::uint8_t> Pngof(const std::vector<t_pngchunk>& chunks) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const t_pngchunk& c : chunks) {
    std::vector<std::uint8_t> body(c.type.begin(), c.type.end());
    body.insert(body.end(), c.data.begin(), c.data.end());
    // The CRC covers the type and the data but not the length, which is why those two are gathered
    // in one buffer first.
    const auto crc = static_cast<std::uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size())));
    std::vector<std::uint8_t> field(4);
    Putbig32(field, 0, static_cast<std::uint32_t>(c.data.size()));
    png.insert(png.end(), field.begin(), field.end());
    png.insert(png.end(), body.begin(), body.end());
    Putbig32(field, 0, crc);
    png.insert(png.end(), field.begin(), field.end());
  }
  return png;
}

// The test page's PNG with its image data as `data` (the whole zlib stream)
// in chunks of `size` bytes, `between` put between the first two and
// `before` before the first.
std::vector<std::uint8_t> Pngrewritten(std::vector<std::uint8_t> data, std::size_t size,
                                       const std::vector<t_pngchunk>& between = {},
                                       const std::vector<t_pngchunk>& before = {}) {
  // The old IDAT chunks are dropped where they stood and the new data goes in just before IEND.
  // The `before` chunks therefore follow the page's other chunks and precede the image data, where
  // a tRNS chunk has to be.
  std::vector<t_pngchunk> out;
  for (const t_pngchunk& c : Pngchunks(Scanfiles::Page("page.png"))) {
    if (c.type == "IEND") {
      out.insert(out.end(), before.begin(), before.end());
      // `size` must be above zero or the loop would not advance. The last chunk takes what is
      // left, so 10000 bytes in steps of 4000 give chunks of 4000, 4000 and 2000.
      for (std::size_t at = 0; at < data.size(); at += size) {
        out.push_back({"IDAT", {data.begin() + static_cast<long>(at),
                                data.begin() + static_cast<long>(std::min(at + size, data.size()))}});
        // Placed after the first chunk only. It splits the image data when there is more than one
        // chunk; with a single chunk it ends up behind all of it.
        if (at == 0) out.insert(out.end(), between.begin(), between.end());
      }
      out.push_back(c);
    } else if (c.type != "IDAT") {
      out.push_back(c);
    }
  }
  return Pngof(out);
}

// The test page's zlib stream, and its rows unpacked (a filter byte each).
std::vector<std::uint8_t> Pngdata() {
  // One zlib stream may be spread over several IDAT chunks, so their data is joined in file order
  // before it can be unpacked.
  std::vector<std::uint8_t> data;
  for (const t_pngchunk& c : Pngchunks(Scanfiles::Page("page.png")))
    if (c.type == "IDAT") data.insert(data.end(), c.data.begin(), c.data.end());
  return data;
}
std::vector<std::uint8_t> Pngrows() {
  const std::vector<std::uint8_t> data = Pngdata();
  // Each row is one filter byte and 2012 grey pixels, and there are 261 rows: 2013 * 261 = 525393
  // bytes. Row r therefore begins, with its filter byte, at 2013 * r.
  std::vector<std::uint8_t> rows(std::size_t{2013} * 261);
  // Goes in as the room available and comes back as the number of bytes written.
  uLongf n = static_cast<uLongf>(rows.size());
  ::uncompress(rows.data(), &n, data.data(), static_cast<uLong>(data.size()));
  return rows;
}
std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& raw) {
  // compressBound gives the largest size the result can have; the buffer is cut to the real size
  // afterwards.
  std::vector<std::uint8_t> out(::compressBound(static_cast<uLong>(raw.size())));
  uLongf n = static_cast<uLongf>(out.size());
  ::compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(n);
  return out;
}

// Takes the pages and Decode from the fixture and adds the parameter through WithParamInterface,
// as Scanfiles itself is a plain Test.
class Hostilescan : public Scanfiles, public ::testing::WithParamInterface<t_hostile> {};

// The bytes come from functions rather than ready vectors because this table is set up before the
// fixture has made its pages; each function runs inside its test. The sizes probe separate limits:
// 14000 x 19000 passes the size check and fails for missing data, larger areas are refused
// outright, and so is a width of 40000 even at a small height.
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
    {"png_idat_crc_wrong",
     [] {
       // Chunks of 1 << 20 bytes are large enough to keep the whole stream in one IDAT.
       std::vector<std::uint8_t> png = Pngrewritten(Pngdata(), 1 << 20);
       // Counted from the end: 12 bytes of IEND, 4 of the IDAT's CRC, then 100 back into its data.
       // The XOR is sure to change the byte.
       png[png.size() - 12 - 4 - 100] ^= 0x55;  // inside the one IDAT, its CRC left as it was
       return png;
     },
     "bad.png", "Unsupported PNG image: bad.png"},
    {"png_rows_missing",
     [] {
       std::vector<std::uint8_t> rows = Pngrows();
       // Leaves about 130 of the 261 rows. The zlib stream and the CRCs are still correct, so the
       // file is whole and only the picture is short, which gives the message for unsupported
       // rather than truncated.
       rows.resize(rows.size() / 2);
       return Pngrewritten(Deflated(rows), 1 << 20);
     },
     "bad.png", "Unsupported PNG image: bad.png"},
    {"png_unknown_filter",
     [] {
       std::vector<std::uint8_t> rows = Pngrows();
       // The filter byte of row 100; PNG defines types 0 to 4.
       rows[std::size_t{2013} * 100] = 9;
       return Pngrewritten(Deflated(rows), 1 << 20);
     },
     "bad.png", "Unsupported PNG image: bad.png"},
    {"png_data_chunks_apart", [] { return Pngrewritten(Pngdata(), 4000, {{"tEXt", {'a', 0, 'b'}}}); }, "bad.png",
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
    {"tiff_lzw_ends_before_its_rows",
     [] {
       // A Clear, 1000 single-byte codes and the end code 257 give 1000 bytes where 128 * 128 =
       // 16384 are needed. The remainder by 256 keeps the loop from producing a Clear or an end
       // code.
       std::vector<unsigned> codes = {256};
       for (unsigned i = 0; i < 1000; i++) codes.push_back(i % 256);
       codes.push_back(257);
       return Tifflzw(128, 128, Lzwpacked(codes));
     },
     "bad.tif", "TIFF image is truncated: bad.tif"},
    {"tiff_lzw_code_beyond_the_table", [] { return Tifflzw(128, 128, Lzwpacked({256, 65, 400, 66, 257})); }, "bad.tif",
     "TIFF image is truncated: bad.tif"},
    {"tiff_lzw_garbage_after_clear",
     [] {
       // The first nine bits are 1 0000 0000, the Clear code 256; the seven bits left over begin
       // the next code.
       std::vector<std::uint8_t> strip = {0x80, 0x00};
       for (std::uint32_t i = 0, v = 1; i < 20000; i++) {
         // A fixed generator that wraps at 32 bits, so the garbage is the same in every run; the
         // top byte of each value is used.
         v = v * 1103515245u + 12345u;
         strip.push_back(static_cast<std::uint8_t>(v >> 24));
       }
       return Tifflzw(128, 128, strip);
     },
     "bad.tif", "TIFF image is truncated: bad.tif"},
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
       // The catalog is sound but its page tree is empty, which has a message of its own, apart
       // from that for a document that cannot be read.
       return Text(
           "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
     },
     "bad.pdf", "PDF document has no pages: bad.pdf"},
    {"text_named_png", [] { return Text(std::string(100, 'x')); }, "bad.png", "Unsupported bitmap type: bad.png"},
};

TEST_P(Hostilescan, isRefusedWithItsMessageAndNoBigAllocation) {
  const t_hostile& c = GetParam();
  // Also writes the file into the test's directory, where the two later decodes of this test find
  // it.
  EXPECT_EQ(Decode(c.bytes(), c.name), -1);
  // Measured in a child so that the peak belongs to this one decode and not to earlier work of the
  // test process.
  const long peak = Decodepeakkb(dir.File(c.name));
  // A failed measurement gives -1, which would slip through the upper limit below.
  EXPECT_GE(peak, 0);
  // The child starts with the memory of this process, so the limit is relative: 64 MiB more than
  // is resident here. A buffer for 14000 x 19000 grey pixels would take about 254 MiB and break it
  // once filled.
  EXPECT_LT(peak, Residentkb() + 64 * 1024) << "kilobytes";
  EXPECT_EQ(Getlaststatus().text, c.message);
  // A refused file must leave no job started and no later pages waiting.
  EXPECT_EQ(procdata.step, 0);
  EXPECT_FALSE(Scanpagespending());
  // Read apart, the same words when the job takes the page.
  Readscanpagesapart(true);
  Decodebitmap(dir.File(c.name).c_str());
  while (procdata.step == STEP_READPAGE) Nextdataprocessingstep(procdata);
  // The setting outlasts the decode, so it is switched back for whatever runs next in this
  // process.
  Readscanpagesapart(false);
  EXPECT_EQ(Getlaststatus().text, c.message);
  EXPECT_EQ(procdata.step, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, Hostilescan, ::testing::ValuesIn(hostiles),
                         [](const auto& param) { return std::string(param.param.what); });

// The grey image is the picture's own: every format gives the pixels of the
// bitmap it was made from, bottom row first.
TEST_F(Scanfiles, losslessFormats_giveTheBitmapsGreyPixels) {
  ASSERT_EQ(Decodebitmap((reference + "/small.bmp").c_str()), 0);
  // A copy, because the decodes below replace the contents of procdata.
  const t_greypixels bitmap = procdata.data;
  // JPEG is left out, as its pixels are not exact. strips.tif has 7 rows to a strip, so its 261
  // rows end in a strip of only 2.
  for (const char* name : {"page.png", "page.tif", "strips.tif", "page.pgm", "page.pdf"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Decodebitmap(File(name).c_str()), 0) << Getlaststatus().text;
    EXPECT_EQ(procdata.sizex, 2012);
    EXPECT_EQ(procdata.sizey, 261);
    EXPECT_EQ(procdata.step, 1);
    EXPECT_TRUE(procdata.data == bitmap);
  }
}

// 8-bit grey pages in any chunking give the picture's pixels; with a
// transparent grey, those pixels lie on white paper.
TEST_F(Scanfiles, greyPngs_inAnyChunking_giveTheirPixels) {
  ASSERT_EQ(Decodebitmap((reference + "/small.bmp").c_str()), 0);
  const t_greypixels bitmap = procdata.data;
  t_greypixels onpaper = bitmap;
  // With grey 0 declared transparent, the black pixels show the white paper and the other values
  // stay as they are.
  std::replace(onpaper.begin(), onpaper.end(), std::uint8_t{0}, std::uint8_t{255});
  const struct {
    const char* what;
    std::vector<std::uint8_t> png;
    // A reference, so bitmap and onpaper must be declared before the table and outlive it.
    const t_greypixels& pixels;
  } cases[] = {
      {"as written", Page("page.png"), bitmap},
      {"in chunks of 1000 bytes", Pngrewritten(Pngdata(), 1000), bitmap},
      {"in chunks of one byte", Pngrewritten(Pngdata(), 1), bitmap},
      {"recompressed", Pngrewritten(Deflated(Pngrows()), 1 << 20), bitmap},
      {"black transparent", Pngrewritten(Pngdata(), 1 << 20, {}, {{"tRNS", {0, 0}}}), onpaper},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Decode(c.png, "page.png"), 0) << Getlaststatus().text;
    EXPECT_EQ(procdata.sizex, 2012);
    EXPECT_EQ(procdata.sizey, 261);
    EXPECT_TRUE(procdata.data == c.pixels);
  }
}

// Read apart, a page arrives in the job's reading step with the same pixels,
// and its search begins in the same turn; bitmaps are read at once.
TEST_F(Scanfiles, pagesReadApart_arriveInTheReadingStepWithTheSamePixels) {
  Readscanpagesapart(true);
  ASSERT_EQ(Decodebitmap((reference + "/small.bmp").c_str()), 0);
  // A bitmap goes straight to step 1 even with reading apart switched on; the other formats below
  // stop at STEP_READPAGE first.
  EXPECT_EQ(procdata.step, 1);
  const t_greypixels bitmap = procdata.data;
  for (const char* name : {"page.png", "page.tif", "page.jpg", "page.pdf"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Decodebitmap(File(name).c_str()), 0);
    EXPECT_EQ(procdata.step, STEP_READPAGE);
    while (procdata.step == STEP_READPAGE) Nextdataprocessingstep(procdata);
    EXPECT_EQ(procdata.step, 2) << Getlaststatus().text;
    EXPECT_EQ(procdata.sizex, 2012);
    // JPEG changes pixel values, so for that page only the size and the step are compared.
    if (std::string(name) != "page.jpg") {
      EXPECT_TRUE(procdata.data == bitmap);
    }
  }
  // A page dropped while it is read is never taken.
  ASSERT_EQ(Decodebitmap(File("page.png").c_str()), 0);
  // The job is stopped before the outstanding read is finished, so the step checked below shows
  // whether the late page was taken after all.
  Stopbitmapdecoding(procdata);
  Finishscanreads();
  EXPECT_EQ(procdata.step, 0);
  Readscanpagesapart(false);
}

// A page of drawn dots only has no resolution of its own: it is drawn at 600
// pixels per inch, a black square on white paper.
TEST_F(Scanfiles, pdfPageWithoutPicture_isDrawnAt600PixelsPerInch) {
  // 36 points are half an inch, so 300 pixels at 600 per inch; the 18-point square covers the
  // lower left 150 x 150.
  ASSERT_EQ(Decode(Pdfpage(36, "0 0 18 18 re f", ""), "drawn.pdf"), 0) << Getlaststatus().text;
  ASSERT_EQ(procdata.sizex, 300);
  ASSERT_EQ(procdata.sizey, 300);
  // Rows are stored bottom first, so pixel (x, y) counted from the lower left is at y * 300 + x.
  EXPECT_EQ(procdata.data[10 * 300 + 10], 0);     // bottom left: the square
  EXPECT_EQ(procdata.data[290 * 300 + 290], 255);  // top right: paper
}

TEST_F(Scanfiles, multiPageTiff_laterPagesWaitInOrderUntilStoppedOrReplaced) {
  const std::string tiff = File("pages.tif");
  ASSERT_EQ(Decodebitmap(tiff.c_str()), 0);
  EXPECT_TRUE(Scanpagespending());
  EXPECT_EQ(Lastscanposition().page, 1);
  EXPECT_EQ(Lastscanposition().pages, 2);
  // Set by hand as if the first page were finished, so that the next one can be taken without
  // running the whole job.
  procdata.step = 0;
  EXPECT_EQ(Decodenextscanpage(), 0);
  EXPECT_EQ(Getlaststatus().text, "TWAIN image 2012*261 px acquired");
  EXPECT_EQ(procdata.step, 1);
  EXPECT_EQ(Lastscanposition().page, 2);
  EXPECT_FALSE(Scanpagespending());
  // With both pages taken there is nothing left, which is reported as -1.
  EXPECT_EQ(Decodenextscanpage(), -1);

  ASSERT_EQ(Decodebitmap(tiff.c_str()), 0);
  // Stopping drops the waiting page as well as the running job.
  Stopbitmapdecoding(procdata);
  EXPECT_FALSE(Scanpagespending());

  ASSERT_EQ(Decodebitmap(tiff.c_str()), 0);
  // A new file replaces the rest of the old one: its waiting page is gone and the page count is
  // that of the PNG.
  ASSERT_EQ(Decodebitmap(File("page.png").c_str()), 0);
  EXPECT_FALSE(Scanpagespending());
  EXPECT_EQ(Lastscanposition().pages, 1);
}

// The first pages a process reads from a PDF may be read on many threads at
// once, each with a handle of its own: what the library makes once for every
// page is made before, on one thread (made twice at once, it was freed twice).
// A process of its own, so that this is its first PDF work.
TEST_F(Scanfiles, firstPdfPagesOfAProcess_readOnManyThreadsAtOnce) {
  // In this style the child starts the test program afresh and runs this test up to the statement
  // below, instead of carrying on from a fork of the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::uint8_t> pdf = Page("page.pdf");
  // The exit code tells the outcomes apart: 2 when the document does not open, 3 when a page fails
  // or differs from the first, 0 when all eight agree.
  EXPECT_EXIT(
      {
        std::unique_ptr<t_scandocument> doc;
        if (Openscandocument(t_scanformat::pdf, t_scansource::Frommemory(pdf), doc) != t_scanerror::none)
          std::exit(2);
        constexpr int THREADS = 8;
        std::barrier start(THREADS);
        std::vector<t_scanpage> pages(THREADS);
        std::vector<t_scanerror> errors(THREADS, t_scanerror::unsupported);
        std::vector<std::thread> readers;
        for (int i = 0; i < THREADS; i++)
          readers.emplace_back([&, i] {
            // Holds every thread until all eight have arrived, so that the first reads overlap.
            start.arrive_and_wait();
            // Each thread writes only to its own element; the vectors have their full size
            // beforehand and do not move while the threads run.
            errors[i] = doc->Readpage(0, pages[i]);
          });
        for (std::thread& t : readers) t.join();
        for (int i = 0; i < THREADS; i++)
          if (errors[i] != t_scanerror::none || pages[i].grey != pages[0].grey) std::exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Scanformat, namesOfScanFiles_byExtensionInAnyCase) {
  for (const char* yes : {"a.bmp", "a.PNG", "dir.x/a.tif", "a.TIFF", "a.jpg", "a.Jpeg", "a.pnm", "a.pbm", "a.pgm",
                          "a.ppm", "a.pdf"})
    EXPECT_TRUE(Isscanfilename(yes)) << yes;
  // Only an extension at the very end of the name counts: "png" has no dot, "a.png.gz" ends in
  // another one, and the dot in ".bmp/a" belongs to the directory.
  for (const char* no : {"a.txt", "a", "png", "a.png.gz", "a.gif", ".bmp/a"}) EXPECT_FALSE(Isscanfilename(no)) << no;
}

}  // namespace
}  // namespace gs::test
