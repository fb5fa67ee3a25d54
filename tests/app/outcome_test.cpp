// The outcome's parts on their own: cell verdicts of a quality map, and a
// long-lived recorder forgetting its oldest pages but not the files in use.

#include "app/outcome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoder/qualitymap.h"
#include "fileproc/fileproc.h"

namespace gs {
namespace {

constexpr std::uint8_t U = QUALITY_UNSEEN;

TEST(Cellverdicts, cellsLookedAtInsideTheDottedAreaWithoutABlockAreUnreadable) {
  // 4 x 3 cells: a margin column left, the dotted area x 1..3.
  const std::vector<std::uint8_t> map = {U, 0, 5, 0,  //
                                         U, U, U, 17,  //
                                         U, 0, U, U};
  struct {
    long long looked;
    t_blockcounts counts;
  } cases[] = {
      {12, {4, 1, 5, 0}},  // the page read: the row's gap and (2, 2), (3, 2) inside the area
      {7, {4, 1, 3, 0}},   // up to (2, 1): only (1, 1) and (2, 1) passed over
      {0, {4, 1, 1, 0}},   // nothing looked at yet
  };
  for (const auto& c : cases) {
    const std::vector<t_cellverdict> v = Cellverdicts(map, 4, 3, c.looked);
    EXPECT_EQ(Countverdicts(v), c.counts) << c.looked;
    EXPECT_EQ(v[4], t_cellverdict::unseen) << "the margin is never missing";
    if (c.looked == 12) {
      EXPECT_EQ(v[5], t_cellverdict::noblock);
    }
  }
  EXPECT_TRUE(Cellverdicts({}, 0, 0, 5).empty());
}

t_fproc Slotfile(const char* name, int busy) {
  t_fproc fp;
  fp.busy = busy;
  std::memcpy(fp.name, name, std::strlen(name));
  fp.nblock = 10;
  return fp;
}

TEST(Outcomerecorder, forgetsTheOldestPagesAndTheFilesOnlyTheyMet) {
  t_outcomerecorder r;
  r.Restoreonce(false);
  const char* names[] = {"a.bin", "b.bin", "c.bin"};
  for (int i = 0; i < 3; i++) {
    r.Select(r.Addpage("page" + std::to_string(i)));
    r.Onfileinfo(i, Slotfile(names[i], 1));
    r.Deselect();
  }
  r.Onfileinfo(1, Slotfile("b.bin", 0));  // b's slot emptied, not saved: nothing holds it
  r.Onstatus("", 0);
  r.Trim(1);
  EXPECT_EQ(r.Forgotten(), 2u);
  ASSERT_EQ(r.Outcome().pages.size(), 1u);
  EXPECT_EQ(r.Outcome().pages[0].path, "page2");
  // a is still in its slot, c on the page kept; b is gone.
  ASSERT_EQ(r.Outcome().files.size(), 2u);
  EXPECT_EQ(r.Outcome().files[0].name, "a.bin");
  EXPECT_EQ(r.Outcome().files[1].name, "c.bin");
  EXPECT_EQ(r.Outcome().pages[0].file, 1);
  EXPECT_EQ(r.Fileofslot(0), 0);
  EXPECT_EQ(r.Fileofslot(2), 1);
  EXPECT_EQ(r.Fileofslot(1), -1);
}

}  // namespace
}  // namespace gs
