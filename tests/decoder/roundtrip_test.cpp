// Pages written by the encoder (the command line, several settings) decode
// with every cell of their grid good and give the data stream back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "decoder/procdata.h"
#include "pagedecode.h"

namespace gs::test {
namespace {

// Encodes pseudo-random bytes with the command line tool, decodes the pages it reports inside the
// test process and rebuilds the stream from the decoded blocks. One settings case drives both
// sides: Encode turns it into options, and Geometry derives from the same numbers how many cells a
// page must hold. Decodepagefile leaves its findings in the shared procdata, so each page is
// counted and its blocks copied out before the next is decoded.
struct t_settings {
  const char* name;
  int dpi, dotpercent, redundancy;
  bool border;
  int bytes;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const t_settings& s, std::ostream* os) { *os << s.name; }

// dpi 200 and 150 give 2-pixel dot pitches at 300 ppi (one dot size), 100
// gives 3 (two dot sizes), 75 gives 4 (three), 60 gives 5 (four).
const t_settings settingcases[] = {
    {"defaults", 200, 70, 5, false, 4000},  {"full_dots", 150, 100, 5, false, 3000},
    {"pitch3_half_dots", 100, 50, 5, false, 3000}, {"pitch4", 75, 70, 3, false, 2500},
    {"pitch5", 60, 80, 5, false, 2500},     {"redundancy2_border", 200, 70, 2, true, 5000},
    {"redundancy10", 200, 60, 10, false, 6000},
};

struct t_geometry {
  int dx, px, gridborder;
};

// Dot pitch, dot size and filler of a bitmap page at 300 pixels per inch.
t_geometry Geometry(const t_settings& s) {
  // Integer division, raised to at least 2: 300 / 200 is 1 and becomes 2, while 300 / 60 gives 5.
  const int dx = std::max(2, 300 / s.dpi);
  // Products under 200 give one pixel, so a small percentage cannot round down to no dot: 2 * 70 =
  // 140 gives 1, 4 * 70 = 280 gives 2.
  const int px = dx * s.dotpercent >= 200 ? dx * s.dotpercent / 100 : 1;
  return {dx, px, s.border ? 16 * dx : 25};
}

class Roundtrip : public ::testing::TestWithParam<std::tuple<t_settings, bool>> {
 protected:
  void SetUp() override {
    std::string d = (std::filesystem::temp_directory_path() / "gs-roundtrip-XXXXXX").string();
    ASSERT_NE(mkdtemp(d.data()), nullptr);
    dir = d;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

// Returns one path per non-empty line the tool prints; the list is empty when the tool cannot
// start or exits with an error.
std::vector<std::string> Encode(const std::string& input, const std::string& out, const t_settings& s) {
  // Compression 0 matters because the test expects the input bytes unchanged at the start of the
  // stream; Geometry assumes the 300 ppi.
  const std::string cmd = std::string(GS_CLI) + " encode '" + input + "' -o '" + out + "' --compression 0 --ppi 300" +
                          " --dpi " + std::to_string(s.dpi) + " --dot-percent " + std::to_string(s.dotpercent) +
                          " --redundancy " + std::to_string(s.redundancy) + (s.border ? " --border" : "");
  std::vector<std::string> pages;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return pages;
  char line[4096];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (!l.empty()) pages.push_back(l);
  }
  if (pclose(p) != 0) pages.clear();
  return pages;
}

TEST_P(Roundtrip, everyCellGoodAndTheStreamComesBack) {
  const auto [s, bestq] = GetParam();
  std::vector<std::uint8_t> input(static_cast<std::size_t>(s.bytes));
  std::mt19937 rng(static_cast<unsigned>(s.bytes + s.dpi));
  for (auto& b : input) b = static_cast<std::uint8_t>(rng());
  const std::string in = dir + "/input.bin";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool reads it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), input.size());

  const std::vector<std::string> pages = Encode(in, dir + "/page.bmp", s);
  ASSERT_FALSE(pages.empty());
  const t_geometry g = Geometry(s);
  std::vector<std::uint8_t> stream;
  std::vector<bool> have;
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    const t_pageresult r = Decodepagefile(page, bestq);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.Bad(), 0);
    // The printed grid: 35 dot pitches per cell inside the filler.
    const int cols = (procdata.sizex - g.px - 2 * g.gridborder) / (35 * g.dx);
    // With pitch 2, dot 1 and filler 25, a height of 261 gives (261 - 1 - 50) / 70 = 3 rows.
    const int rows = (procdata.sizey - g.px - 2 * g.gridborder) / (35 * g.dx);
    EXPECT_EQ(r.Good(), cols * rows);
    ASSERT_NE(procdata.superblock.addr, 0u);
    stream.resize(procdata.superblock.datasize);
    // Rounded up to whole blocks: 4000 bytes need 45 blocks of 90.
    have.resize((stream.size() + 89) / 90);
    for (int i = 0; i < procdata.ngood; i++) {
      const t_block& b = procdata.blocklist[i];
      // An address at or past the end must be skipped, or the subtraction below would wrap.
      if (b.recsize != 0 || b.addr >= stream.size()) continue;
      const std::size_t n = std::min<std::size_t>(90, stream.size() - b.addr);
      std::memcpy(stream.data() + b.addr, b.data, n);
      have[b.addr / 90] = true;
    }
  }
  EXPECT_EQ(std::count(have.begin(), have.end(), false), 0) << "data blocks missing";
  // The stream may be longer than the input; if it were shorter, memcmp would read past its end.
  ASSERT_GE(stream.size(), input.size());
  EXPECT_EQ(std::memcmp(stream.data(), input.data(), input.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, Roundtrip,
                         ::testing::Combine(::testing::ValuesIn(settingcases), ::testing::Bool()),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "_best" : "_normal");
                         });

}  // namespace
}  // namespace gs::test
