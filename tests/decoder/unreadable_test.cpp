// Pages that hold no file end unlabelled, and what makes them dear, the cells
// read in every orientation because none gave the page's, stays as much on a
// large page as on a small one; blank cells are not read at all.
#include <gtest/gtest.h>

#include <algorithm>

#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "tests/decoder/pagedecode.h"
#include "tests/decoder/synthpage.h"

namespace gs::test {
namespace {

struct t_reads {
  int cells = 0, blind = 0, probes = 0;
  std::string error;
};

// A page of grid lines 70 pixels apart, with random dots between them or none.
t_reads Readgridpage(int size, bool dots) {
  t_picture pic = Gridpicture(size, size, 70, 70, 20, 0, 7);
  if (!dots) std::replace(pic.grey.begin(), pic.grey.end(), std::uint8_t{60}, std::uint8_t{255});
  Startpicture(procdata, pic, false);
  const t_pageresult r = Runpage(procdata);
  const t_reads reads{r.nx * r.ny, procdata.blindreads, procdata.orientprobes, r.error};
  Freeprocdata(procdata);
  return reads;
}

TEST(Unreadablepage, readsBoundedCellsInEveryOrientation) {
  const t_reads small = Readgridpage(1400, true), large = Readgridpage(2800, true);
  for (const t_reads& r : {small, large}) EXPECT_EQ(r.error, "Page label is not readable");
  EXPECT_GT(large.cells, 3 * small.cells);
  EXPECT_GT(small.blind, 0);
  EXPECT_NEAR(large.blind, small.blind, small.blind / 4);
  EXPECT_LE(large.probes, small.probes + 1);
  EXPECT_LT(large.blind + 8 * large.probes, large.cells / 10);
}

TEST(Unreadablepage, blankCellsAreNotRead) {
  const t_reads r = Readgridpage(1400, false);
  EXPECT_EQ(r.error, "Page label is not readable");
  EXPECT_GT(r.cells, 300);
  EXPECT_EQ(r.blind, 0);
  EXPECT_EQ(r.probes, 0);
}

}  // namespace
}  // namespace gs::test
