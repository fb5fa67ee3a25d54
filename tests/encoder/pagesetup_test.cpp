/*
 * Tests how the page setup record and the print resolution are filled from saved margins and an
 * optional default printer. Settings, record and printer hook are globals, so each test starts
 * from defaults with no printer. Initializeprintsettings leaves a filled record alone, so
 * Closeprintsettings must run first for new settings to count.
 */
#include "encoder/pagesetup.h"

#include <gtest/gtest.h>

#include "base/settings.h"

namespace gs {
namespace {

class PagesetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Defaultsettings();
    Closeprintsettings();
    Defaultprinterhook() = nullptr;
  }
  void TearDown() override {
    Closeprintsettings();
    Defaultprinterhook() = nullptr;
  }
};

// A later pair wins here only when neither of its numbers is lower: 1200x600 replaces 600x600, but
// 1200x300 does not. An empty list, a pair of -1 and a list of 65 entries give 0x0, while 64
// entries are still accepted.
TEST_F(PagesetupTest, bestResolution_walksThePairsInOrder) {
  using R = std::vector<std::pair<int, int>>;
  struct {
    R reported;
    std::pair<int, int> best;
  } cases[] = {
      {{{300, 300}, {600, 600}, {1200, 600}}, {1200, 600}},
      {{{600, 600}, {1200, 300}}, {600, 600}},
      {{{1200, 300}, {600, 600}}, {1200, 300}},
      {{{360, 180}}, {360, 180}},
      {{}, {0, 0}},
      {{{-1, -1}}, {0, 0}},
      {R(65, {300, 300}), {0, 0}},
      {R(64, {300, 300}), {300, 300}},
  };
  for (const auto& c : cases) EXPECT_EQ(Bestresolution(c.reported), c.best) << c.reported.size();
}

// Four equal margins of one inch, 1000 in unit 1 or 2500 in unit 2, are replaced by narrower ones.
// 1000 in unit 2 is only 10 mm, so it stays. Unit 0 gives zero margins whatever was saved.
TEST_F(PagesetupTest, noPrinter_keepsMarginSettingsAndReplacesUniformDefaults) {
  struct {
    int units, left, right, top, bottom;
    Marginunit unit;
    int eleft, eright, etop, ebottom;
  } cases[] = {
      {1, 1000, 1000, 1000, 1000, Marginunit::thousandthsinch, 1000, 400, 400, 500},
      {2, 2500, 2500, 2500, 2500, Marginunit::hundredthsmm, 2500, 1000, 1000, 1250},
      {1, 500, 600, 700, 800, Marginunit::thousandthsinch, 500, 600, 700, 800},
      {2, 1000, 1000, 1000, 1000, Marginunit::hundredthsmm, 1000, 1000, 1000, 1000},
      {0, 1000, 400, 400, 500, Marginunit::none, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Closeprintsettings();
    marginunits = c.units;
    marginleft = c.left;
    marginright = c.right;
    margintop = c.top;
    marginbottom = c.bottom;
    // A nonzero start value shows that the call itself clears the resolution when there is no
    // printer.
    resx = resy = 77;
    Initializeprintsettings();
    EXPECT_TRUE(pagesetup.initialized);
    EXPECT_EQ(pagesetup.units, c.unit);
    EXPECT_EQ(pagesetup.left, c.eleft) << c.units << " " << c.left;
    EXPECT_EQ(pagesetup.right, c.eright) << c.units << " " << c.left;
    EXPECT_EQ(pagesetup.top, c.etop) << c.units << " " << c.left;
    EXPECT_EQ(pagesetup.bottom, c.ebottom) << c.units << " " << c.left;
    EXPECT_TRUE(pagesetup.printername.empty());
    EXPECT_EQ(resx, 0);
    EXPECT_EQ(resy, 0);
  }
}

TEST_F(PagesetupTest, defaultPrinter_givesPaperUnitsAndBestResolution) {
  Defaultprinterhook() = [] {
    t_printerinfo p;
    p.name = "office";
    p.units = Marginunit::hundredthsmm;
    p.paperwidth = 21000;
    p.paperheight = 29700;
    p.resolutions = {{300, 300}, {600, 600}, {1200, 600}};
    return std::optional<t_printerinfo>(p);
  };
  // No saved unit: the printer's own unit with its one-inch default, replaced.
  Initializeprintsettings();
  EXPECT_EQ(pagesetup.printername, "office");
  EXPECT_EQ(pagesetup.units, Marginunit::hundredthsmm);
  EXPECT_EQ(pagesetup.paperwidth, 21000);
  EXPECT_EQ(std::vector<int>({pagesetup.left, pagesetup.right, pagesetup.top, pagesetup.bottom}),
            std::vector<int>({2500, 1000, 1000, 1250}));
  EXPECT_EQ(resx, 1200);
  EXPECT_EQ(resy, 600);

  // Saved margins in thousandths of an inch stay in that unit; paper converted.
  Closeprintsettings();
  marginunits = 1;
  marginleft = 750;
  Initializeprintsettings();
  EXPECT_EQ(pagesetup.units, Marginunit::thousandthsinch);
  EXPECT_EQ(pagesetup.left, 750);
  // 21000 hundredths of a millimetre are 8267.7 thousandths of an inch and 29700 are 11692.9; both
  // are cut down, not rounded.
  EXPECT_EQ(pagesetup.paperwidth, 8267);
  EXPECT_EQ(pagesetup.paperheight, 11692);

  // A second call keeps the record the user may have changed since.
  pagesetup.left = 123;
  Initializeprintsettings();
  EXPECT_EQ(pagesetup.left, 123);
  EXPECT_EQ(resx, 1200);
}

}  // namespace
}  // namespace gs
