// Reading blocks: dot grids built from sealed blocks, and cells of a
// reference page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "codec/block.h"
#include "decoder/hiddendots.h"
#include "decoder/procdata.h"
#include "decoder/recognizebits.h"
#include "decoder/unblur.h"
#include "pagedecode.h"
#include "synthpage.h"

namespace gs::test {
namespace {

constexpr int DARK = 40, LIGHT = 215;

t_data Sealedblock(unsigned seed) {
  t_data b{};
  std::mt19937 rng(seed);
  b.addr = 90 * (seed % 1000);
  for (auto& v : b.data) v = static_cast<std::uint8_t>(rng());
  Sealblock(b);
  return b;
}

// The block as printed upright: dot row 0 at the top of the cell, so grid row
// 31 (rows count from the bottom).
t_dotgrid Uprightgrid(const t_data& b, int dark = DARK, int light = LIGHT) {
  const t_dotrows rows = Blocktodots(b);
  t_dotgrid g{};
  for (int i = 0; i < BLOCK_DOTS; i++)
    for (int j = 0; j < BLOCK_DOTS; j++) g[31 - i][j] = (rows[i] >> j) & 1 ? dark : light;
  return g;
}

using t_transform = std::function<t_dotgrid(const t_dotgrid&)>;

t_dotgrid Remap(const t_dotgrid& g, const std::function<std::pair<int, int>(int, int)>& from) {
  t_dotgrid out{};
  for (int r = 0; r < BLOCK_DOTS; r++)
    for (int c = 0; c < BLOCK_DOTS; c++) {
      const auto [fr, fc] = from(r, c);
      out[r][c] = g[fr][fc];
    }
  return out;
}

// The eight ways a square can lie: four turns, each also mirrored.
const std::pair<const char*, std::function<std::pair<int, int>(int, int)>> placements[] = {
    {"upright", [](int r, int c) { return std::pair{r, c}; }},
    {"quarter turn", [](int r, int c) { return std::pair{c, 31 - r}; }},
    {"half turn", [](int r, int c) { return std::pair{31 - r, 31 - c}; }},
    {"three quarter turn", [](int r, int c) { return std::pair{31 - c, r}; }},
    {"mirrored left-right", [](int r, int c) { return std::pair{r, 31 - c}; }},
    {"mirrored top-bottom", [](int r, int c) { return std::pair{31 - r, c}; }},
    {"transposed", [](int r, int c) { return std::pair{c, r}; }},
    {"anti-transposed", [](int r, int c) { return std::pair{31 - c, 31 - r}; }},
};

t_procdata Levels(bool bestq) {
  t_procdata pd;
  pd.cmin = 0;
  pd.cmax = 255;
  pd.orientation = -1;
  pd.mode = bestq ? 1 : 0;
  return pd;
}

TEST(Recognizebits, readsEveryPlacementAndNamesItsOrientation) {
  const t_data want = Sealedblock(5);
  std::set<int> seen;
  for (const auto& [what, from] : placements) {
    SCOPED_TRACE(what);
    t_procdata pd = Levels(false);
    t_data got{};
    EXPECT_EQ(Recognizebits(&got, Remap(Uprightgrid(want), from), pd), 0);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);
    seen.insert(pd.orientation);
    if (std::string(what) == "upright") {
      EXPECT_EQ(pd.orientation, 1);
    }
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(Recognizebits, onlyTheKnownOrientationIsTriedOnceABlockPassed) {
  t_procdata pd = Levels(false);
  t_data got{};
  ASSERT_EQ(Recognizebits(&got, Uprightgrid(Sealedblock(1)), pd), 0);
  ASSERT_EQ(pd.orientation, 1);
  const t_dotgrid turned = Remap(Uprightgrid(Sealedblock(2)), placements[1].second);
  EXPECT_EQ(Recognizebits(&got, turned, pd), 17);
  EXPECT_EQ(pd.orientation, 1);
  EXPECT_EQ(Recognizebits(&got, Uprightgrid(Sealedblock(3)), pd), 0);
}

TEST(Recognizebits, correctsDamagedDotsAndKeepsTheReadingBeforeCorrection) {
  for (bool bestq : {false, true}) {
    SCOPED_TRACE(bestq ? "best quality" : "normal");
    const t_data want = Sealedblock(9);
    t_dotgrid g = Uprightgrid(want);
    // Three dots flipped in three different bytes (rows 3, 10 and 27).
    for (int i : {3, 10, 27}) g[31 - i][5] = g[31 - i][5] == DARK ? LIGHT : DARK;
    t_procdata pd = Levels(bestq);
    t_data got{};
    EXPECT_EQ(Recognizebits(&got, g, pd), 3);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);
    const std::span<const std::uint8_t, BLOCK_BYTES> a = Blockbytes(pd.uncorrected), b = Blockbytes(want);
    int differ = 0;
    for (int k = 0; k < BLOCK_BYTES; k++) differ += a[k] != b[k];
    EXPECT_EQ(differ, 3);
  }
}

TEST(Recognizebits, tooManyDamagedDotsIsUnreadable) {
  t_dotgrid g = Uprightgrid(Sealedblock(4));
  for (int i = 0; i < 32; i += 1) g[i][(i * 7) % 32] = g[i][(i * 7) % 32] == DARK ? LIGHT : DARK;
  for (int i = 0; i < 32; i += 2) g[i][(i * 3 + 1) % 32] = g[i][(i * 3 + 1) % 32] == DARK ? LIGHT : DARK;
  t_procdata pd = Levels(false);
  t_data got{};
  EXPECT_EQ(Recognizebits(&got, g, pd), 17);
  EXPECT_EQ(pd.orientation, -1);
}

TEST(Recognizebits, lastgoodSetsWhereTheThresholdVariantsStart) {
  // A low-contrast grid (dots 10 levels below the middle, blanks 10 above):
  // the variants that move the threshold by a whole contrast step (16 levels)
  // read it wrong, the centred ones read it right.
  const t_dotgrid g = Uprightgrid(Sealedblock(12), 118, 138);
  auto firstpass = [&](int start) {
    lastgood = start;
    t_procdata pd = Levels(false);
    t_data got{};
    EXPECT_LE(Recognizebits(&got, g, pd), 16) << "start " << start;
    return lastgood;
  };
  std::set<int> alone;  // variants that pass when tried first
  for (int v = 0; v < 9; v++)
    if (firstpass(v) == v) alone.insert(v);
  ASSERT_TRUE(alone.count(0));
  ASSERT_FALSE(alone.count(3));
  ASSERT_FALSE(alone.count(6));
  // From any start the variants follow in rotation: the first passing one
  // after the start (wrapping past 8) is the one that passes.
  for (int start = 0; start < 9; start++) {
    int expect = start;
    while (!alone.count(expect)) expect = (expect + 1) % 9;
    EXPECT_EQ(firstpass(start), expect) << "start " << start;
  }
  lastgood = 0;
}

TEST(Recognizebits, bestQualityPicksTheFewestCorrections) {
  // Two thresholds read this grid differently: the centred variant sees two
  // flipped dots where the shifted one sees more.
  const t_data want = Sealedblock(21);
  t_dotgrid g = Uprightgrid(want);
  for (int i : {2, 6, 9, 14, 18, 22, 25, 29}) {
    // Blanks a little darker than the middle: dots only for a raised threshold.
    if (g[31 - i][11] == LIGHT) g[31 - i][11] = 120;
  }
  g[31 - 1][0] = g[31 - 1][0] == DARK ? LIGHT : DARK;
  g[31 - 20][0] = g[31 - 20][0] == DARK ? LIGHT : DARK;
  lastgood = 6;  // normal mode starts at a raised threshold
  t_procdata normal = Levels(false);
  t_data a{};
  const int n = Recognizebits(&a, g, normal);
  t_procdata best = Levels(true);
  t_data b{};
  lastgood = 6;
  const int q = Recognizebits(&b, g, best);
  ASSERT_LE(n, 16);
  ASSERT_LE(q, 16);
  EXPECT_LE(q, n);
  EXPECT_EQ(q, 2);
  EXPECT_EQ(std::memcmp(&b, &want, sizeof want), 0);
  EXPECT_EQ(lastgood, 6) << "best quality leaves lastgood alone";
  lastgood = 0;
}

// The grid as a blurred picture shows it: each dot takes `spread` of each of
// its four neighbours (paper beyond the grid), and the light falls off from
// left to right to `falloff` of its strength.
t_dotgrid Blurred(const t_dotgrid& g, double spread, double falloff) {
  t_dotgrid out{};
  const auto at = [&](int r, int c) {
    return r < 0 || c < 0 || r >= BLOCK_DOTS || c >= BLOCK_DOTS ? double(LIGHT) : double(g[r][c]);
  };
  for (int r = 0; r < BLOCK_DOTS; r++)
    for (int c = 0; c < BLOCK_DOTS; c++) {
      const double v = (at(r, c) + spread * (at(r - 1, c) + at(r + 1, c) + at(r, c - 1) + at(r, c + 1))) /
                       (1 + 4 * spread);
      out[r][c] = static_cast<int>(v * (1 - (1 - falloff) * c / (BLOCK_DOTS - 1)));
    }
  return out;
}

TEST(Unblurdots, readsDotsThatBlurAndUnevenLightHideFromTheThreshold) {
  struct t_case {
    const char* what;
    double spread, falloff;
  } const cases[] = {{"blur", 0.3, 1.0}, {"blur and uneven light", 0.28, 0.7}};
  for (const t_case& c : cases) {
    SCOPED_TRACE(c.what);
    for (unsigned seed : {31u, 32u, 33u}) {
      const t_data want = Sealedblock(seed);
      const t_dotgrid g = Blurred(Uprightgrid(want), c.spread, c.falloff);
      t_procdata pd = Levels(false);
      pd.orientation = 1;
      t_data got{};
      ASSERT_EQ(Recognizebits(&got, g, pd), 17) << "seed " << seed << ": the case must need unblurring";
      EXPECT_LE(Recognizebits(&got, Unblurdots(g, 2, DARK, LIGHT), pd), 16) << "seed " << seed;
      EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << "seed " << seed;
    }
  }
  lastgood = 0;
}

TEST(Unblurdots, stretchesTheGridToTheGivenLevelsAndLeavesAFlatOneAlone) {
  const t_dotgrid g = Uprightgrid(Sealedblock(40), 120, 150);
  const t_dotgrid u = Unblurdots(g, 0, DARK, LIGHT);
  const auto [lo, hi] = std::minmax_element(&u[0][0], &u[0][0] + BLOCK_DOTS * BLOCK_DOTS);
  EXPECT_EQ(*lo, DARK);
  EXPECT_EQ(*hi, LIGHT);
  EXPECT_EQ(u[0][0] == DARK, g[0][0] == 120);
  t_dotgrid flat{};
  for (auto& row : flat) row.fill(90);
  EXPECT_EQ(Unblurdots(flat, 2, DARK, LIGHT), flat);
}

// A defocus of about a dot's pitch: each dot takes `edge` of each of its
// four edge neighbours and `corner` of each corner one (paper beyond the
// grid), with noise of up to `noise` levels either way.
t_dotgrid Defocused(const t_dotgrid& g, double edge, double corner, int noise, unsigned seed) {
  std::mt19937 rng(seed);
  t_dotgrid out{};
  const auto at = [&](int r, int c) {
    return r < 0 || c < 0 || r >= BLOCK_DOTS || c >= BLOCK_DOTS ? double(LIGHT) : double(g[r][c]);
  };
  for (int r = 0; r < BLOCK_DOTS; r++)
    for (int c = 0; c < BLOCK_DOTS; c++) {
      const double edges = at(r - 1, c) + at(r + 1, c) + at(r, c - 1) + at(r, c + 1);
      const double corners = at(r - 1, c - 1) + at(r - 1, c + 1) + at(r + 1, c - 1) + at(r + 1, c + 1);
      const double v = (at(r, c) + edge * edges + corner * corners) / (1 + 4 * edge + 4 * corner);
      out[r][c] = static_cast<int>(v) + static_cast<int>(rng() % (2 * noise + 1)) - noise;
    }
  return out;
}

TEST(Equalizedots, readsDotsWhoseNeighboursBlurIntoThemBeyondUnblurring) {
  for (unsigned seed : {51u, 52u, 53u}) {
    const t_data want = Sealedblock(seed);
    const t_dotgrid g = Defocused(Uprightgrid(want), 0.4, 0.15, 6, seed);
    t_procdata pd = Levels(false);
    pd.orientation = 1;
    t_data got{};
    for (float strength : {2.0f, 3.0f, 4.0f})
      ASSERT_EQ(Recognizebits(&got, Unblurdots(g, strength, DARK, LIGHT), pd), 17)
          << "seed " << seed << ": the case must need more than unblurring";
    float spread = 0;
    EXPECT_LE(Recognizebits(&got, Equalizedots(g, Unblurdots(g, 4, DARK, LIGHT), 2, DARK, LIGHT, &spread), pd), 16)
        << "seed " << seed;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << "seed " << seed;
    // The fit finds the spread into an edge neighbour, and none on a sharp grid.
    EXPECT_NEAR(spread, 0.4, 0.1) << "seed " << seed;
    const t_dotgrid sharp = Uprightgrid(want);
    Equalizedots(sharp, sharp, 2, DARK, LIGHT, &spread);
    EXPECT_NEAR(spread, 0, 0.02) << "seed " << seed;
  }
  lastgood = 0;
}

TEST(Equalizedots, leavesAFlatGridAsItsEstimate) {
  t_dotgrid flat{};
  for (auto& row : flat) row.fill(90);
  EXPECT_EQ(Equalizedots(flat, flat, 2, DARK, LIGHT), flat);
}

// Every `period`-th row and column from `row`, `col`: as a coarse print
// screen leaves them, paper where a dot was printed.
t_dotmask Sublattice(int period, int row, int col) {
  t_dotmask m{};
  for (int r = row; r < BLOCK_DOTS; r += period)
    for (int c = col; c < BLOCK_DOTS; c += period) m[static_cast<std::size_t>(r)] |= 1u << c;
  return m;
}

t_dotgrid Uninked(t_dotgrid g, const t_dotmask& m) {
  for (int r = 0; r < BLOCK_DOTS; r++)
    for (int c = 0; c < BLOCK_DOTS; c++)
      if ((m[static_cast<std::size_t>(r)] >> c) & 1u) g[r][c] = LIGHT;
  return g;
}

TEST(Uninkeddots, findsTheDotsACoarseScreenNeverInkedAndTheirBitsAreSolved) {
  const struct {
    int period, row, col;
    unsigned seed;
  } cases[] = {{3, 2, 2, 61}, {3, 0, 1, 62}, {4, 1, 3, 63}, {5, 4, 0, 64}};
  for (const auto& k : cases) {
    SCOPED_TRACE("every " + std::to_string(k.period) + " from " + std::to_string(k.row) + "," + std::to_string(k.col));
    const t_data want = Sealedblock(k.seed);
    const t_dotmask lost = Sublattice(k.period, k.row, k.col);
    for (const auto& [what, from] : placements) {
      SCOPED_TRACE(what);
      const t_dotgrid g = Uninked(Remap(Uprightgrid(want), from), lost);
      t_procdata pd = Levels(false);
      t_data got{};
      if (k.period == 3) {
        ASSERT_EQ(Recognizeerasures(&got, g, pd), 17) << "the case must need the unknown bits";
      }
      EXPECT_EQ(Uninkeddots(g), lost);
      pd.orientation = -1;
      EXPECT_LE(Recognizehidden(&got, g, pd, Uninkeddots(g)), 16);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);
    }
  }
  lastgood = 0;
}

TEST(Uninkeddots, aGridWithInkEverywhereOrNowhereHasNone) {
  const t_dotgrid whole = Uprightgrid(Sealedblock(65));
  t_dotgrid paper{}, grey{};
  for (auto& row : paper) row.fill(LIGHT);
  for (auto& row : grey) row.fill(128);
  // A cover over a third of the rows is not a screen: ink shows in every
  // sublattice.
  t_dotgrid covered = whole;
  for (int r = 10; r < 21; r++) covered[r].fill(LIGHT);
  const t_dotmask none{};
  for (const t_dotgrid& g : {whole, paper, grey, covered}) EXPECT_EQ(Uninkeddots(g), none);
  // Every other row and column lost: more dots than can be solved for.
  EXPECT_EQ(Uninkeddots(Uninked(whole, Sublattice(2, 0, 0))), none);
}

// Cells of a decoded reference page, read again with changed settings.
class Pagecells : public ::testing::Test {
 protected:
  void SetUp() override {
    const t_pageresult r = Decodepagefile(Referencepage("small.bmp"), false);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.Good(), 84);
  }
  // The page pitch as if measured `ratio` times smaller than the cells' own.
  static void Scalepagepitch(float ratio) {
    t_procdata& pd = procdata;
    pd.xstep /= ratio;
    pd.ystep /= ratio;
    pd.bufdx = static_cast<int>(pd.xstep * (2 * pd.blockborder + 1) + 1);
    pd.bufdy = static_cast<int>(pd.ystep * (2 * pd.blockborder + 1) + 1);
    const auto area = static_cast<std::size_t>(pd.bufdx) * static_cast<std::size_t>(pd.bufdy);
    pd.buf1.assign(area, 0);
    pd.buf2.assign(area, 0);
    pd.bufx.assign(static_cast<std::size_t>(pd.bufdx), 0);
    pd.bufy.assign(static_cast<std::size_t>(pd.bufdy), 0);
  }
};

