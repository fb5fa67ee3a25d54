// Scans of a reference page made with ImageMagick: twice the resolution (a
// 600 dpi scan of a 300 ppi page), turned, blurred, noisy, through JPEG, and
// with a dark blotch. Each case states the share of the page's cells that
// must be read. The page is the left half of small.bmp, 14 x 3 cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include <ostream>
#include <string>

#include <unistd.h>

#include "pagedecode.h"

namespace gs::test {
namespace {

constexpr int PAGE_COLS = 14, PAGE_ROWS = 3;
constexpr int PAGE_CELLS = PAGE_COLS * PAGE_ROWS;

// The page on its sheet (white paper above and below), scanned at twice its
// resolution; in the 2x picture, grid line k lies at 50 + 140 k pixels from
// the left and 450 + 140 k from the top.
const char* const scan2x =
    "-crop 1031x261+0+0 +repage -bordercolor white -border 0x200 -filter Triangle -resize 200%";

// Cells 5..7 of rows 0 and 1, lines included, under a dark blotch.
constexpr int BLOTCHED = 6;
bool Blotched(int col, int row) { return col >= 5 && col <= 7 && row <= 1; }

struct t_scan {
  const char* name;
  std::string effects;  // convert options after the 2x scaling
  bool jpeg;            // saved through JPEG at quality 60
  const char* type;     // BMP pixel format
  double normal, best;  // share of cells that must be good
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const t_scan& s, std::ostream* os) { *os << s.name; }

const t_scan scans[] = {
    {"plain2x", "", false, "TrueColor", 1.0, 1.0},
    {"turned_plus1", "-background white -rotate 1", false, "TrueColor", 1.0, 1.0},
    {"turned_minus1", "-background white -rotate -1", false, "TrueColor", 1.0, 1.0},
    {"turned_plus3", "-background white -rotate 3", false, "TrueColor", 1.0, 1.0},
    {"turned_minus3", "-background white -rotate -3", false, "TrueColor", 1.0, 1.0},
    {"blurred", "-gaussian-blur 0x1", false, "TrueColor", 1.0, 1.0},
    {"noisy", "-seed 7 -attenuate 0.5 +noise Gaussian", false, "TrueColor", 1.0, 1.0},
    {"jpeg60", "-background white -rotate 1 -gaussian-blur 0x1", true, "TrueColor", 1.0, 1.0},
    {"blotch", "-fill gray20 -draw 'rectangle 758,458 1162,722'", false, "TrueColor",
     double(PAGE_CELLS - BLOTCHED - 3) / PAGE_CELLS, double(PAGE_CELLS - BLOTCHED - 3) / PAGE_CELLS},
    {"realistic24", "-background white -rotate -3 -gaussian-blur 0x1 -seed 3 -attenuate 0.4 +noise Gaussian", true,
     "TrueColor", 0.95, 0.95},
    {"realistic8", "-background white -rotate -3 -gaussian-blur 0x1 -seed 3 -attenuate 0.4 +noise Gaussian", true,
     "Palette", 0.95, 0.95},
    {"realistic_plus1", "-background white -rotate 1 -gaussian-blur 0x1 -seed 5 -attenuate 0.4 +noise Gaussian", true,
     "TrueColor", 0.95, 0.95},
};

std::string Quoted(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// Makes the scan on first use and keeps it in the build tree, named after its
// recipe, so that tests run in separate processes share one conversion.
// A scan is written under a private name and renamed into place.
std::string Scanfile(const t_scan& s) {
  const std::string src = Referencepage("small.bmp");
  std::string cmd = std::string(GS_CONVERT) + " " + Quoted(src) + " " + scan2x + " " + s.effects + " ";
  const std::string dir = std::string(GS_BINARY_DIR) + "/scans";
  const std::string out = dir + "/" + s.name + "-" + std::to_string(std::hash<std::string>{}(cmd + s.type + (s.jpeg ? "j" : "")) % 1000000);
  const std::string bmp = out + ".bmp";
  if (std::filesystem::exists(bmp)) return bmp;
  std::filesystem::create_directories(dir);
  const std::string tmp = out + "." + std::to_string(getpid());
  if (s.jpeg) cmd += "-quality 60 " + Quoted("JPEG:" + tmp + ".jpg") + " && " + GS_CONVERT + " " + Quoted(tmp + ".jpg") + " ";
  cmd += std::string("-colorspace Gray -depth 8 +dither -type ") + s.type + " -compress None " + Quoted("BMP3:" + tmp);
  const bool made = std::system(("sh -c " + Quoted(cmd)).c_str()) == 0;
  std::error_code ec;
  std::filesystem::remove(tmp + ".jpg", ec);
  if (made) std::filesystem::rename(tmp, bmp, ec);
  return bmp;
}

class Scans : public ::testing::TestWithParam<t_scan> {
 protected:
  static std::string Path(const t_scan& s) { return Scanfile(s); }
};

TEST_P(Scans, readsTheStatedShareOfCells) {
  const t_scan& s = GetParam();
  ASSERT_TRUE(std::filesystem::exists(Path(s))) << Path(s);
  for (bool bestq : {false, true}) {
    SCOPED_TRACE(bestq ? "best quality" : "normal");
    const t_pageresult r = Decodepagefile(Path(s), bestq);
    ASSERT_EQ(r.error, "");
    const double need = bestq ? s.best : s.normal;
    EXPECT_GE(r.Good(), static_cast<int>(std::ceil(need * PAGE_CELLS - 1e-9)))
        << r.Good() << " good, " << r.Bad() << " unreadable of " << PAGE_CELLS;
    EXPECT_LE(r.Good(), PAGE_CELLS);
  }
}

// The quality maps these scans gave before the decoder had a second line of
// reading: "name mode nx ny" and the map row by row, 255 for no frame.
std::map<std::string, std::vector<int>> Firstreadingmaps() {
  std::map<std::string, std::vector<int>> maps;
  std::ifstream f(std::string(GS_SOURCE_DIR) + "/tests/data/scanmaps.txt");
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string name;
    int mode = 0;
    in >> name >> mode;
    std::vector<int> v;
    for (int x; in >> x;) v.push_back(x);
    maps[name + (mode != 0 ? " best" : " normal")] = v;
  }
  return maps;
}

TEST_P(Scans, cellsTheFirstReadingReadsReadAsBefore) {
  const t_scan& s = GetParam();
  static const auto maps = Firstreadingmaps();
  for (bool bestq : {false, true}) {
    const auto it = maps.find(std::string(s.name) + (bestq ? " best" : " normal"));
    ASSERT_NE(it, maps.end()) << s.name;
    const std::vector<int>& before = it->second;
    const t_pageresult r = Decodepagefile(Path(s), bestq);
    ASSERT_GE(before.size(), 2u);
    ASSERT_EQ(r.nx, before[0]);
    ASSERT_EQ(r.ny, before[1]);
    ASSERT_EQ(r.quality.size() + 2, before.size());
    for (std::size_t i = 0; i < r.quality.size(); i++) {
      if (before[i + 2] > 16) continue;  // the second line may read it now
      EXPECT_EQ(r.quality[i], before[i + 2]) << (bestq ? "best, " : "normal, ") << "cell " << i;
    }
  }
}

TEST_F(Scans, blotchLosesOnlyItsCellsAndTheirNeighbours) {
  // A cell's window reaches 0.4 cells beyond its lines, so a neighbour whose
  // margin lies in the blotch may lose its frame too; nothing further away.
  const t_pageresult r = Decodepagefile(Path(scans[8]), false);
  ASSERT_EQ(r.error, "");
  // The page's top-left cell is good: the first good cell of the map.
  int first = 0;
  while (first < static_cast<int>(r.quality.size()) && !(r.quality[first] >= 0 && r.quality[first] <= 16)) first++;
  const int c0 = first % r.nx, r0 = first / r.nx;
  ASSERT_LE(c0 + PAGE_COLS, r.nx);
  ASSERT_LE(r0 + PAGE_ROWS, r.ny);
  int lost = 0;
  for (int row = 0; row < PAGE_ROWS; row++)
    for (int col = 0; col < PAGE_COLS; col++) {
      const int q = r.quality[(r0 + row) * r.nx + c0 + col];
      const bool good = q >= 0 && q <= 16;
      bool near = false;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) near = near || Blotched(col + dx, row + dy);
      if (Blotched(col, row)) {
        EXPECT_FALSE(good) << col << "," << row;
      } else if (!near) {
        EXPECT_TRUE(good) << col << "," << row;
      }
      lost += !good;
    }
  EXPECT_GE(lost, BLOTCHED);
  EXPECT_LE(lost, BLOTCHED + 3) << "only the row below shares a long edge with the blotch";
}

TEST_F(Scans, paletteAndTrueColourScansReadAlike) {
  const t_pageresult a = Decodepagefile(Path(scans[9]), false);
  const t_pageresult b = Decodepagefile(Path(scans[10]), false);
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(a.quality, b.quality);
  EXPECT_EQ(a.xstep, b.xstep);
  EXPECT_EQ(a.yangle, b.yangle);
}

TEST_F(Scans, turnedPagesGiveTheirAngle) {
  // ImageMagick turns clockwise. With y growing upwards, a clockwise turn
  // moves the vertical lines right going up and the horizontal lines down
  // going right.
  const t_pageresult p = Decodepagefile(Path(scans[3]), false);  // +3 degrees
  const t_pageresult m = Decodepagefile(Path(scans[4]), false);  // -3 degrees
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(m.error, "");
  EXPECT_NEAR(p.yangle, -std::tan(3 * std::numbers::pi / 180), 2.5 / 1024);
  EXPECT_NEAR(m.yangle, std::tan(3 * std::numbers::pi / 180), 2.5 / 1024);
  EXPECT_NEAR(p.xangle, std::tan(3 * std::numbers::pi / 180), 2.5 / 1024);
  EXPECT_NEAR(m.xangle, -std::tan(3 * std::numbers::pi / 180), 2.5 / 1024);
  EXPECT_NEAR(p.xstep, 140, 0.5);
  EXPECT_EQ(p.Good(), PAGE_CELLS);
  EXPECT_EQ(m.Good(), PAGE_CELLS);
  EXPECT_NEAR(p.ystep, 140, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Small, Scans, ::testing::ValuesIn(scans),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace gs::test
