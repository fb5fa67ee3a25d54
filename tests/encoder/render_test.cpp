#include "encoder/render.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/workerpool.h"
#include "codec/crypto.h"
#include "codec/recoveryheader.h"
#include "encoder/bitmapfile.h"
#include "encoder/geometry.h"
#include "encoder/printdata.h"
#include "jobfixture.h"

using namespace gs;
using namespace gs::test;

namespace {

const std::filesystem::path reference = GS_REFERENCE_DIR;

struct Referencecase {
  const char* input;
  std::vector<const char*> pages;
  int compression;
  int redundancy;
  int printborder;
  int ppi;  // printer resolution, 0 = none known
  std::uint32_t attributes;
};

void PrintTo(const Referencecase& c, std::ostream* os) { *os << c.input; }

class Referencepages : public testing::TestWithParam<Referencecase> {
 protected:
  void SetUp() override { Resetstate(); }
  void TearDown() override { Resetstate(); }
};

// The strongest check there is: pages of an independent encoder of the same
// format, for the same input and settings, must come out byte for byte.
TEST_P(Referencepages, pagesMatchTheIndependentEncoderByteForByte) {
  const Referencecase& c = GetParam();
  resx = resy = c.ppi;
  const auto file = Readfile(reference / c.input);
  ASSERT_FALSE(file.empty());
  Tempdir dir;
  const std::string stem = std::filesystem::path(c.pages[0]).stem().string();
  const std::string base = c.pages.size() > 1 ? stem.substr(0, stem.size() - 5) : stem;
  t_printdata pd;
  t_jobinput in;
  in.name = std::string("/some/folder/") + c.input;
  in.compression = c.compression;
  in.redundancy = c.redundancy;
  in.printborder = c.printborder;
  in.attributes = c.attributes;
  Preparejob(pd, file, in, (dir.Path() / (base + ".bmp")).string());
  Runlayoutandpages(pd);
  ASSERT_EQ(pd.step, 8) << Getlaststatus().text;
  // The reference knows no recovery pages: they follow the same data pages.
  ASSERT_EQ(pd.pagefiles.size(), c.pages.size() + Recoverychunks(static_cast<int>(c.pages.size()), -1));
  for (std::size_t i = 0; i < c.pages.size(); i++) {
    EXPECT_EQ(std::filesystem::path(pd.pagefiles[i]).filename(), c.pages[i]);
    const auto ours = Readfile(pd.pagefiles[i]);
    const auto theirs = Readfile(reference / c.pages[i]);
    ASSERT_EQ(ours.size(), theirs.size()) << c.pages[i];
    std::size_t first = 0;
    while (first < ours.size() && ours[first] == theirs[first]) first++;
    EXPECT_EQ(first, ours.size()) << c.pages[i] << " differs first at byte " << first;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, Referencepages,
    testing::Values(Referencecase{"small.bin", {"small.bmp"}, 0, 5, 0, 300, 0x20},
                    Referencecase{
                        "multi.bin", {"multi_0001.bmp", "multi_0002.bmp", "multi_0003.bmp"}, 0, 5, 0, 300, 0x20},
                    Referencecase{"border.bin", {"border.bmp"}, 0, 2, 1, 300, 0x20},
                    Referencecase{"hires.bin", {"hires.bmp"}, 0, 5, 0, 600, 0x20},
                    Referencecase{"text.txt", {"text.bmp"}, 9, 5, 0, 300, 0x21}),
    [](const testing::TestParamInfo<Referencecase>& p) {
      return std::filesystem::path(p.param.input).stem().string();
    });

// The whole job, from the input file on: reading, compression and the data
// CRC of the job itself, then layout and pages. Only the stored time and
// attributes are set by hand after the first step, as the files here have others.
TEST_P(Referencepages, wholeJobFromTheInputFileMatchesTheReference) {
  const Referencecase& c = GetParam();
  resx = resy = c.ppi;
  compression = c.compression;
  redundancy = c.redundancy;
  printborder = c.printborder;
  encryption = 0;
  Tempdir dir;
  const std::string base = std::filesystem::path(c.input).stem().string();
  const std::string input = (reference / c.input).string();
  Printfile(input.c_str(), (dir.Path() / (base + ".bmp")).string().c_str());
  Nextdataprintingstep(printdata);
  ASSERT_EQ(printdata.step, 2) << Getlaststatus().text;
  printdata.modified = REFERENCE_TIME;
  printdata.attributes = c.attributes;
  for (int turn = 0; turn < 1000 && printdata.step != 0; turn++) Nextdataprintingstep(printdata);
  ASSERT_EQ(printdata.finished, 1) << Getlaststatus().text;
  ASSERT_EQ(printdata.pagefiles.size(), c.pages.size() + Recoverychunks(static_cast<int>(c.pages.size()), -1));
  for (std::size_t i = 0; i < c.pages.size(); i++) {
    EXPECT_TRUE(Readfile(printdata.pagefiles[i]) == Readfile(reference / c.pages[i])) << c.pages[i];
  }
  Stopprinting(printdata);
}

// An encrypted stream with the reference's salt and vector: the layout keeps
// what encryption put into the superblock and marks the mode.
TEST(Encryptedreference, pageMatchesWithTheSameSaltAndVector) {
  Resetstate();
  const auto file = Readfile(reference / "secret.txt");
  t_printdata pd;
  t_jobinput in;
  in.name = "secret.txt";
  in.compression = 9;
  Tempdir dir;
  Preparejob(pd, file, in, (dir.Path() / "secret.bmp").string());
  std::uint8_t* saltiv = pd.superblock.data + 26 + 32;  // name bytes 32..63
  for (int i = 0; i < SALT_BYTES + IV_BYTES; i++) saltiv[i] = static_cast<std::uint8_t>(i);
  std::uint8_t key[AES_KEY_BYTES];
  ASSERT_EQ(Derivekey("glyphsafe-test", std::span<const std::uint8_t, SALT_BYTES>(saltiv, SALT_BYTES), key), 0);
  ASSERT_EQ(Encryptcbc(std::span<std::uint8_t>(pd.buf).first(pd.alignedsize), key,
                       std::span<const std::uint8_t, IV_BYTES>(saltiv + SALT_BYTES, IV_BYTES)),
            0);
  pd.encryption = 1;
  Runlayoutandpages(pd);
  ASSERT_EQ(pd.pagefiles.size(), 1u);
  EXPECT_TRUE(Readfile(pd.pagefiles[0]) == Readfile(reference / "secret.bmp"));
}

class Render : public testing::Test {
 protected:
  void SetUp() override { Resetstate(); }
  void TearDown() override {
    Resetstate();
    Setworkerthreads(0);
  }
  Tempdir dir;
  t_printdata pd;
};

// A 16-byte stream, redundancy 5, on the 28 x 45 grid: one group, 12 layout
// cells, 3 rows; every cell read back from the file holds the expected block.
TEST_F(Render, shortStreamPlacesEveryBlockInItsCell) {
  std::vector<std::uint8_t> file(16);
  for (std::size_t i = 0; i < file.size(); i++) file[i] = static_cast<std::uint8_t>(0xC0 + i);
  Preparejob(pd, file, t_jobinput{}, (dir.Path() / "short").string());
  Runlayoutandpages(pd);
  ASSERT_EQ(pd.step, 8) << Getlaststatus().text;
  ASSERT_EQ(pd.pagefiles.size(), 1u);
  EXPECT_EQ(pd.pagefiles[0], (dir.Path() / "short.bmp").string());
  const auto bmp = Readfile(pd.pagefiles[0]);
  ASSERT_EQ(bmp.size(), 1078u + 2012u * 261u);  // 35 x 2 x 3 + 1 + 50 rows

  std::vector<std::uint32_t> expected(84, SUPERBLOCK_ADDR);  // fill cells 12..83 too
  for (int j = 0; j < 5; j++) expected[2 * j + 1] = 90u * static_cast<std::uint32_t>(j);
  expected[11] = 0x50000000;
  std::uint8_t xorred[DATA_BYTES];
  std::fill(std::begin(xorred), std::end(xorred), std::uint8_t{0xFF});
  for (int cell = 0; cell < 84; cell++) {
    t_data b = Readcell(bmp, pd, cell % 28, cell / 28);
    ASSERT_GE(Checkblock(b), 0) << "cell " << cell;
    EXPECT_EQ(b.addr, expected[cell]) << "cell " << cell;
    if (b.addr == SUPERBLOCK_ADDR) {
      const t_superblock sb = Unpacksuperblock(b);
      EXPECT_EQ(sb.page, 1);
      EXPECT_EQ(sb.datasize, 16u);
      EXPECT_EQ(sb.pagesize, 93600u);
    } else if (b.addr == 0) {
      EXPECT_EQ(std::memcmp(b.data, file.data(), 16), 0);
    }
    if (Classifyblock(b.addr) == Blockkind::data) {
      for (int i = 0; i < DATA_BYTES; i++) xorred[i] ^= b.data[i];
    }
    if (cell == 11) {
      EXPECT_EQ(std::memcmp(b.data, xorred, DATA_BYTES), 0);
    }
  }
}

// The page count follows the padded stream: an exact multiple of the page
// size gives no empty page, padding beyond a multiple gives one more page.
TEST_F(Render, pageCountFollowsThePaddedStream) {
  struct Case {
    int redundancy;
    std::size_t size;
    std::size_t pages;
  };
  // Redundancy 3 gives pages of 84510 bytes, which is not a multiple of 16.
  for (const Case c : {Case{5, 2 * 93600, 2}, Case{3, 84510, 2}, Case{3, 84496, 1}}) {
    std::vector<std::uint8_t> file(c.size, 0x5A);
    t_jobinput in;
    in.redundancy = c.redundancy;
    Preparejob(pd, file, in, (dir.Path() / "count.bmp").string());
    Runlayoutandpages(pd);
    ASSERT_EQ(pd.step, 8) << Getlaststatus().text;
    EXPECT_EQ(pd.pagefiles.size(), c.pages) << c.redundancy << " " << c.size;
    const auto last = Readfile(pd.pagefiles.back());
    t_data b = Readcell(last, pd, 1, 0);  // first data block of the last page
    ASSERT_GE(Checkblock(b), 0);
    EXPECT_EQ(b.addr, static_cast<std::uint32_t>((c.pages - 1) * pd.pagesize));
  }
}

// The filler frame: checkerboard next to the grid, thinning out away from it.
TEST(Fillblock, frameCellsCarryTheirPatterns) {
  t_drawgeometry g;
  g.width = 160;
  g.height = 160;
  g.gridborder = 40;  // room for a whole filler cell at one pixel per dot
  g.nx = 2;
  g.rows = 1;
  g.dx = g.dy = g.px = g.py = 1;
  g.dotcolor = 0;
  std::vector<std::uint8_t> bits(160 * 160, 255);
  g.bits = bits;
  const auto dotrow = [&](int column, int row, int i) {
    std::uint32_t v = 0;
    for (int b = 0; b < 32; b++) {
      const int x = 40 + 35 * column + 2 + b, y = 40 + 35 * row + 2 + i;
      if (bits[(159 - y) * 160 + x] == 0) v |= 1u << b;
    }
    return v;
  };
  struct Case {
    int column, row, i;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {-1, 0, 0, 0x55555555}, {-1, 0, 1, 0xAA000000},   {2, 0, 7, 0x000000AA}, {0, -1, 30, 0x55555555},
      {0, -1, 23, 0},         {0, -1, 25, 0xAAAAAAAA},  {1, 1, 7, 0xAAAAAAAA}, {1, 1, 9, 0},
      {-1, -1, 1, 0},         {-1, -1, 31, 0xAA000000}, {2, 1, 3, 0x000000AA}, {2, 1, 31, 0},
  };
  for (const Case& c : cases) {
    std::fill(bits.begin(), bits.end(), std::uint8_t{255});
    Fillblock(c.column, c.row, g);
    EXPECT_EQ(dotrow(c.column, c.row, c.i), c.bits) << c.column << "," << c.row << " dot row " << c.i;
  }
  // Cells partly outside the bitmap lose only the pixels outside.
  g.gridborder = 10;
  std::fill(bits.begin(), bits.end(), std::uint8_t{255});
  Fillblock(-1, -1, g);
  // Dot rows and columns 23..31 remain: 4 even rows with columns 24..30, and
  // 4 odd rows (25..31) with columns 25..31.
  EXPECT_EQ(std::count(bits.begin(), bits.end(), 0), 4 * 4 + 4 * 4);
  EXPECT_EQ(bits[(159 - 1) * 160 + 1], 0);  // dot row 24, dot column 24
}

// The last page of the longest input with groups of 10: its last group runs
// past 2^28, where an offset cannot be written; no block may then carry an
// address that reads as something else.
TEST_F(Render, offsetsBeyondTwentyEightBitsAreNeverDrawn) {
  std::vector<std::uint8_t> file(16, 0x99);
  t_jobinput in;
  in.redundancy = 10;
  Preparejob(pd, file, in, (dir.Path() / "long.bmp").string());
  pd.origsize = pd.datasize = pd.alignedsize = MAX_INPUT_BYTES;  // bytes beyond buf read as 0
  Initializeprinting(pd);
  ASSERT_EQ(pd.step, 7);
  ASSERT_EQ(pd.pagesize, 101700u);
  pd.page = 2639;  // the last page: 55 groups from offset 268386300
  Printnextpage(pd);
  ASSERT_EQ(pd.pagefiles.size(), 1u);
  const auto bmp = Readfile(pd.pagefiles[0]);
  int data = 0, recovery = 0, super = 0;
  for (int cell = 0; cell < 22 * 28; cell++) {
    t_data b = Readcell(bmp, pd, cell % 28, cell / 28);
    ASSERT_GE(Checkblock(b), 0) << cell;
    switch (Classifyblock(b.addr)) {
      case Blockkind::data:
        EXPECT_GE(b.addr, 268386300u);
        EXPECT_EQ((b.addr - 268386300u) % 90, 0u);
        data++;
        break;
      case Blockkind::recovery:
        EXPECT_EQ(Groupsize(b.addr), 10) << std::hex << b.addr;
        recovery++;
        break;
      case Blockkind::superblock:
        super++;
        break;
    }
  }
  EXPECT_EQ(data, 550 - 3);  // 268435530, 268435620 and 268435710 do not fit
  EXPECT_EQ(recovery, 55);
  EXPECT_EQ(super, 22 * 28 - 547 - 55);
}

// A page is drawn in bands of rows side by side on the worker pool: one
// thread and several make the same files, with and without the frame, for
// full pages and a last page of a few rows.
TEST_F(Render, pagesComeOutTheSameOnOneThreadAndOnSeveral) {
  const std::vector<std::uint8_t> file = Randombytes(2 * 93600 + 4000, 7);
  for (const int border : {0, 1}) {
    std::vector<std::vector<std::uint8_t>> pages[2];
    for (const int threads : {1, 4}) {
      Setworkerthreads(threads);
      t_jobinput in;
      in.printborder = border;
      Preparejob(pd, file, in, (dir.Path() / "same.bmp").string());
      Runlayoutandpages(pd);
      ASSERT_EQ(pd.step, 8) << Getlaststatus().text;
      for (const std::string& page : pd.pagefiles) pages[threads > 1].push_back(Readfile(page));
    }
    ASSERT_EQ(pages[0].size(), 4u);  // three data pages and a recovery page
    EXPECT_TRUE(pages[0] == pages[1]) << "border " << border;
  }
}

// Drawing within a clip: the rows inside come out as when drawn whole, the
// rows outside stay untouched.
TEST(Drawclip, rowsInsideAsDrawnWholeOutsideUntouched) {
  t_drawgeometry g;
  g.width = 160;
  g.height = 160;
  g.gridborder = 40;
  g.nx = 2;
  g.rows = 1;
  g.dx = g.dy = g.px = g.py = 1;
  g.dotcolor = 64;
  t_data block{};
  for (int i = 0; i < DATA_BYTES; i++) block.data[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::vector<std::uint8_t> bits(160 * 160);
  const auto draw = [&](const t_drawgeometry& on) {
    std::fill(bits.begin(), bits.end(), std::uint8_t{255});
    Drawgrid(on, true);
    Fillblock(-1, 0, on);
    Fillblock(1, -1, on);
    t_data copy = block;
    Drawblock(1, copy, on);
    return bits;
  };
  g.bits = bits;
  const std::vector<std::uint8_t> whole = draw(g);
  for (const auto& [top, bottom] : {std::pair{0, 40}, std::pair{40, 76}, std::pair{50, 51}, std::pair{100, 160}}) {
    t_drawgeometry clipped = g;
    clipped.cliptop = top;
    clipped.clipbottom = bottom;
    const std::vector<std::uint8_t> part = draw(clipped);
    for (int y = 0; y < 160; y++) {
      const auto row = [y](const std::vector<std::uint8_t>& b) {
        return std::vector<std::uint8_t>(b.begin() + (159 - y) * 160, b.begin() + (160 - y) * 160);
      };
      const std::vector<std::uint8_t> expected = y >= top && y < bottom ? row(whole) : std::vector<std::uint8_t>(160, 255);
      ASSERT_EQ(row(part), expected) << "clip " << top << ".." << bottom << ", row " << y;
    }
  }
}

TEST(Pagefilename, pageNumberGoesBeforeTheExtension) {
  struct Case {
    const char* pattern;
    int page, npages;
    const char* name;
  };
  for (const Case c : {Case{"out/page.bmp", 0, 1, "out/page.bmp"}, Case{"out/page", 0, 1, "out/page.bmp"},
                       Case{"out/page.bmp", 0, 3, "out/page_0001.bmp"}, Case{"out/page", 2, 3, "out/page_0003.bmp"},
                       Case{"dir.v2/page", 1, 2, "dir.v2/page_0002.bmp"}, Case{"x.tar.gz", 11, 12, "x.tar_0012.gz"},
                       Case{"a/.hidden", 0, 2, "a/.hidden_0001.bmp"}, Case{"page.BMP", 0, 0, "page.BMP"}}) {
    EXPECT_EQ(Pagefilename(c.pattern, c.page, c.npages), c.name) << c.pattern;
  }
}

// The cover's page sorts before the pages, numbered or not, byte by byte and
// in a locale's order that passes over punctuation.
TEST(Coverfilename, sortsBeforeThePages) {
  struct Case {
    const char* pattern;
    const char* name;
  };
  for (const Case c : {Case{"out/page.bmp", "out/page-0000-cover.bmp"}, Case{"out/page", "out/page-0000-cover.bmp"},
                       Case{"dir.v2/page", "dir.v2/page-0000-cover.bmp"}, Case{"a/.hidden", "a/.hidden-0000-cover.bmp"}}) {
    const std::string cover = Coverfilename(c.pattern);
    EXPECT_EQ(cover, c.name);
    EXPECT_LT(cover, Pagefilename(c.pattern, 0, 1));
    EXPECT_LT(cover, Pagefilename(c.pattern, 0, 2));
  }
}

std::string Capture(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) out.append(chunk, n);
  return out;
}

// An independent reader takes the file as an 8-bit grey page of the right
// size and resolution, and finds nothing to complain about.
TEST_F(Render, imageMagickReadsThePageAsEightBitGrey) {
  std::vector<std::uint8_t> file(3000, 0x33);
  resx = resy = 600;
  Preparejob(pd, file, t_jobinput{}, (dir.Path() / "im.bmp").string());
  Runlayoutandpages(pd);
  ASSERT_EQ(pd.pagefiles.size(), 1u);
  const std::string info = Capture("identify -verbose '" + pd.pagefiles[0] + "' 2>&1");
  // One group of 7 takes 48 cells: 2 rows of the 38-cell-wide grid, raised to 3.
  const int pageheight = 35 * 3 * 3 + 2 + 50;
  EXPECT_NE(info.find("Geometry: " + std::to_string(pd.width) + "x" + std::to_string(pageheight) + "+0+0"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Depth: 8-bit"), std::string::npos);
  EXPECT_NE(info.find("Type: Grayscale"), std::string::npos);
  EXPECT_NE(info.find("Class: PseudoClass"), std::string::npos);
  EXPECT_NE(info.find("Resolution: 236.22x236.22"), std::string::npos);  // 600 per inch
  EXPECT_NE(info.find("Units: PixelsPerCentimeter"), std::string::npos);
  EXPECT_EQ(info.find("identify:"), std::string::npos) << info;  // no warnings or errors
}

// A page that cannot be created ends the job with its error; the pages before
// it stay on disk and are the ones reported as written.
TEST_F(Render, failedPageKeepsThePagesBefore) {
  struct Case {
    const char* blocker;  // what stands where page 2 should go
    const char* message;
  };
  // A link is refused before anything is written, even to /dev/full.
  for (const Case c : {Case{"dir", "Unable to create bitmap file: "}, Case{"full", "Unable to create bitmap file: "}}) {
    SCOPED_TRACE(c.blocker);
    const std::filesystem::path folder = dir.Path() / c.blocker;
    std::filesystem::create_directory(folder);
    const std::filesystem::path second = folder / "p_0002.bmp";
    if (std::string_view(c.blocker) == "dir") {
      std::filesystem::create_directory(second);  // cannot be opened for writing, even by root
    } else {
      std::filesystem::create_symlink("/dev/full", second);  // writing through it would fail: the disk is full
    }
    std::vector<std::uint8_t> file(200000, 0x77);
    Preparejob(pd, file, t_jobinput{}, (folder / "p.bmp").string());
    Runlayoutandpages(pd);
    EXPECT_EQ(pd.step, 0);
    EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
    EXPECT_EQ(Getlaststatus().text, std::string(c.message) + second.string() + " is not a regular file");
    ASSERT_EQ(pd.pagefiles.size(), 1u);
    EXPECT_EQ(pd.pagefiles[0], (folder / "p_0001.bmp").string());
    EXPECT_EQ(std::filesystem::file_size(pd.pagefiles[0]), 1078u + 2012u * 3201u);
    EXPECT_FALSE(std::filesystem::exists(folder / "p_0003.bmp"));
  }
}

}  // namespace
