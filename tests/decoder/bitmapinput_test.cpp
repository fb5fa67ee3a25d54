/*
 * Feeds bitmaps made in memory, or by ImageMagick, to the bitmap reader and checks the grey image
 * and job state it leaves in the global procdata. Whole files go through Decodebitmap, and bitmaps
 * without the file header go to ProcessDIB. Refusals are judged by the return value, the last
 * status and whether the loaded page is untouched. Since the job, the settings and the status are
 * globals, the fixture resets them around each test. The remaining cases cover grey conversion,
 * reading on several threads, the raw dump, and what starting, stopping and freeing a job do to
 * its buffers.
 */
#include "decoder/bitmapinput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/status.h"
#include "base/workerpool.h"
#include "tests/decoder/bmpfixture.h"

namespace gs {
namespace {

using test::Makebmpfile;
using test::Makedib;
using test::t_bmplayout;

// Gives each test an empty job, no pending raw dump, normal quality and a cleared status, plus a
// folder of its own for files. Tests that change other globals, such as the number of worker
// threads, must put them back themselves.
class BitmapinputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Freeprocdata(procdata);
    procdata = t_procdata{};
    // A name left here would make the next ProcessDIB call write a dump file.
    gs_scan_rawfile[0] = '\0';
    gs_scan_raw_bytes = 0;
    bestquality = 0;
    Clearlaststatus();
  }
  void TearDown() override {
    Freeprocdata(procdata);
    procdata = t_procdata{};
  }

  // Writes `s` as a file, decodes it; returns Decodebitmap's result.
  int Decodefile(const std::vector<std::uint8_t>& bytes, const std::string& name = "page.bmp") {
    // Messages quote only the last part of the path, so tests can expect "page.bmp" whatever the
    // temporary folder is called.
    std::string path = dir.File(name);
    test::Writefile(path, bytes);
    return Decodebitmap(path.c_str());
  }

  test::Tempdir dir;
};

// Sets only size and depth; the other fields keep the fixture's defaults, and tests change them
// one at a time so that a refusal has a single cause.
t_bmplayout Layout(int w, int h, int bits) {
  t_bmplayout s;
  s.width = w;
  s.height = h;
  s.bitcount = bits;
  return s;
}

struct t_headercase {
  const char* what;
  t_bmplayout layout;
  bool accepted;
};

