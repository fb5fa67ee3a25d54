// The dark-line finder and the page grid search on profiles and pictures
// built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/status.h"
#include "decoder/procdata.h"
#include "decoder/secondline.h"
#include "pagedecode.h"
#include "synthpage.h"

namespace gs::test {
namespace {

// A bright profile with three-sample dark lines centred at `lines`.
std::vector<int> Lineprofile(int n, std::vector<int> lines) {
  std::vector<int> p(static_cast<std::size_t>(n), 200);
  // Lines near an end are clipped, not dropped: a line at 0 darkens samples 0 and 1 only, which
  // gives the cases with a line cut by the start or end.
  for (int c : lines)
    for (int i = c - 1; i <= c + 1; i++)
      if (i >= 0 && i < n) p[i] = 100;
  return p;
}

struct t_peakcase {
  const char* what;
  int n;
  std::vector<int> lines;
  bool found;
  float peak, pitch;
};

// With the line at 110 missing, the gaps are 50 and 100, and the pitch must still come out as 50.
// Lines cut by an end must not count as the first line either: 0, 50, 100 gives a peak of 50.
const t_peakcase peakcases[] = {
    {"four lines", 200, {10, 60, 110, 160}, true, 10, 50},
    {"line at 110 missing", 200, {10, 60, 160}, true, 10, 50},
    {"line cut by the start is ignored", 200, {0, 50, 100}, true, 50, 50},
    {"line cut by the end is ignored", 200, {50, 100, 199}, true, 50, 50},
    {"only line touches the first sample", 200, {0}, false, 0, 0},
    {"a single line has no period", 200, {90}, false, 0, 0},
    {"lines closer than 16 samples", 200, {20, 30}, false, 0, 0},
    {"shortest period, 20 samples", 200, {20, 40, 60, 80}, true, 20, 20},
    {"no lines", 200, {}, false, 0, 0},
    {"16 samples are too few", 16, {3, 12}, false, 0, 0},
    {"long profile is read up to 1024 samples", 1500, {100, 170, 240, 310}, true, 100, 70},
};

TEST(Findpeaks, findsPeriodAndFirstLine) {
  for (const t_peakcase& c : peakcases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> p = Lineprofile(c.n, c.lines);
    float peak = -1, pitch = -1;
    const float q = Findpeaks(p.data(), c.n, &peak, &pitch);
    if (!c.found) {
      // A quality of 0 means no period was found; peak and pitch are then left unchecked.
      EXPECT_EQ(q, 0.0f);
      continue;
    }
    EXPECT_GT(q, 0.0f);
    EXPECT_NEAR(peak, c.peak, 1e-3);
    EXPECT_NEAR(pitch, c.pitch, 1e-3);
  }
}

// Lines every 70 samples, one in three far lighter (a halftone screen whose
// period does not divide the pitch): only the deep ones count at the usual
// depth share, and the period found is far from the pitch; every one at the
// shallow share.
TEST(Findpeaks, shallowLinesCountAtALowerDepthShare) {
  std::vector<int> p(800, 200);
  for (int k = 0; k < 11; k++)
    for (int i = 24 + 70 * k; i <= 26 + 70 * k; i++) p[static_cast<std::size_t>(i)] = k % 3 == 1 ? 150 : 80;
  float peak = -1, pitch = -1;
  ASSERT_GT(Findpeaks(p.data(), 800, &peak, &pitch), 0.0f);
  EXPECT_GT(std::fabs(pitch - 70), 10);
  ASSERT_GT(Findpeaks(p.data(), 800, &peak, &pitch, SHALLOW_LINE_DEPTH), 0.0f);
  EXPECT_NEAR(peak, 25, 1e-3);
  EXPECT_NEAR(pitch, 70, 1e-3);
}

TEST(Findpeaks, qualityIsMeanDepthOfPairedLines) {
  // Depth below the envelope: 97 at the line's edge samples (the envelope falls
  // by 3 per sample from 200, the line is at 100).
  const std::vector<int> p = Lineprofile(200, {10, 60, 110, 160});
  // All four lines have the same shape, so their mean equals the depth of one: 197 - 100 = 97.
  float peak = 0, pitch = 0;
  EXPECT_FLOAT_EQ(Findpeaks(p.data(), 200, &peak, &pitch), 97.0f);
}

TEST(Findpeaks, fitsFractionalPitch) {
  // Lines 41.5 samples apart: centroids of two-sample lines at x.5.
  std::vector<int> p(600, 230);
  for (int k = 0; k < 12; k++) {
    const int c = 20 + (83 * k) / 2;
    p[c] = p[c + 1] = 40;
    if (k % 2) p[c + 2] = 40;  // odd lines three samples wide, centred one later
  }
  float peak = 0, pitch = 0;
  ASSERT_GT(Findpeaks(p.data(), 600, &peak, &pitch), 0.0f);
  EXPECT_NEAR(pitch, 41.5f, 0.1f);
  EXPECT_NEAR(peak, 20.5f, 0.6f);
}

// The profile jumps between the smallest and largest int, so a plain int difference of two samples
// would overflow. A null pointer or a negative length must give quality 0.
TEST(Findpeaks, extremeSamplesAndNullArgumentsAreHarmless) {
  std::vector<int> p(300);
  for (std::size_t i = 0; i < p.size(); i++)
    p[i] = i % 40 < 2 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  float peak = 0, pitch = 0;
  EXPECT_GT(Findpeaks(p.data(), 300, &peak, &pitch), 0.0f);
  EXPECT_NEAR(pitch, 40, 1e-3);
  EXPECT_EQ(Findpeaks(nullptr, 300, &peak, &pitch), 0.0f);
  EXPECT_EQ(Findpeaks(p.data(), 300, nullptr, &pitch), 0.0f);
  EXPECT_EQ(Findpeaks(p.data(), -5, &peak, &pitch), 0.0f);
}

struct t_sizecase {
  int sizex, sizey;
  bool passes;
};

TEST(Getgridposition, refusesPicturesBelow97Pixels) {
  // 97 is the smallest accepted side, and both sides must reach it: 96 in either direction is
  // refused, however large the other is.
  const t_sizecase cases[] = {{97, 97, true}, {96, 97, false}, {97, 96, false}, {96, 96, false}, {3000, 97, true}};
  for (const t_sizecase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sizex << " x " << c.sizey);
    t_procdata pd;
    Startpicture(pd, Noisepicture(c.sizex, c.sizey, 1), false);
    // Setting the step by hand lets the search function run alone; it moves the job on to 3, or to
    // 0 when it gives up.
    pd.step = 2;
    // The status outlives a case. Without this, the accepted 3000 x 97 picture would still show
    // the error of the refused one before it.
    Clearlaststatus();
    Getgridposition(pd);
    EXPECT_EQ(pd.step, c.passes ? 3 : 0);
    EXPECT_EQ(Getlaststatus().text, c.passes ? "" : "Bitmap is too small to process");
  }
}

TEST(Getgridposition, bracketsTheDottedArea) {
  // 300 pixels wide: samples every 2 pixels, so both ends are even.
  t_picture pic = Flatpicture(300, 400, 255);
  const t_picture noise = Noisepicture(300, 400, 7);
  // Noise fills columns 100 to 199 and rows 150 to 329 of a white page. The last even positions
  // inside are 198 and 328, hence the upper bounds expected below.
  for (int y = 150; y < 330; y++)
    for (int x = 100; x < 200; x++) pic.At(x, y) = noise.grey[static_cast<std::size_t>(y) * 300 + x];
  t_procdata pd;
  Startpicture(pd, pic, false);
  pd.step = 2;
  Getgridposition(pd);
  ASSERT_EQ(pd.step, 3);
  EXPECT_EQ(pd.gridxmin % 2, 0);
  EXPECT_EQ(pd.gridxmax % 2, 0);
  EXPECT_NEAR(pd.gridxmin, 100, 2);
  EXPECT_NEAR(pd.gridxmax, 198, 2);
  EXPECT_NEAR(pd.gridymin, 150, 2);
  EXPECT_NEAR(pd.gridymax, 328, 2);
}

TEST(Getgridintensity, uniformWindowIsNoImage) {
  for (int level : {0, 128, 255}) {
    t_procdata pd;
    Startpicture(pd, Flatpicture(400, 400, static_cast<std::uint8_t>(level)), false);
    pd.step = 2;
    Getgridposition(pd);
    // A flat picture still gets through the position step; it is the intensity step that must
    // refuse it.
    ASSERT_EQ(pd.step, 3);
    Clearlaststatus();
    Getgridintensity(pd);
    EXPECT_EQ(pd.step, 0) << level;
    EXPECT_EQ(Getlaststatus().text, "No image");
  }
}

struct t_badpage {
  const char* what;
  t_picture pic;
  const char* error;
};

TEST(Search, badPicturesEndWithTheirError) {
  // The tiny picture is wide enough at 128 but one row short at 96. The others are large enough
  // and must fail later, for lack of contrast or of a usable grid.
  const t_badpage cases[] = {
      {"all white", Flatpicture(2000, 2800, 255), "No image"},
      {"all black", Flatpicture(2000, 2800, 0), "No image"},
      {"random noise", Noisepicture(2000, 2800, 3), "No grid"},
      {"tiny", Noisepicture(128, 96, 3), "Bitmap is too small to process"},
      {"cells too small", Gridpicture(800, 800, 24, 24, 30, 0, 5), "No grid"},
  };
  for (const t_badpage& c : cases) {
    SCOPED_TRACE(c.what);
    t_procdata pd;
    Startpicture(pd, c.pic, false);
    const t_pageresult r = Runpage(pd);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.Good(), 0);
  }
}

