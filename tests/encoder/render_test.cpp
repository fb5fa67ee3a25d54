#include "encoder/render.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/status.h"
#include "encoder/bitmapfile.h"
#include "encoder/geometry.h"
#include "encoder/printdata.h"
#include "jobfixture.h"

using namespace gs;
using namespace gs::test;

namespace {

const std::filesystem::path reference = GS_REFERENCE_DIR;

struct Referencecase {
  const char* input;
  std::vector<const char*> pages;
  int compression;
  int redundancy;
  int printborder;
  int ppi;  // printer resolution, 0 = none known
  std::uint32_t attributes;
};

class Referencepages : public testing::TestWithParam<Referencecase> {
 protected:
  void SetUp() override { Resetstate(); }
  void TearDown() override { Resetstate(); }
};

// The strongest check there is: pages of an independent encoder of the same
// format, for the same input and settings, must come out byte for byte.
TEST_P(Referencepages, pagesMatchTheIndependentEncoderByteForByte) {
  const Referencecase& c = GetParam();
  resx = resy = c.ppi;
  const auto file = Readfile(reference / c.input);
  ASSERT_FALSE(file.empty());
  Tempdir dir;
  const std::string stem = std::filesystem::path(c.pages[0]).stem().string();
  const std::string base = c.pages.size() > 1 ? stem.substr(0, stem.size() - 5) : stem;
  t_printdata pd;
  t_jobinput in;
  in.name = std::string("/some/folder/") + c.input;
  in.compression = c.compression;
  in.redundancy = c.redundancy;
  in.printborder = c.printborder;
  in.attributes = c.attributes;
  Preparejob(pd, file, in, (dir.Path() / (base + ".bmp")).string());
  Runlayoutandpages(pd);
  ASSERT_EQ(pd.step, 8) << Getlaststatus().text;
  ASSERT_EQ(pd.pagefiles.size(), c.pages.size());
  for (std::size_t i = 0; i < c.pages.size(); i++) {
    EXPECT_EQ(std::filesystem::path(pd.pagefiles[i]).filename(), c.pages[i]);
    const auto ours = Readfile(pd.pagefiles[i]);
    const auto theirs = Readfile(reference / c.pages[i]);
    ASSERT_EQ(ours.size(), theirs.size()) << c.pages[i];
    std::size_t first = 0;
    while (first < ours.size() && ours[first] == theirs[first]) first++;
    EXPECT_EQ(first, ours.size()) << c.pages[i] << " differs first at byte " << first;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, Referencepages,
    testing::Values(Referencecase{"small.bin", {"small.bmp"}, 0, 5, 0, 0, 0x20},
                    Referencecase{"multi.bin", {"multi_0001.bmp", "multi_0002.bmp", "multi_0003.bmp"}, 0, 5, 0, 0, 0x20},
                    Referencecase{"border.bin", {"border.bmp"}, 0, 2, 1, 0, 0x20},
                    Referencecase{"hires.bin", {"hires.bmp"}, 0, 5, 0, 600, 0x20},
                    Referencecase{"text.txt", {"text.bmp"}, 9, 5, 0, 0, 0x21}),
    [](const testing::TestParamInfo<Referencecase>& p) {
      return std::filesystem::path(p.param.input).stem().string();
    });

}  // namespace
