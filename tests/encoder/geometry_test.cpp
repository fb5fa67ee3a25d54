#include "encoder/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "base/settings.h"
#include "encoder/printdata.h"
#include "jobfixture.h"

using namespace gs;
using namespace gs::test;

namespace {

class Geometry : public testing::Test {
 protected:
  void SetUp() override { Resetstate(); }
  void TearDown() override { Resetstate(); }
};

TEST_F(Geometry, planOfASixteenByteStream) {
  t_geomplan plan;
  ASSERT_EQ(geom_pagelayout(16, 1, plan), 12);
  EXPECT_EQ(plan.layoutcells, 12);
  EXPECT_EQ(plan.rows, 3);
  EXPECT_EQ(plan.nstring, 1);
  EXPECT_EQ(plan.npages, 1);
  EXPECT_EQ(plan.nx, 28);
  EXPECT_EQ(plan.dx, 2);
  EXPECT_EQ(plan.px, 1);
  EXPECT_EQ(plan.rows * plan.nx - plan.layoutcells, 72);  // fill cells
  std::vector<int> cells(GEOM_MAXCELLS);
  ASSERT_EQ(geom_order(plan.nx, plan.nstring, cells), 12);
  EXPECT_EQ(std::vector<int>(cells.begin(), cells.begin() + 12),
            (std::vector<int>{0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9, 11}));
}

TEST_F(Geometry, planRefusesWhatHasNoLayout) {
  t_geomplan plan;
  EXPECT_EQ(geom_pagelayout(16, 2, plan), -1);  // past the only page
  EXPECT_EQ(geom_pagelayout(16, 0, plan), -1);
  EXPECT_EQ(geom_pagelayout(0, 1, plan), -1);
  EXPECT_EQ(geom_pagelayout(93601, 2, plan), 12);  // one byte on the second page
  EXPECT_EQ(plan.npages, 2);
  redundancy = 10;
  printborder = 1;
  dpi = 20;  // 15-pixel pitch and a 240-pixel border: a grid of 2 columns
  EXPECT_EQ(geom_pagelayout(16, 1, plan), -1);
}

// The planner is unrounded and takes each axis's resolution on its own,
// where a job pads to 16 bytes and falls back to 300 x 300 unless both are known.
TEST_F(Geometry, planDiffersFromAJobOnlyWhereItShould) {
  t_geomplan plan;
  ASSERT_GT(geom_pagelayout(93600, 1, plan), 0);
  EXPECT_EQ(plan.npages, 1);
  EXPECT_EQ(plan.rows, 45);
  resx = 600;
  ASSERT_GT(geom_pagelayout(93600, 1, plan), 0);
  EXPECT_EQ(plan.dx, 3);  // 600 / 200
  EXPECT_EQ(plan.nx, 38);
}

TEST_F(Geometry, packedPageFillsTheWholeGrid) {
  geompack = 1;
  t_geomplan plan;
  ASSERT_EQ(geom_pagelayout(94050, 1, plan), 1260);
  EXPECT_EQ(plan.pagesize, 94050u);
  EXPECT_EQ(plan.rows, 45);
  EXPECT_EQ(plan.rows * plan.nx - plan.layoutcells, 0);
}

// Every placement uses each layout cell exactly once, rotated or not.
TEST_F(Geometry, defaultPlacementIsAlwaysAPermutation) {
  for (const int r : {1, 2, 5, 10, 15}) {
    for (const int nx : {r + 1, 7, 28, 60}) {
      for (const int nstring : {0, 1, nx - 2, nx - 1, nx, 3 * nx + 1}) {
        if (nstring < 0) continue;
        redundancy = r;
        const int len = (nstring + 1) * (r + 1);
        if (len > GEOM_MAXCELLS) continue;
        ASSERT_EQ(geom_order(nx, nstring, geomlist), len);
        EXPECT_EQ(geom_isperm(len), 1) << "r " << r << " nx " << nx << " nstring " << nstring;
      }
    }
  }
}

// A layout at least as wide as the grid rotates each row so that the blocks
// of one group do not stack in one grid column.
TEST_F(Geometry, wideLayoutRowsAreRotated) {
  struct Case {
    int slot, cell;
  };
  // nx 28, r 5, 30 groups: S = 31; rows 1, 2 and 5 shift by 1, 2 and 5.
  for (const Case c :
       {Case{0, 0}, Case{1, 32}, Case{2, 64}, Case{7, 33}, Case{6 + 29 * 5 + 1, 31}, Case{6 + 30 * 5, 161}}) {
    EXPECT_EQ(Defaultcell(c.slot, 28, 30, 5), c.cell) << "slot " << c.slot;
  }
  EXPECT_EQ(Defaultcell(6 * 31, 28, 30, 5), -1);
  EXPECT_EQ(Defaultcell(-1, 28, 30, 5), -1);
}

TEST(Geomisperm, acceptsOnlyPermutations) {
  struct Case {
    std::vector<int> list;
    int len;
    int result;
  };
  const Case cases[] = {
      {{0}, 1, 1},    {{1, 0}, 2, 1}, {{2, 0, 1}, 3, 1},           {{0, 0}, 2, 0},    {{-1, 0}, 2, 0},
      {{0, 2}, 2, 0}, {{0}, 0, 0},    {{0}, GEOM_MAXCELLS + 1, 0}, {{1, 0, 5}, 2, 1},  // only the first len entries
                                                                                       // count
  };
  for (const Case& c : cases) {
    std::fill(std::begin(geomlist), std::end(geomlist), 0);
    std::copy(c.list.begin(), c.list.end(), geomlist);
    EXPECT_EQ(geom_isperm(c.len), c.result) << "len " << c.len;
  }
  std::iota(std::begin(geomlist), std::end(geomlist), 0);
  std::reverse(std::begin(geomlist), std::end(geomlist));
  EXPECT_EQ(geom_isperm(GEOM_MAXCELLS), 1);
}

class Customplacement : public Geometry {
 protected:
  Tempdir dir;
  t_printdata pd;
};

// A placement of the page's length moves its blocks; one of another length
// leaves the page in the default placement and says so.
TEST_F(Customplacement, usedOnlyOnPagesOfItsLength) {
  std::vector<std::uint8_t> file(16, 0xAB);
  for (const int len : {12, 18}) {
    SCOPED_TRACE(len);
    geommode = 1;
    geomlen = len;
    for (int s = 0; s < len; s++) geomcells[s] = len - 1 - s;
    Preparejob(pd, file, t_jobinput{}, (dir.Path() / "custom.bmp").string());
    Runlayoutandpages(pd);
    ASSERT_EQ(pd.step, 8);
    EXPECT_EQ(geomapplied, len == 12 ? 1 : 0);
    EXPECT_EQ(geomskipped, len == 12 ? 0 : 1);
    const auto bmp = Readfile(pd.pagefiles.at(0));
    const int datacell = len == 12 ? 5 : 1;       // slot 6: the first data block
    const int recoverycell = len == 12 ? 0 : 11;  // slot 11: the recovery block
    t_data b = Readcell(bmp, pd, datacell, 0);
    ASSERT_GE(Checkblock(b), 0);
    EXPECT_EQ(b.addr, 0u);
    b = Readcell(bmp, pd, recoverycell, 0);
    ASSERT_GE(Checkblock(b), 0);
    EXPECT_EQ(b.addr, 0x50000000u);
    b = Readcell(bmp, pd, 12, 0);  // fill cells never move
    ASSERT_GE(Checkblock(b), 0);
    EXPECT_EQ(b.addr, SUPERBLOCK_ADDR);
  }
}

// Full pages take the placement, the shorter last page does not; the flags
// describe the last page.
TEST_F(Customplacement, shorterLastPageFallsBackToTheDefault) {
  t_geomplan plan;
  ASSERT_EQ(geom_pagelayout(93600, 1, plan), 1254);
  ASSERT_EQ(geom_order(plan.nx, plan.nstring, geomcells), 1254);
  std::swap(geomcells[0], geomcells[6]);  // first superblock and first data block trade cells
  geommode = 1;
  geomlen = 1254;
  std::vector<std::uint8_t> file(93600 + 100, 0x11);
  Preparejob(pd, file, t_jobinput{}, (dir.Path() / "two.bmp").string());
  Runlayoutandpages(pd);
  ASSERT_EQ(pd.pagefiles.size(), 2u);
  EXPECT_EQ(geomapplied, 0);
  EXPECT_EQ(geomskipped, 1);
  t_data first = Readcell(Readfile(pd.pagefiles[0]), pd, 0, 0);
  ASSERT_GE(Checkblock(first), 0);
  EXPECT_EQ(first.addr, 0u);
  t_data second = Readcell(Readfile(pd.pagefiles[1]), pd, 0, 0);
  ASSERT_GE(Checkblock(second), 0);
  EXPECT_EQ(second.addr, SUPERBLOCK_ADDR);
  EXPECT_EQ(Unpacksuperblock(second).page, 2);
}

}  // namespace
