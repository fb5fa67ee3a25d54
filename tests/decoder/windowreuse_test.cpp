// Block windows that take rows from the window above them in the same grid
// column are byte for byte the windows sampled whole, on a straight page and
// on a turned one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/settings.h"
#include "decoder/bitmapinput.h"
#include "decoder/blockwindow.h"
#include "decoder/procdata.h"
#include "fileproc/fileproc.h"
#include "pagedecode.h"

namespace gs::test {
namespace {

// The page turned by `degrees` about its centre, nearest pixel, paper outside.
t_greypixels Turned(const t_greypixels& grey, int sx, int sy, double degrees) {
  t_greypixels out(grey.size(), 255);
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  for (int y = 0; y < sy; y++)
    for (int x = 0; x < sx; x++) {
      // Works backwards: each target pixel looks up its source, which leaves no holes between
      // turned pixels. Targets whose source lies off the page keep the 255 that `out` was filled
      // with.
      const double dx = x - sx / 2.0, dy = y - sy / 2.0;
      const int u = static_cast<int>(std::lround(c * dx + s * dy + sx / 2.0));
      const int v = static_cast<int>(std::lround(-s * dx + c * dy + sy / 2.0));
      if (u >= 0 && u < sx && v >= 0 && v < sy)
        out[static_cast<std::size_t>(y) * sx + x] = grey[static_cast<std::size_t>(v) * sx + u];
    }
  return out;
}

class Windowreuse : public ::testing::TestWithParam<double> {
 protected:
  // The test works on the global job, the file slots and the global settings, so all three are
  // reset here, also when a failed ASSERT leaves the test early.
  void TearDown() override {
    Freeprocdata(procdata);
    for (int i = 0; i < NFILE; i++) Closefproc(i);
    Defaultsettings();
  }
};

TEST_P(Windowreuse, windowsAreThoseSampledWhole) {
  bestquality = 1;
  ASSERT_EQ(Decodebitmap(Referencepage("multi_0001.bmp").c_str()), 0);
  t_procdata& pd = procdata;
  if (GetParam() != 0) {
    t_greypixels grey = Turned(pd.data, pd.sizex, pd.sizey, GetParam());
    Startbitmapdecoding(pd, std::move(grey), pd.sizex, pd.sizey);
  }
  while (pd.step != 0 && pd.step != 7) Nextdataprocessingstep(pd);
  // The loop also ends on step 0, so this catches a job that stopped before reaching step 7.
  ASSERT_EQ(pd.step, 7);
  ASSERT_GT(pd.sharpfactor, 0);
  ASSERT_EQ(pd.columns.size(), static_cast<std::size_t>(pd.nposx));
  // With its column records cleared, the copy has no window above to take rows from and serves as
  // the reference.
  t_procdata whole = pd;
  whole.columns.clear();
  const std::size_t area = static_cast<std::size_t>(pd.bufdx) * static_cast<std::size_t>(pd.bufdy);
  int reused = 0;
  // Rows are the outer loop, so the window above in the same column has been sampled before its
  // rows are wanted.
  for (int y = 0; y < pd.nposy; y++)
    for (int x = 0; x < pd.nposx; x++) {
      const bool kept = pd.columns[static_cast<std::size_t>(x)].valid;
      ASSERT_EQ(Sampleblockwindow(pd, x, y), Sampleblockwindow(whole, x, y));
      reused += kept ? 1 : 0;
      ASSERT_TRUE(std::equal(pd.unsharp, pd.unsharp + area, whole.unsharp)) << x << "," << y;
      ASSERT_TRUE(std::equal(pd.sharp, pd.sharp + area, whole.sharp)) << x << "," << y;
      ASSERT_EQ(pd.bufx, whole.bufx) << x << "," << y;
      ASSERT_EQ(pd.bufy, whole.bufy) << x << "," << y;
    }
  // Guards against a comparison in which nothing was reused. The top row has no window above it,
  // and up to almost one more row may miss: a grid of 28 by 45 needs more than 28 * 43 = 1204
  // reused windows out of 1260.
  EXPECT_GT(reused, pd.nposx * (pd.nposy - 2));
}

INSTANTIATE_TEST_SUITE_P(Pages, Windowreuse, ::testing::Values(0.0, 0.7, -1.3));

}  // namespace
}  // namespace gs::test
