// The reading order of a cell, with scripted results per reading.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "decoder/dotsizes.h"

namespace gs {
namespace {

using t_reading = std::pair<int, bool>;  // dot size, per-tile raster

struct t_case {
  const char* what;
  int maxdotsize;
  bool bestq;
  std::vector<int> results;  // of the readings in the order they are made
  int expect;
  std::size_t readings;      // how many readings are made
  // Also -1 in the normal cases that pass: the keep callback is expected in best-quality cases
  // only.
  int keptreading;           // index of the reading whose block is kept, -1 none
};

// For results 3, 1, 2, 4 the tiles of dot size 1 beat the plain raster (1 < 3). Both readings of
// dot size 2 are worse, so the search stops after four readings although size 3 is allowed, and
// reading 1 stays kept.
const t_case cases[] = {
    {"normal: plain raster passes", 2, false, {3}, 3, 1, -1},
    {"normal: per-tile raster passes", 2, false, {17, 5}, 5, 2, -1},
    {"normal: one dot size, both fail", 1, false, {17, 17}, 17, 2, -1},
    {"normal: second dot size passes", 3, false, {17, 17, 17, 4}, 4, 4, -1},
    {"normal: every dot size fails", 2, false, {17, 17, 17, 17}, 17, 4, -1},
    {"no dot size", 0, false, {}, 17, 0, -1},
    {"best: clean plain raster ends at once", 3, true, {0}, 0, 1, 0},
    {"best: corrected plain raster still tries the tiles", 3, true, {3, 5}, 3, 2, 0},
    {"best: better tiles go on to the next dot size", 3, true, {3, 1, 2, 4}, 1, 4, 1},
    {"best: clean tiles end the search", 3, true, {17, 0}, 0, 2, 1},
    {"best: a later dot size reading nothing keeps the earlier block", 2, true, {17, 3, 17, 17}, 3, 4, 1},
    {"best: a later dot size reads better", 2, true, {17, 6, 2, 9}, 2, 4, 2},
    {"best: nothing passes", 2, true, {17, 17, 17, 17}, 17, 4, -1},
};

TEST(Trydotsizes, followsTheReadingOrderAndKeepsTheBestBlock) {
  for (const t_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<t_reading> made;
    // Each keep call overwrites this with the index of the latest reading, so the last kept block
    // counts.
    int kept = -1;
    const int r = Trydotsizes(
        c.maxdotsize, c.bestq,
        [&](int ds, bool tiled) {
          made.emplace_back(ds, tiled);
          // Readings beyond the script fail with 17, so an overlong search shows as a wrong count,
          // not as an access past the vector.
          return made.size() <= c.results.size() ? c.results[made.size() - 1] : 17;
        },
        [&] { kept = static_cast<int>(made.size()) - 1; });
    EXPECT_EQ(r, c.expect);
    ASSERT_EQ(made.size(), c.readings);
    for (std::size_t i = 0; i < made.size(); i++) {
      // Readings 0 to 3 are therefore size 1 plain, size 1 tiled, size 2 plain, size 2 tiled.
      EXPECT_EQ(made[i].first, static_cast<int>(i / 2) + 1) << i;
      EXPECT_EQ(made[i].second, i % 2 == 1) << i;
    }
    EXPECT_EQ(kept, c.keptreading);
  }
}

}  // namespace
}  // namespace gs