// Each refused row differs from an accepted bitmap in one property. The size rows come in pairs
// around the limits: 127 is refused and 128 accepted, 32768 is accepted as a width and 32769
// refused.
TEST_F(BitmapinputTest, headerTest_acceptsOnlyUncompressedBottomUp8And24Bit) {
  auto with = [](t_bmplayout s, auto change) {
    change(s);
    return s;
  };
  const t_headercase cases[] = {
      {"24-bit 128 x 128", Layout(128, 128, 24), true},
      {"8-bit 128 x 128", Layout(128, 128, 8), true},
      {"8-bit 32768 wide", Layout(32768, 128, 8), true},
      {"127 wide", Layout(127, 128, 24), false},
      {"127 high", Layout(128, 127, 24), false},
      {"32769 wide", Layout(32769, 128, 8), false},
      {"top-down", Layout(128, -128, 24), false},
      {"24-bit with colours",
       with(Layout(128, 128, 24),
            [](t_bmplayout& s) {
              // The count and the table agree here, so the row is refused for having colours at
              // all in a 24-bit bitmap, not for a mismatch.
              s.clrused = 2;
              s.palette = {0, 0};
            }),
       false},
      {"run-length 8-bit", with(Layout(128, 128, 8), [](t_bmplayout& s) { s.compression = 1; }), false},
      {"1-bit", Layout(128, 128, 1), false},
      {"4-bit", Layout(128, 128, 4), false},
      {"16-bit", Layout(128, 128, 16), false},
      {"32-bit", Layout(128, 128, 32), false},
      {"two planes", with(Layout(128, 128, 8), [](t_bmplayout& s) { s.planes = 2; }), false},
      {"V4 header", with(Layout(128, 128, 24), [](t_bmplayout& s) { s.hdrsize = 108; }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the error text of an earlier row could satisfy the check of a later one, as
    // all refusals share the same message.
    Clearlaststatus();
    int r = Decodefile(Makebmpfile(c.layout));
    if (c.accepted) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(procdata.step, 1);
      EXPECT_EQ(procdata.sizex, c.layout.width);
      EXPECT_EQ(procdata.sizey, c.layout.height);
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
      EXPECT_EQ(Getlaststatus().text, "Unsupported bitmap type: page.bmp");
    }
  }
}

TEST_F(BitmapinputTest, badFiles_getTheirMessageAndLeaveTheJobAlone) {
  // A page already loaded must survive every refused file.
  std::vector<std::uint8_t> good = Makebmpfile(Layout(130, 140, 8));
  ASSERT_EQ(Decodefile(good), 0);
  // An accepted file sets the step to 1, so with 0 here a refused file that still started a job
  // would be noticed.
  procdata.step = 0;
  // A copy, not a reference: it has to keep the old pixels even if a refused file overwrites the
  // job's image.
  const t_greypixels before = procdata.data;

  std::vector<std::uint8_t> notbm = good;
  notbm[0] = 'X';
  std::vector<std::uint8_t> shortbody(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> hugewidth = Makebmpfile(Layout(128, 128, 8));
  // Keeps 14 + 40 + 1024 = 1078 bytes, headers and colour table without pixels. The width bytes 00
  // 80 00 00, lowest first, then claim 32768, so the size must be checked against the file's real
  // length.
  hugewidth.resize(14 + 40 + 1024);
  hugewidth[18] = 0x00;
  hugewidth[19] = 0x80;
  hugewidth[20] = 0;
  hugewidth[21] = 0;  // width 32768
  std::vector<std::uint8_t> hugeoffset = good;
  // The pixel offset becomes 0x7FFFFFFF, the largest signed 32-bit value; adding the image size to
  // it in 32 bits would overflow and could slip past the length check.
  hugeoffset[10] = 0xFF;
  hugeoffset[11] = 0xFF;
  hugeoffset[12] = 0xFF;
  hugeoffset[13] = 0x7F;
  std::vector<std::uint8_t> lowoffset = good;
  // Offset 20 points into the 54 bytes of headers, where no pixels can start.
  lowoffset[10] = 20;
  lowoffset[11] = 0;
  lowoffset[12] = 0;
  lowoffset[13] = 0;
  // The message depends on how far the check gets: fewer than 54 bytes cannot be read as headers,
  // wrong header values are unsupported, and pixels reaching past the end of the file count as
  // truncated.
  struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } const cases[] = {
      {"empty file", {}, "Unable to read page.bmp"},
      {"53 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 53), "Unable to read page.bmp"},
      {"not BM", notbm, "Unsupported bitmap type: page.bmp"},
      {"pixel offset inside the header", lowoffset, "Unsupported bitmap type: page.bmp"},
      {"one byte short", shortbody, "Bitmap is truncated: page.bmp"},
      {"32768 wide, header only", hugewidth, "Bitmap is truncated: page.bmp"},
      {"pixel offset beyond the end", hugeoffset, "Bitmap is truncated: page.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decodefile(c.bytes), -1);
    EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
    EXPECT_EQ(Getlaststatus().text, c.message);
    EXPECT_EQ(procdata.step, 0);
    EXPECT_EQ(procdata.sizex, 130);
    EXPECT_EQ(procdata.data, before);
  }
  EXPECT_EQ(Decodebitmap(dir.File("missing.bmp").c_str()), -1);
  EXPECT_EQ(Getlaststatus().text, "Unable to open missing.bmp");
  EXPECT_EQ(Decodebitmap(dir.File("").c_str()), -1);  // a folder is no bitmap
  // A path too long for inbmp is refused whole, never cut to another file's name.
  const std::string folder = dir.File(std::string(200, 'd'));
  std::filesystem::create_directory(folder);
  const std::string longpath = folder + "/" + std::string(100, 'x') + ".bmp";
  // The longest piece of the path that a buffer of PATH_BYTES could hold beside its terminating
  // zero.
  const std::string cut = longpath.substr(0, PATH_BYTES - 1);
  // The cut must fall within the file name; within the folder name it would not stand for another
  // file in that folder.
  ASSERT_NE(cut.find('x'), std::string::npos);
  // A good bitmap lies under both names, so a reader that shortened the path would find one,
  // return 0 and fail the check below.
  test::Writefile(cut, good);
  test::Writefile(longpath, good);
  EXPECT_EQ(Decodebitmap(longpath.c_str()), -1);
  EXPECT_EQ(Getlaststatus().text, "Unable to open " + std::string(100, 'x') + ".bmp");
  EXPECT_EQ(procdata.data, before);
}

TEST_F(BitmapinputTest, emptyPath_usesInbmpOrCountsAsCancelled) {
  ASSERT_EQ(Decodefile(Makebmpfile(Layout(128, 129, 8)), "remembered.bmp"), 0);
  EXPECT_STREQ(inbmp, dir.File("remembered.bmp").c_str());
  // With the job emptied, a height of 129 can only come from reading the remembered file again.
  procdata = t_procdata{};
  EXPECT_EQ(Decodebitmap(""), 0);  // the path of the last one
  EXPECT_EQ(procdata.sizey, 129);
  inbmp[0] = '\0';
  Clearlaststatus();
  // With no path given and none remembered, the call fails but sets no error, just as if a file
  // dialog had been cancelled.
  EXPECT_EQ(Decodebitmap(nullptr), -1);
  EXPECT_EQ(Getlaststatus().kind, STATUS_EMPTY);
}

TEST_F(BitmapinputTest, grey_24BitIsChannelMeanWithoutRowPadding) {
  // 129 pixels of 3 bytes: rows of 387 bytes padded to 388.
  t_bmplayout s = Layout(129, 128, 24);
  // Bytes are in file order: blue, green, red. Each channel follows a different formula, so a
  // skipped channel or a shifted row changes the mean.
  s.pixel = [](int x, int y) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 2),
                                     static_cast<std::uint8_t>(x + y)};
  };
  std::vector<std::uint8_t> file = Makebmpfile(s);
  ASSERT_EQ(file.size(), 14u + 40 + 388u * 128);
  ASSERT_EQ(Decodefile(file), 0);
  ASSERT_EQ(procdata.data.size(), 129u * 128);
  for (int y : {0, 1, 77, 127}) {
    for (int x : {0, 1, 100, 128}) {
      int b = x & 255, g = (y * 2) & 255, r = (x + y) & 255;
      // The index uses 129 per row, so padding left in the image would shift every row after the
      // first. At x 100, y 1 the channels are 100, 2 and 101, and 203 / 3 gives 67.
      EXPECT_EQ(procdata.data[static_cast<std::size_t>(y * 129 + x)], (b + g + r) / 3) << x << "," << y;
    }
  }
}

