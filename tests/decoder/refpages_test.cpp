// Whole pages through the decoder: the reference pages as written, and
// realistic scans of them made with ImageMagick.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pagedecode.h"

namespace gs::test {
namespace {

struct t_refpage {
  const char* file;
  int cols, rows;  // cells of the printed grid
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const t_refpage& p, std::ostream* os) { *os << p.file; }

// Cells per page follow from the layout: 35 dot pitches per cell, 2 px dots
// at 300 ppi (3 px at 600 ppi), 25 px filler, or 16 pitches with a border.
const t_refpage refpages[] = {
    {"small.bmp", 28, 3},       {"multi_0001.bmp", 28, 45}, {"multi_0002.bmp", 28, 45},
    {"multi_0003.bmp", 28, 7},  {"border.bmp", 28, 19},     {"hires.bmp", 38, 11},
    {"text.bmp", 28, 3},        {"secret.bmp", 28, 3},
};

class Referencepages : public ::testing::TestWithParam<std::tuple<t_refpage, bool>> {};

TEST_P(Referencepages, everyCellOfTheGridIsGood) {
  const auto [page, bestq] = GetParam();
  const t_pageresult r = Decodepagefile(Referencepage(page.file), bestq);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.Bad(), 0);
  EXPECT_EQ(r.Good(), page.cols * page.rows);
}

INSTANTIATE_TEST_SUITE_P(Pages, Referencepages,
                         ::testing::Combine(::testing::ValuesIn(refpages), ::testing::Bool()),
                         [](const auto& param) {
                           std::string n = std::get<0>(param.param).file;
                           n = n.substr(0, n.find('.'));
                           return n + (std::get<1>(param.param) ? "_best" : "_normal");
                         });

}  // namespace
}  // namespace gs::test
