// A page with white painted over some of its cells: lost data blocks come back
// from the recovery blocks, as long as each group lost at most one.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/settings.h"
#include "clirun.h"
#include "codec/block.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"
#include "slotfixture.h"

namespace gs::test {
namespace {

namespace fs = std::filesystem;

// An 8-bit page bitmap as the encoder wrote it, pixels addressed top-down.
struct t_page {
  std::vector<std::uint8_t> file;
  std::uint32_t offset = 0;
  int width = 0, height = 0, stride = 0;
  // Bitmap rows are stored bottom-up, so y is flipped: with height 100, y = 0 reads the row 99
  // strides past offset. Coordinates are not range-checked.
  std::uint8_t& At(int x, int y) {
    return file[offset + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(stride) +
                static_cast<std::size_t>(x)];
  }
};

// Takes pixel offset, width and height from their fixed places in the BMP header; the plain memcpy
// expects a little-endian host. Rows are padded to four bytes, so a width of 5 gives a stride of
// 8.
t_page Loadpage(const fs::path& p) {
  t_page page;
  page.file = Readfile(p);
  std::int32_t w = 0, h = 0;
  std::memcpy(&page.offset, page.file.data() + 10, 4);
  std::memcpy(&w, page.file.data() + 18, 4);
  std::memcpy(&h, page.file.data() + 22, 4);
  page.width = w;
  page.height = h;
  page.stride = (w + 3) / 4 * 4;
  return page;
}

class Damagedpagetest : public ::testing::Test {
 protected:
  void SetUp() override {
    Defaultsettings();
    // Without compression the printed stream is the content itself, so the tests can use offsets
    // into content_ as block addresses.
    compression = 0;
    redundancy = 5;
    pagesetup = t_pagesetup{};
    resx = resy = 0;
    Initializeprintsettings();
    input_ = dir_.Path() / "damaged.bin";
    content_ = Randombytes(20000, 21);
    Writefile(input_, content_);
    pagefile_ = dir_.Path() / "page.bmp";
    Printfile(input_.c_str(), pagefile_.c_str());
    while (printdata.step != 0) Nextdataprintingstep(printdata);
    ASSERT_EQ(printdata.finished, 1) << Laststatus();
    page_ = Loadpage(pagefile_);
    Mapcells();
  }
  void TearDown() override { Defaultsettings(); }

  // Reads every cell's dots back to learn which data block it holds.
  void Mapcells() {
    // The page is measured with the geometry the encoder left in printdata. A cell's dots start
    // two dots inside it, and each dot is sampled px / 2 and py / 2 into its area, where a value
    // below 128 sets the bit.
    const t_printdata& pd = printdata;
    const int rows = (page_.height - 2 * pd.gridborder) / (CELL_DOTS * pd.dy);
    for (int row = 0; row < rows; row++) {
      for (int col = 0; col < pd.nx; col++) {
        const int x0 = pd.gridborder + pd.dx * (CELL_DOTS * col + 2);
        const int y0 = pd.gridborder + pd.dy * (CELL_DOTS * row + 2);
        t_dotrows dots{};
        for (int i = 0; i < BLOCK_DOTS; i++)
          for (int b = 0; b < BLOCK_DOTS; b++)
            if (page_.At(x0 + pd.dx * b + pd.px / 2, y0 + pd.dy * i + pd.py / 2) < 128) dots[i] |= 1u << b;
        t_data block = Dotstoblock(dots);
        // Only blocks that pass the check and classify as data are noted, so Blank cannot be
        // pointed at another kind.
        if (Checkblock(block) >= 0 && Classifyblock(block.addr) == Blockkind::data) cells_[block.addr] = {x0, y0};
      }
    }
  }

  // Paints the copy in memory; Decodedamaged writes it to disk. A failed ASSERT leaves just this
  // function, not the calling test.
  void Blank(std::uint32_t offset) {
    const auto it = cells_.find(offset);
    ASSERT_NE(it, cells_.end()) << offset;
    const t_printdata& pd = printdata;
    for (int y = it->second.second; y < it->second.second + BLOCK_DOTS * pd.dy; y++)
      for (int x = it->second.first; x < it->second.first + BLOCK_DOTS * pd.dx; x++) page_.At(x, y) = 255;
  }

  t_clirun Decodedamaged() {
    Writefile(pagefile_, page_.file);
    fs::create_directory(dir_.Path() / "out");
    return Runcli("decode --fast " + Quote(pagefile_) + " -o " + Quote(dir_.Path() / "out"));
  }

  Tempdir dir_;
  fs::path input_, pagefile_;
  std::vector<std::uint8_t> content_;
  t_page page_;
  std::map<std::uint32_t, std::pair<int, int>> cells_;  // data offset -> top-left of its dots
};

TEST_F(Damagedpagetest, oneLostDataBlockPerGroupIsRestored) {
  const std::uint32_t groupbytes = 5 * DATA_BYTES;
  int blanked = 0;
  for (std::uint32_t g = 0; g < content_.size(); g += groupbytes) {
    // Group 7 loses member 7 % 5 = 2. The last group starts at 19800 and loses member 4 at 20160,
    // past the content, so the page must carry a cell there too.
    Blank(g + (g / groupbytes % 5) * DATA_BYTES);  // a different member of each group
    blanked++;
  }
  const t_clirun r = Decodedamaged();
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Page processed, all bad blocks successfully restored"), std::string::npos) << r.out;
  EXPECT_TRUE(Readfile(dir_.Path() / "out" / "damaged.bin") == content_);
  // 20000 bytes in groups of 450 make 45 groups; the bound catches a loop that damaged too few.
  EXPECT_GT(blanked, 40);
}

TEST_F(Damagedpagetest, twoLostBlocksOfOneGroupLeaveThePageToScanAgain) {
  // Blocks 5 and 7 both belong to the group 5..9, and its recovery block can give back one of them
  // at most.
  Blank(5 * DATA_BYTES);
  Blank(7 * DATA_BYTES);
  const t_clirun r = Decodedamaged();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Unrecoverable errors on page, please scan it again"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("missing pages: 1"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_.Path() / "out" / "damaged.bin"));
}

}  // namespace
}  // namespace gs::test