TEST_F(BitmapinputTest, grey_8BitPaletteIsEntryMean_identityWithoutPalette) {
  t_bmplayout inverted = Layout(128, 128, 8);
  inverted.clrused = 256;
  // Multiplying by 0x010101 puts the same value in all three channels, so the mean equals it:
  // entry 1 is 254 and entry 255 is 0.
  for (std::uint32_t i = 0; i < 256; i++) inverted.palette.push_back((255 - i) * 0x010101);
  inverted.pixel = [](int x, int) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>(x * 2 + 1)}; };
  ASSERT_EQ(Decodefile(Makebmpfile(inverted)), 0);
  EXPECT_EQ(procdata.data[0], 254);  // index 1
  EXPECT_EQ(procdata.data[127], 0);  // index 255
  inverted.pixel = [](int, int) { return std::vector<std::uint8_t>{0}; };
  ASSERT_EQ(Decodefile(Makebmpfile(inverted)), 0);
  EXPECT_EQ(procdata.data[5], 255);  // index 0 is white

  t_bmplayout coloured = Layout(128, 128, 8);
  coloured.clrused = 3;
  // The means round down: 0x10 + 0x20 + 0x30 is 96 and gives 32, while 255 / 3 and 256 / 3 both
  // give 85. Pixels run up to index 127 although only three entries exist.
  coloured.palette = {0x102030, 0xFF0000, 0x00FF01};
  coloured.pixel = [](int x, int) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>(x)}; };
  ASSERT_EQ(Decodefile(Makebmpfile(coloured)), 0);
  EXPECT_EQ(procdata.data[0], (0x10 + 0x20 + 0x30) / 3);
  EXPECT_EQ(procdata.data[1], 255 / 3);
  EXPECT_EQ(procdata.data[2], 256 / 3);
  EXPECT_EQ(procdata.data[3], 255);  // no colour entry: paper
  EXPECT_EQ(procdata.data[127], 255);

  t_bmplayout identity = Layout(128, 128, 8);
  identity.palette.assign(256, 0);  // a table present but not counted is ignored
  identity.pixel = [](int x, int y) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>(x + y)}; };
  ASSERT_EQ(Decodefile(Makebmpfile(identity)), 0);
  // Row 5, column 7 holds index 12 and must stay 12; had the uncounted table of zeros been
  // applied, it would be 0.
  EXPECT_EQ(procdata.data[5 * 128 + 7], 12);
}