TEST_F(Pagecells, cellPitchWithinOneSixteenthOfThePagePitch) {
  struct t_case {
    float ratio;
    bool frame;
  };
  const t_case cases[] = {{1.0f, true}, {1.06f, true}, {1.07f, false}, {0.94f, true}, {0.93f, false}};
  const t_procdata saved = procdata;
  for (const t_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio);
    procdata = saved;
    Scalepagepitch(c.ratio);
    t_data b{};
    const int r = Decodeblock(procdata, 1, 1, &b);
    if (c.frame) {
      EXPECT_GE(r, 0);
      EXPECT_NEAR(procdata.blockxstep, 70, 0.5);
    } else {
      EXPECT_EQ(r, -1);
    }
  }
}

TEST_F(Pagecells, dotSizesLimitWhatIsTried) {
  t_procdata& pd = procdata;
  t_data b{};
  pd.maxdotsize = 0;
  EXPECT_EQ(Decodeblock(pd, 2, 1, &b), 17);
  pd.maxdotsize = 1;
  EXPECT_EQ(Decodeblock(pd, 2, 1, &b), 0);
  // Dots wiped from the cell, grid lines kept: both the plain and the
  // per-tile raster fail, and with one dot size nothing else is tried.
  const int x0 = static_cast<int>(pd.xpeak + 2 * pd.xstep) + 6, y0 = static_cast<int>(pd.ypeak + 1 * pd.ystep) + 6;
  for (int y = y0; y < y0 + 58; y++)
    for (int x = x0; x < x0 + 58; x++) pd.data[static_cast<std::size_t>(y) * pd.sizex + x] = 255;
  EXPECT_EQ(Decodeblock(pd, 2, 1, &b), 17);
  EXPECT_GE(Decodeblock(pd, 3, 1, &b), 0);
}

