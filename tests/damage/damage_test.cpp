// The damage simulator's rows at 300 and 600 ppi: the file comes back where
// the row says it does, and no block the decoder accepts is ever wrong.
// Random damage of many kinds at once checks the latter on thousands of cells.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <tuple>

#include "common/tempdir.h"
#include "damagesim.h"

namespace gs::test {
namespace {

struct t_run {
  const t_damage* damage;
  int ppi;
};
void PrintTo(const t_run& r, std::ostream* os) { *os << r.damage->name << " at " << r.ppi; }

std::vector<t_run> Runs() {
  std::vector<t_run> runs;
  for (const t_damage& d : Damagetable())
    for (int ppi : {300, 600})
      if ((d.restores & (ppi == 300 ? SLOW300 : SLOW600)) == 0) runs.push_back({&d, ppi});
  return runs;
}

class Damage : public ::testing::TestWithParam<t_run> {};

TEST_P(Damage, restoresTheFileAndAcceptsNoWrongBlock) {
  const t_run& run = GetParam();
  Tempdir dir;
  const t_damageresult r = Rundamage(*run.damage, run.ppi, dir.Path().string(), GS_CONVERT, false);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.wrong, 0) << "of " << r.checked;
  const bool must = (run.damage->restores & (run.ppi == 300 ? AT300 : AT600)) != 0;
  if (must) {
    EXPECT_TRUE(r.restored) << r.good << " good, " << r.bad << " bad, " << r.recovered << " recovered";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Damage, ::testing::ValuesIn(Runs()), [](const auto& p) {
  std::string n = std::string(p.param.damage->name) + "_" + std::to_string(p.param.ppi);
  for (char& c : n)
    if (c == '.') c = '_';
  return n;
});

// Folds, smudges over grid lines, blots and translucent patches at random
// places, many per page.
std::string Randomdamage(unsigned seed) {
  std::mt19937 rng(seed);
  auto frac = [&] { return static_cast<double>(rng() % 1000) / 1000.0; };
  // A place on the page as a fraction of its width or height, in the
  // simulator's notation.
  auto at = [](double v, char axis) { return "{" + std::to_string(v) + axis + "}"; };
  auto grey = [&](int lo, int span) { return "gray" + std::to_string(lo + static_cast<int>(rng() % span)); };
  // One drawing of many primitives: each -draw is a pass over the picture.
  std::string e = "-draw 'fill none ";
  for (int i = 0; i < 8; i++)
    e += "stroke " + grey(30, 60) + " stroke-width {" + std::to_string(1 + rng() % 3) + "p} line 0," + at(frac(), 'h') +
         " {1.0w}," + at(frac(), 'h') + " ";
  e += "stroke none ";
  for (int i = 0; i < 12; i++) {
    const double x = frac(), y = frac();
    e += "fill " + grey(10, 50) + " rectangle " + at(x, 'w') + "," + at(y, 'h') + " " +
         at(x + 0.02 + frac() / 30, 'w') + "," + at(y + 0.01, 'h') + " ";
  }
  // Small ones: a large translucent circle is slow to draw.
  for (int i = 0; i < 4; i++) {
    const double x = frac(), y = frac();
    e += "fill rgba(80,40,0,0.4) circle " + at(x, 'w') + "," + at(y, 'h') + " " + at(x + frac() / 16, 'w') + "," +
         at(y, 'h') + " ";
  }
  return e + "'";
}

TEST(Randomdamage, noAcceptedBlockIsWrong) {
  Tempdir dir;
  int checked = 0, bad = 0;
  for (unsigned seed = 1; seed <= 4; seed++) {
    for (int ppi : {300, 600}) {
      const std::string effect = Randomdamage(seed * 7 + static_cast<unsigned>(ppi));
      const t_damage d{"random", effect.c_str(), nullptr, false, 0, 0};
      const t_damageresult r = Rundamage(d, ppi, dir.Path().string(), GS_CONVERT, seed % 2 == 0);
      ASSERT_EQ(r.error, "") << effect;
      EXPECT_EQ(r.wrong, 0) << "seed " << seed << " at " << ppi << ": " << effect;
      checked += r.checked;
      bad += r.bad;
    }
  }
  // Enough cells read, and enough hurt, that the second line was busy.
  EXPECT_GT(checked, 3000);
  EXPECT_GT(bad, 50);
}

}  // namespace
}  // namespace gs::test