TEST_F(BitmapinputTest, imagemagickPaletteAnd24BitCopies_giveTheSameGreyImage) {
  // The same picture as a palette bitmap, a 24-bit bitmap and plain RGB bytes. At 203 pixels both
  // bitmaps have padded rows: 203 bytes become 204, and 609 become 612.
  std::string p8 = dir.File("p8.bmp"), p24 = dir.File("p24.bmp"), rgb = dir.File("p.rgb");
  ASSERT_TRUE(
      test::Run("convert -size 203x151 -seed 7 plasma:fractal -colors 200 -type Palette -compress none BMP3:" + p8));
  ASSERT_TRUE(test::Run("convert " + p8 + " -type TrueColor -compress none BMP3:" + p24));
  ASSERT_TRUE(test::Run("convert " + p24 + " -depth 8 rgb:" + rgb));
  std::vector<std::uint8_t> f8 = test::Readfile(p8), f24 = test::Readfile(p24);
  ASSERT_GT(f8.size(), 54u);
  // Byte 28 of the file holds the bits per pixel; if ImageMagick chose another depth, the
  // comparison would no longer cover the palette path.
  ASSERT_EQ(f8[28], 8) << "ImageMagick did not write a palette bitmap";
  ASSERT_EQ(f24[28], 24);

  ASSERT_EQ(Decodebitmap(p8.c_str()), 0);
  // Copied because the next decode replaces the job's image.
  t_greypixels grey8 = procdata.data;
  ASSERT_EQ(Decodebitmap(p24.c_str()), 0);
  EXPECT_EQ(procdata.data, grey8);

  // ImageMagick's own reading, top row first: our row 0 is its last row.
  std::vector<std::uint8_t> pixels = test::Readfile(rgb);
  ASSERT_EQ(pixels.size(), 203u * 151 * 3);
  for (int y = 0; y < 151; y++) {
    for (int x = 0; x < 203; x++) {
      // Bitmap rows run from the bottom up and the RGB file from the top down, so row y is found
      // at 150 - y: row 0 is compared with row 150.
      const std::uint8_t* p = &pixels[static_cast<std::size_t>(((150 - y) * 203 + x) * 3)];
      ASSERT_EQ(grey8[static_cast<std::size_t>(y * 203 + x)], (p[0] + p[1] + p[2]) / 3) << x << "," << y;
    }
  }
}