struct t_slopecase {
  int slope;  // vertical lines' x shift per pixel of y, in 1/1024
  int pitchx, pitchy;
};

TEST(Search, findsPitchAndSlopeOfTheVerticalLines) {
  // At slope -100 a line shifts by about 117 pixels over 1200 rows, more than one pitch of 70, so
  // the search may settle on a different line than the first one drawn.
  const t_slopecase cases[] = {{0, 70, 70}, {24, 70, 70}, {-40, 70, 70}, {-100, 70, 70}, {10, 105, 140}};
  for (const t_slopecase& c : cases) {
    SCOPED_TRACE(testing::Message() << "slope " << c.slope);
    t_procdata pd;
    Startpicture(pd, Gridpicture(1200, 1200, c.pitchx, c.pitchy, 40, c.slope, 9), false);
    pd.step = 2;
    // Stops as soon as a step does not lead to the next one, so a failed search ends at once and
    // the loop makes at most four calls.
    for (int s = 2; s <= 5 && pd.step == s; s++) Nextdataprocessingstep(pd);
    ASSERT_EQ(pd.step, 6) << Getlaststatus().text;
    // Multiples of 1/1024 are exact in a float, so the search must hit the drawn slope itself, not
    // a value near it.
    EXPECT_FLOAT_EQ(pd.xangle, static_cast<float>(c.slope) / 1024.0f);
    EXPECT_NEAR(pd.xstep, c.pitchx, 0.05);
    EXPECT_NEAR(pd.ystep, c.pitchy, 0.05);
    // The row direction must stay level even when the vertical lines lean.
    EXPECT_FLOAT_EQ(pd.yangle, 0.0f);
    // xpeak is where a vertical line crosses y = 0: a whole number of pitches
    // from the first line drawn at the margin (line centre 40.5).
    const float k = (pd.xpeak - 40.5f) / pd.xstep;
    EXPECT_NEAR(k, std::round(k), 0.02);
  }
}

TEST(Search, refusesRowPitchOutside0p4To2p5TimesColumnPitch) {
  struct t_ratio {
    int pitchx, pitchy;
    bool accepted;
  };
  // 40 x 2.6 = 104 is refused, 40 x 2.4 = 96 accepted; 100 x 0.38 refused.
  const t_ratio cases[] = {{40, 104, false}, {40, 96, true}, {100, 38, false}, {100, 45, true}};
  for (const t_ratio& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pitchx << " x " << c.pitchy);
    t_procdata pd;
    Startpicture(pd, Gridpicture(1100, 1100, c.pitchx, c.pitchy, 30, 0, 11), false);
    pd.step = 2;
    Clearlaststatus();
    for (int s = 2; s <= 5 && pd.step == s; s++) Nextdataprocessingstep(pd);
    // A refused ratio ends the job at step 0; an accepted one leaves it at 6, past the grid
    // search.
    EXPECT_EQ(pd.step, c.accepted ? 6 : 0);
    if (c.accepted) {
      EXPECT_NEAR(pd.ystep, c.pitchy, 0.05);
    } else {
      EXPECT_EQ(Getlaststatus().text, "No grid");
    }
  }
}

}  // namespace
}  // namespace gs::test
