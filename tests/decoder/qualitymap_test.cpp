/*
 * Checks the map that holds one quality value per cell: its export into a caller's buffer, its
 * change notices and its use from two threads. Initqualitymap sets the size, Addblocktomap fills
 * cells, and Controlexportqualitymap copies them out. Map and hooks are global, so the fixture
 * resets both after each test.
 */
#include "decoder/qualitymap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/shellhooks.h"

namespace gs {
namespace {

class QualitymapTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Hooks go first: Initqualitymap reports a change, and a hook left by a test refers to locals
    // that are gone by now.
    Shellhooks() = t_shellhooks{};
    Initqualitymap(0, 0);
  }
};

TEST_F(QualitymapTest, export_copiesAtMostCapacityAndAlwaysReportsTheSize) {
  int nx = -1, ny = -1;
  Initqualitymap(0, 0);
  std::vector<std::uint8_t> buf(700, 0xEE);
  EXPECT_EQ(Controlexportqualitymap(buf.data(), 700, &nx, &ny), -1);
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 0);

  Initqualitymap(20, 30);
  Addblocktomap(3, 0, 0);
  Addblocktomap(1, 2, 16);
  Addblocktomap(19, 29, 17);
  Addblocktomap(20, 0, 5);  // outside: ignored
  Addblocktomap(0, 30, 5);
  Addblocktomap(-1, 0, 5);
  EXPECT_EQ(Controlexportqualitymap(buf.data(), 10, &nx, &ny), 10);
  EXPECT_EQ(nx, 20);
  EXPECT_EQ(ny, 30);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(buf[10], 0xEE);  // nothing beyond the capacity
  EXPECT_EQ(Controlexportqualitymap(buf.data(), 700, nullptr, nullptr), 600);
  // Cells lie row by row, so x 1, y 2 is at 2 * 20 + 1 = 41.
  EXPECT_EQ(buf[2 * 20 + 1], 16);
  EXPECT_EQ(buf[599], 17);
  EXPECT_EQ(buf[0], QUALITY_UNSEEN);
  // 600 cells less the three set inside the map.
  EXPECT_EQ(std::count(buf.begin(), buf.begin() + 600, QUALITY_UNSEEN), 597);
  EXPECT_EQ(Controlexportqualitymap(nullptr, 10, &nx, &ny), 0);

  Initqualitymap(5, -1);
  EXPECT_EQ(Controlexportqualitymap(buf.data(), 700, &nx, &ny), -1);
  EXPECT_EQ(nx, 0);
}

TEST_F(QualitymapTest, frontEnd_hearsOfEveryChange) {
  std::vector<std::pair<int, int>> heard;
  Shellhooks().qualitymapchanged = [&](int x, int y) { heard.emplace_back(x, y); };
  Initqualitymap(4, 4);
  Addblocktomap(2, 3, 1);
  Addblocktomap(9, 9, 1);
  // A new map is reported as -1, -1; the cell outside is not reported.
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{-1, -1}, {2, 3}}));
}

TEST_F(QualitymapTest, exportFromAnotherThread_seesWholeMapsOnly) {
  // The main thread rebuilds maps of changing size, each filled with its own
  // width; a reader must never see a size that does not match the contents.
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    std::vector<std::uint8_t> buf(64 * 64);
    while (!done) {
      int nx = 0, ny = 0;
      int n = Controlexportqualitymap(buf.data(), static_cast<int>(buf.size()), &nx, &ny);
      if (n < 0) continue;
      if (n != nx * ny) torn++;
      for (int i = 0; i < n; i++) {
        std::uint8_t v = buf[static_cast<std::size_t>(i)];
        // Unseen cells are allowed, since an export may fall in the middle of filling.
        if (v != nx && v != QUALITY_UNSEEN) {
          torn++;
          break;
        }
      }
    }
  });
  for (int round = 0; round < 3000; round++) {
    // Runs from 1 to 63, so the largest map, 3969 cells, fits the reader's 4096 bytes.
    int n = 1 + round % 63;
    Initqualitymap(n, n);
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) Addblocktomap(x, y, n);
    Initqualitymap(0, 0);
  }
  // Must come before the join, or the reader would loop forever.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace gs