// Large pictures are read in bands of rows on the worker threads; every
// layout gives the image one thread gives, into a fresh image and into the
// spare memory of the page before.
TEST_F(BitmapinputTest, bandsReadOnManyThreads_giveTheImageOfOneThread) {
  // Depends on both x and y, so a band of rows written to the wrong place, or a shifted row, does
  // not match.
  const auto value = [](int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 13 + (x * y >> 3)) & 255); };
  t_bmplayout ramp = Layout(1200, 900, 8);  // no row padding, no conversion
  t_bmplayout inverted = Layout(1200, 900, 8);
  inverted.clrused = 256;
  for (std::uint32_t i = 0; i < 256; i++) inverted.palette.push_back((255 - i) * 0x010101);
  // 1201 bytes are padded to 1204 per row, and the 24-bit rows below from 3603 to 3604, so the
  // bands must step by the padded length in the file and by the width in the image.
  t_bmplayout padded = Layout(1201, 900, 8);
  t_bmplayout colour = Layout(1201, 900, 24);
  for (t_bmplayout* l : {&ramp, &inverted, &padded}) l->pixel = [&](int x, int y) { return std::vector<std::uint8_t>{value(x, y)}; };
  colour.pixel = [&](int x, int y) {
    return std::vector<std::uint8_t>{value(x, y), value(y, x), static_cast<std::uint8_t>(x)};
  };
  for (const t_bmplayout* l : {&ramp, &inverted, &padded, &colour}) {
    SCOPED_TRACE(std::to_string(l->width) + " px, " + std::to_string(l->bitcount) + " bit, palette " +
                 std::to_string(l->palette.size()));
    const std::string path = dir.File("band.bmp");
    test::Writefile(path, Makebmpfile(*l));
    Setworkerthreads(1);
    ASSERT_EQ(Decodebitmap(path.c_str()), 0);
    const t_greypixels one = procdata.data;
    // Worked out from the pixel formulas alone. It proves the image of one thread right, so the
    // later runs need only be compared with that image.
    t_greypixels expected;
    for (int y = 0; y < l->height; y++)
      for (int x = 0; x < l->width; x++)
        expected.push_back(static_cast<std::uint8_t>(l == &inverted ? 255 - value(x, y)
                                                     : l == &colour  ? (value(x, y) + value(y, x) + (x & 255)) / 3
                                                                     : value(x, y)));
    EXPECT_TRUE(one == expected) << "one thread";
    Setworkerthreads(8);
    // Drops the image of the previous run, so equal pixels cannot be left over from it.
    Freeprocdata(procdata);
    ASSERT_EQ(Decodebitmap(path.c_str()), 0);
    EXPECT_TRUE(procdata.data == one) << "fresh image";
    // Filled with 0x55 so that rows no thread has written stand out in the comparison.
    t_greypixels spare(one.size(), 0x55);
    {
      // The load goes to the spare only while this object lives; the braces end that before the
      // result is compared.
      const t_loadinto into(procdata, &spare);
      ASSERT_EQ(Decodebitmap(path.c_str()), 0);
    }
    EXPECT_TRUE(procdata.data == one) << "into the spare";
  }
  Setworkerthreads(0);
}

TEST_F(BitmapinputTest, processedPicture_leavesAcquiredTextAndStartsThePage) {
  // The quality setting must reach the job: it is read back below as mode 1.
  bestquality = 1;
  ASSERT_EQ(Decodefile(Makebmpfile(Layout(2480, 3508, 8))), 0);
  EXPECT_EQ(Getlaststatus().kind, STATUS_MESSAGE);
  EXPECT_EQ(Getlaststatus().text, "TWAIN image 2480*3508 px acquired");
  EXPECT_EQ(procdata.step, 1);
  EXPECT_EQ(procdata.mode, 1);
  EXPECT_EQ(procdata.data.size(), 2480u * 3508);
}

TEST_F(BitmapinputTest, processDIB_refusesQuietlyButTruncationIsReported) {
  // An empty or unsupported picture is refused without an error text, unlike in Decodebitmap; only
  // the missing last byte further down is reported, and without a file name.
  EXPECT_EQ(ProcessDIB({}, 0), -1);
  std::vector<std::uint8_t> dib = Makedib(Layout(127, 128, 8));
  EXPECT_EQ(ProcessDIB(dib, 0), -1);
  EXPECT_EQ(Getlaststatus().kind, STATUS_EMPTY);
  dib = Makedib(Layout(128, 128, 24));
  dib.pop_back();
  EXPECT_EQ(ProcessDIB(dib, 0), -1);
  EXPECT_EQ(Getlaststatus().text, "Bitmap is truncated");
  EXPECT_EQ(procdata.step, 0);
  EXPECT_TRUE(procdata.data.empty());
}

