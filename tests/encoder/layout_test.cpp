#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/status.h"
#include "encoder/geometry.h"
#include "encoder/printdata.h"
#include "jobfixture.h"

using namespace gs;
using namespace gs::test;

namespace {

class Layout : public testing::Test {
 protected:
  void SetUp() override {
    Resetstate();
    Clearlaststatus();
  }
  void TearDown() override {
    Resetstate();
    maxbitmapbytes = std::uint64_t{1} << 30;
  }
  // By default 1000 bytes stored uncompressed, which the job pads to 1008, the next multiple of
  // 16.
  void Prepare(const t_jobinput& in = t_jobinput{}, std::size_t size = 1000) {
    std::vector<std::uint8_t> file(size, 0x42);
    Preparejob(pd, file, in, (dir.Path() / "page.bmp").string());
  }
  Tempdir dir;
  t_printdata pd;
};

// A4 without page set-up units, 300 pixels per inch, raster 200, dot 70 %,
// no border, redundancy 5.
TEST_F(Layout, defaultA4PageMeasuresOutAsWorkedOut) {
  for (const int pack : {0, 1}) {
    geompack = pack;
    Prepare();
    Initializeprinting(pd);
    ASSERT_EQ(pd.step, 7) << Getlaststatus().text;
    EXPECT_EQ(pd.ppix, 300);
    EXPECT_EQ(pd.ppiy, 300);
    EXPECT_EQ(pd.dx, 2);
    EXPECT_EQ(pd.dy, 2);
    EXPECT_EQ(pd.px, 1);
    EXPECT_EQ(pd.py, 1);
    EXPECT_EQ(pd.leftmargin, 300);
    EXPECT_EQ(pd.rightmargin, 150);
    EXPECT_EQ(pd.topmargin, 150);
    EXPECT_EQ(pd.bottommargin, 150);
    EXPECT_EQ(pd.gridborder, 25);
    EXPECT_EQ(pd.nx, 28);
    EXPECT_EQ(pd.ny, 45);
    EXPECT_EQ(pd.width, 2012);
    EXPECT_EQ(pd.height, 3201);
    EXPECT_EQ(pd.dotcolor, 64);
    EXPECT_EQ(pd.page, 0);
    EXPECT_EQ(pd.lastpage, 9999);
    // Redundancy 5 puts 5 data blocks of 90 bytes in a group. Packed, all 28 * 45 = 1260 cells are
    // used: 1260 / 6 - 1 = 209 groups, and 209 * 450 = 94050 bytes. Unpacked, the layout takes
    // 1254 cells, which gives 208 groups and 93600 bytes.
    EXPECT_EQ(pd.pagesize, pack ? 94050u : 93600u);
    EXPECT_EQ(Unpacksuperblock(pd.superblock).pagesize, pd.pagesize);
    EXPECT_EQ(pd.filebits.size(), 2012u * 3201u);
    EXPECT_EQ(pd.bmi.width, 2012);
    EXPECT_EQ(pd.bmi.height, 3201);
    EXPECT_EQ(pd.bmi.palette[64][0], 64);
    EXPECT_EQ(pd.bmi.palette[64][3], 0);
  }
}

// Dot size, border and page set-up units change the measures as they should.
TEST_F(Layout, settingsAndPageSetupChangeTheMeasures) {
  struct Case {
    const char* what;
    int resolution, dotpercent, border;
    Marginunit units;
    int paperwidth, paperheight, left, right, top, bottom;
    int dx, px, gridborder, leftmargin, topmargin, nx, ny;
  };
  const Case cases[] = {
      {"full dot", 300, 100, 0, Marginunit::none, 0, 0, 0, 0, 0, 0, 2, 2, 25, 300, 150, 28, 45},
      {"border", 300, 70, 1, Marginunit::none, 0, 0, 0, 0, 0, 0, 2, 1, 32, 300, 150, 28, 44},
      {"600 ppi", 600, 70, 0, Marginunit::none, 0, 0, 0, 0, 0, 0, 3, 2, 25, 600, 300, 38, 60},
      {"letter, inches", 300, 70, 0, Marginunit::thousandthsinch, 8500, 11000, 500, 500, 500, 500, 2, 1, 25, 150, 150, 31,
       42},
      {"A4, mm", 300, 70, 0, Marginunit::hundredthsmm, 21000, 29700, 1000, 1000, 1000, 1000, 2, 1, 25, 118, 118, 31, 46},
      // Saved margins but no printer to tell the paper: A4 with those margins.
      {"no paper, inches", 300, 70, 0, Marginunit::thousandthsinch, 0, 0, 1000, 400, 400, 500, 2, 1, 25, 300, 120, 28,
       45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Resetstate();
    resx = resy = c.resolution;
    dotpercent = c.dotpercent;
    pagesetup.units = c.units;
    pagesetup.paperwidth = c.paperwidth;
    pagesetup.paperheight = c.paperheight;
    pagesetup.left = c.left;
    pagesetup.right = c.right;
    pagesetup.top = c.top;
    pagesetup.bottom = c.bottom;
    t_jobinput in;
    in.printborder = c.border;
    Prepare(in);
    Initializeprinting(pd);
    ASSERT_EQ(pd.step, 7) << Getlaststatus().text;
    EXPECT_EQ(pd.dx, c.dx);
    EXPECT_EQ(pd.px, c.px);
    EXPECT_EQ(pd.gridborder, c.gridborder);
    EXPECT_EQ(pd.leftmargin, c.leftmargin);
    EXPECT_EQ(pd.topmargin, c.topmargin);
    EXPECT_EQ(pd.nx, c.nx);
    EXPECT_EQ(pd.ny, c.ny);
    EXPECT_EQ(pd.width % 4, 0);
    EXPECT_EQ(pd.width, (35 * pd.dx * pd.nx + pd.px + 2 * pd.gridborder + 3) / 4 * 4);
    EXPECT_EQ(pd.height, 35 * pd.dy * pd.ny + pd.py + 2 * pd.gridborder);
  }
}

TEST_F(Layout, superblockDescribesTheJob) {
  t_jobinput in;
  in.name = "/deep/folder/a-file-name-that-is-much-longer-than-thirty-one.txt";
  in.compression = 9;
  in.attributes = 0xFF;  // bits outside 0xA7 are not stored
  in.modified = 0x0123456789ABCDEFull;
  Prepare(in, 5000);
  // Has to follow Prepare, which replaces pd as a whole. Initializeprinting must then fill in the
  // rest of the superblock around these bytes.
  std::memset(pd.superblock.data + 26 + 32, 0x3C, 32);  // salt and vector left by encryption
  pd.encryption = 1;
  Initializeprinting(pd);
  ASSERT_EQ(pd.step, 7);
  const t_superblock sb = Unpacksuperblock(pd.superblock);
  EXPECT_EQ(pd.superblock.addr, SUPERBLOCK_ADDR);
  EXPECT_EQ(sb.datasize, pd.alignedsize);
  EXPECT_EQ(sb.datasize % 16, 0u);
  EXPECT_EQ(sb.origsize, 5000u);
  EXPECT_EQ(sb.mode, MODE_COMPRESSED | MODE_ENCRYPTED);
  EXPECT_EQ(sb.attributes, 0xA7);
  EXPECT_EQ(sb.modified, 0x0123456789ABCDEFull);
  EXPECT_EQ(sb.filecrc, pd.bufcrc);
  // The folder is dropped and the name cut to 31 characters, leaving name[31] as the terminator;
  // the 32 bytes after it belong to salt and vector.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sb.name)), "a-file-name-that-is-much-longer");
  EXPECT_EQ(sb.name[31], 0);
  for (int i = 32; i < 64; i++) EXPECT_EQ(sb.name[i], 0x3C) << i;
}

// A grid of 10 columns holds groups of 9 but not of 10; settings the page
// cannot work with are refused the same way, never computed with.
TEST_F(Layout, gridTooSmallIsRefused) {
  struct Case {
    int redundancy, dpi, marginleft;
    bool accepted;
  };
  // Redundancy 9 needs 9 + 1 = 10 columns and just fits; 10 needs 11. The extreme margins would
  // overflow an int if multiplied by 300 on the way to pixels, so they have to be refused before
  // that.
  for (const Case c :
       {Case{9, 200, 0, true}, Case{10, 200, 0, false}, Case{0, 200, 0, false}, Case{16, 200, 0, false},
        Case{5, 0, 0, false}, Case{5, -3, 0, false}, Case{5, 200, INT_MIN, false}, Case{5, 200, INT_MAX, false}}) {
    SCOPED_TRACE(testing::Message() << "redundancy " << c.redundancy << " dpi " << c.dpi << " left " << c.marginleft);
    Resetstate();
    Clearlaststatus();
    dpi = c.dpi;
    // 2504 thousandths of an inch give 751 pixels: (751 - 1 - 50) / 70 = 10 columns.
    pagesetup.units = Marginunit::thousandthsinch;
    // The least pixel width that gives 10 columns: at 750 pixels, 699 / 70 would be 9.
    pagesetup.paperwidth = 2504;
    pagesetup.paperheight = 11690;
    pagesetup.left = c.marginleft;
    t_jobinput in;
    in.redundancy = c.redundancy;
    Prepare(in);
    Initializeprinting(pd);
    if (c.accepted) {
      EXPECT_EQ(pd.step, 7);
      EXPECT_EQ(pd.nx, 10);
    } else {
      EXPECT_EQ(pd.step, 0);
      EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
      EXPECT_EQ(Getlaststatus().text, "Printable area is too small, reduce borders or block size");
      EXPECT_TRUE(pd.filebits.empty());
    }
  }
}

TEST_F(Layout, noBitmapPathMeansThePrinterWhichTheCoreCannotReach) {
  Prepare();
  pd.outbmp[0] = '\0';
  Initializeprinting(pd);
  EXPECT_EQ(pd.step, 0);
  EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
  EXPECT_EQ(Getlaststatus().text, "Unable to access printer");
}

// Without memory for the bitmap the step stays where it is and runs again on
// the next turn, until it gets the memory.
TEST_F(Layout, bitmapWithoutMemoryRetriesTheStep) {
  Prepare();
  // The default page needs 2012 * 3201 = 6440412 bytes, far above this limit.
  maxbitmapbytes = 1000;
  for (int turn = 0; turn < 3; turn++) {
    Initializeprinting(pd);
    EXPECT_EQ(pd.step, 6);
    EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
    EXPECT_EQ(Getlaststatus().text, "Low memory, can't create bitmap");
    EXPECT_TRUE(pd.filebits.empty());
  }
  maxbitmapbytes = std::uint64_t{1} << 30;
  // The same pd goes on without a new Prepare, so the failed turns must have left it intact.
  Runlayoutandpages(pd);
  EXPECT_EQ(pd.step, 8);
  EXPECT_EQ(pd.pagefiles.size(), 1u);
}

// On a grid of 2 x 3 cells a page carries 90 bytes: a file that needs more
// pages than the numbering goes is refused before anything is written.
TEST_F(Layout, fileNeedingTooManyPagesIsRefused) {
  pagesetup.units = Marginunit::thousandthsinch;
  pagesetup.paperwidth = 700;    // 210 pixels: (210 - 1 - 50) / 70 = 2 columns
  pagesetup.paperheight = 1000;  // 300 pixels: (300 - 1 - 50) / 70 = 3 rows
  t_jobinput in;
  in.redundancy = 1;
  // Both sizes are multiples of 16, so padding adds nothing: 900000 bytes fill exactly 10000 pages
  // of 90, and 16 more bytes need one page more.
  for (const std::size_t size : {std::size_t{10000} * 90, std::size_t{10000} * 90 + 16}) {
    Clearlaststatus();
    Prepare(in, size);
    Initializeprinting(pd);
    if (size == 10000 * 90) {
      EXPECT_EQ(pd.step, 7);
      EXPECT_EQ(pd.pagesize, 90u);
    } else {
      EXPECT_EQ(pd.step, 0);
      EXPECT_EQ(Getlaststatus().text, "Too many pages (more than 10000), reduce borders or block size");
    }
  }
  // Page files come only with step 7, so the accepted size leaves the folder empty as well.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