TEST_F(Pagecells, bestQualityReadsTheSameBlocks) {
  t_procdata& pd = procdata;
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 28; x++) {
      t_data a{}, b{};
      pd.mode = 0;
      ASSERT_EQ(Decodeblock(pd, x, y, &a), 0);
      pd.mode = 1;
      ASSERT_EQ(Decodeblock(pd, x, y, &b), 0);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << x << "," << y;
    }
}

}  // namespace
}  // namespace gs::test

namespace gs::test {
namespace {

// A page of 5 x 5 cells with a dot pitch of 4 pixels, printed top-down as the
// encoder does: line at dot position 0 of each cell, the block's dots at
// positions 2..33. Each dot is drawn by `dot` into its 4 x 4 pixels.
t_picture Blockpage(const std::function<bool(int px, int py)>& dot) {
  constexpr int pitch = 4, cells = 5, margin = 30, cell = 35 * pitch;
  const int size = 2 * margin + cells * cell + 2;
  t_picture top = Flatpicture(size, size, 255);  // row 0 = top while drawing
  for (int k = 0; k <= cells; k++)
    for (int t = 0; t < size - 2 * margin; t++)
      for (int w = 0; w < 2; w++) {
        top.At(margin + k * cell + w, margin + t) = 0;
        top.At(margin + t, margin + k * cell + w) = 0;
      }
  for (int cy = 0; cy < cells; cy++)
    for (int cx = 0; cx < cells; cx++) {
      const t_dotrows rows = Blocktodots(Sealedblock(static_cast<unsigned>(100 + cy * cells + cx)));
      for (int i = 0; i < BLOCK_DOTS; i++)
        for (int j = 0; j < BLOCK_DOTS; j++) {
          if (!((rows[i] >> j) & 1)) continue;
          const int x0 = margin + cx * cell + (2 + j) * pitch, y0 = margin + cy * cell + (2 + i) * pitch;
          for (int py = 0; py < pitch; py++)
            for (int px = 0; px < pitch; px++)
              if (dot(px, py)) top.At(x0 + px, y0 + py) = 0;
        }
    }
  t_picture pic = top;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) pic.At(x, y) = top.At(x, size - 1 - y);
  return pic;
}

TEST(Decodeblock, largerDotSizesReadDotsThatTheirCentreMisses) {
  // Dots with a hole where a single sample and its one-pixel shifts land (the
  // raster starts half a pixel into the grid line): only a box of three or
  // four pixels reaches the dark rim.
  const t_picture page = Blockpage([](int px, int py) { return !(px <= 2 && py <= 1); });
  t_procdata pd;
  Startpicture(pd, page, false);
  for (int s = 1; s <= 6 && pd.step == s; s++) Nextdataprocessingstep(pd);
  ASSERT_EQ(pd.step, 7);
  ASSERT_EQ(pd.maxdotsize, 4);
  struct t_limit {
    int maxdotsize;
    bool good;
  };
  for (const t_limit& c : {t_limit{1, false}, t_limit{2, false}, t_limit{4, true}}) {
    SCOPED_TRACE(testing::Message() << "up to dot size " << c.maxdotsize);
    pd.maxdotsize = c.maxdotsize;
    int good = 0;
    for (int y = 1; y <= 3; y++)
      for (int x = 1; x <= 3; x++) {
        t_data b{};
        const int r = Decodeblock(pd, x, y, &b);
        ASSERT_GE(r, 0);
        good += r <= 16;
      }
    EXPECT_EQ(good, c.good ? 9 : 0);
  }
}

TEST(Decodeblock, solidDotsReadAtTheFirstDotSize) {
  const t_picture page = Blockpage([](int, int) { return true; });
  t_procdata pd;
  Startpicture(pd, page, false);
  while (pd.step != 0 && pd.step != 7) Nextdataprocessingstep(pd);
  ASSERT_EQ(pd.step, 7);
  pd.maxdotsize = 1;
  int good = 0;
  for (int y = 0; y < pd.nposy; y++)
    for (int x = 0; x < pd.nposx; x++) {
      t_data b{};
      const int r = Decodeblock(pd, x, y, &b);
      good += r >= 0 && r <= 16;
    }
  EXPECT_EQ(good, 25);
}

}  // namespace
}  // namespace gs::test