TEST_F(BitmapinputTest, rawDump_writesAReadableBitmapOnceAndIsConsumedEvenOnFailure) {
  t_bmplayout s = Layout(130, 128, 8);
  // x ^ y varies along both axes, so a dump with rows swapped or shifted would not read back as
  // the same grey image.
  s.pixel = [](int x, int y) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>(x ^ y)}; };
  std::vector<std::uint8_t> dib = Makedib(s);
  std::string dump = dir.File("raw.bmp");
  // Naming a file requests one dump: ProcessDIB writes the next picture there and empties the
  // name, so later pictures are not dumped.
  Copytext(gs_scan_rawfile, sizeof gs_scan_rawfile, dump.c_str());
  ASSERT_EQ(ProcessDIB(dib, 0), 0);
  EXPECT_EQ(gs_scan_rawfile[0], '\0');
  std::vector<std::uint8_t> written = test::Readfile(dump);
  ASSERT_EQ(written.size(), 14 + dib.size());
  EXPECT_EQ(gs_scan_raw_bytes, written.size());
  // The 14-byte file header, lowest byte first: the signature, the file size, four reserved zero
  // bytes and the pixel offset. The offset 14 + 40 + 1024 = 1078 is stored as 0x36, 0x04.
  std::vector<std::uint8_t> head(written.begin(), written.begin() + 14);
  EXPECT_EQ(head, (std::vector<std::uint8_t>{'B', 'M', static_cast<std::uint8_t>(written.size()),
                                             static_cast<std::uint8_t>(written.size() >> 8),
                                             static_cast<std::uint8_t>(written.size() >> 16), 0, 0, 0, 0, 0,
                                             static_cast<std::uint8_t>(14 + 40 + 1024), (14 + 40 + 1024) >> 8, 0, 0}));
  EXPECT_TRUE(std::equal(dib.begin(), dib.end(), written.begin() + 14));
  // The dump is a bitmap like any other: ImageMagick and our reader agree on it.
  EXPECT_TRUE(test::Run("test \"$(identify -format %w,%h " + dump + ")\" = 130,128"));
  t_greypixels grey = procdata.data;
  ASSERT_EQ(Decodebitmap(dump.c_str()), 0);
  EXPECT_EQ(procdata.data, grey);

  // The folder does not exist, so the dump cannot be written. The picture must still be decoded,
  // and the name is used up all the same.
  Copytext(gs_scan_rawfile, sizeof gs_scan_rawfile, dir.File("no/such/folder/raw.bmp").c_str());
  // A leftover count that has to be set to 0, or a caller would take the failed dump for a written
  // one.
  gs_scan_raw_bytes = 77;
  ASSERT_EQ(ProcessDIB(dib, 0), 0);
  EXPECT_EQ(gs_scan_raw_bytes, 0u);
  EXPECT_EQ(gs_scan_rawfile[0], '\0');
}

TEST_F(BitmapinputTest, startStopAndFree_keepOwnershipWhereItBelongs) {
  Startbitmapdecoding(procdata, t_greypixels(128 * 130, 9), 128, 130);
  procdata.buf1.assign(100, 1);
  procdata.blocklist.resize(4);
  // Points into buf1, so whoever empties buf1 must also clear this pointer; the second start below
  // is checked for both.
  procdata.sharp = procdata.buf1.data();
  procdata.ngood = 3;
  // Stopping only ends the work: the step goes to 0 while the buffers stay.
  Stopbitmapdecoding(procdata);
  EXPECT_EQ(procdata.step, 0);
  EXPECT_EQ(procdata.buf1.size(), 100u);  // the block view may still use it
  // A new start takes over the new pixels and drops the results of the page before, here the count
  // of 3 good blocks and the work buffer.
  Startbitmapdecoding(procdata, t_greypixels(128 * 128, 1), 128, 128);
  EXPECT_EQ(procdata.step, 1);
  EXPECT_EQ(procdata.ngood, 0);
  EXPECT_TRUE(procdata.buf1.empty());
  EXPECT_EQ(procdata.sharp, nullptr);
  EXPECT_EQ(procdata.data.size(), 128u * 128);
  Freeprocdata(procdata);
  EXPECT_TRUE(procdata.data.empty());
  // A capacity of 0 shows that the memory was given back; clearing the vector alone would leave
  // the size at 0 but keep the allocation.
  EXPECT_EQ(procdata.data.capacity(), 0u);
}

}  // namespace
}  // namespace gs
