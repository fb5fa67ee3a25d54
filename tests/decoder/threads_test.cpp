// Cells read on many threads give what one thread gives: the same quality
// map, the same blocks for the file slots and the same restored file, on a
// clean page and on a damaged one, in best quality and in normal mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "bmpfixture.h"
#include "decoder/bitmapinput.h"
#include "decoder/recognizebits.h"
#include "base/workerpool.h"
#include "fileproc/fileproc.h"
#include "pagedecode.h"

namespace gs::test {
namespace {

struct t_grey {
  t_greypixels pixels;  // row 0 = bottom
  int sizex = 0, sizey = 0;
};

// What the job hands on for one page.
struct t_outcome {
  t_pageresult page;
  int ngood = 0, nbad = 0, nsuper = 0;
  std::uint32_t nrestored = 0;
  std::vector<t_block> blocks;
  t_superblock superblock = {};
};

t_grey Loadgrey(const std::string& path) {
  bestquality = 1;
  t_grey g;
  if (Decodebitmap(path.c_str()) != 0) return g;
  g.pixels = procdata.data;
  g.sizex = procdata.sizex;
  g.sizey = procdata.sizey;
  Freeprocdata(procdata);
  return g;
}

// Scattered noise and a thin line; when `heavy`, also a dark stroke across
// the page and a light patch: cells that need corrections, cells that cannot
// be read.
t_grey Damaged(t_grey g, bool heavy) {
  auto at = [&](int x, int y) -> std::uint8_t& {
    return g.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.sizex) + static_cast<std::size_t>(x)];
  };
  for (int y = 0; y < g.sizey; y++) {
    const int x = y * g.sizex / g.sizey;
    for (int d = 0; heavy && d < 3; d++) at(std::min(x + d, g.sizex - 1), y) = 0;
    at(std::min(g.sizex / 3 + y % 7, g.sizex - 1), y) = 20;
  }
  for (int y = g.sizey / 2; heavy && y < g.sizey / 2 + 300; y++)
    for (int x = g.sizex / 2; x < g.sizex / 2 + 260; x++) at(x, y) = 255;
  std::mt19937 rng(13);
  for (int k = 0; k < g.sizex * g.sizey / 100; k++) {
    const int x = static_cast<int>(rng() % static_cast<unsigned>(g.sizex));
    const int y = static_cast<int>(rng() % static_cast<unsigned>(g.sizey));
    at(x, y) = static_cast<std::uint8_t>(255 - at(x, y));
  }
  return g;
}

// An 8-bit bitmap file of the grey image (widths of the reference pages are
// multiples of 4, so rows need no padding).
std::vector<std::uint8_t> Greybmpfile(const t_grey& g) {
  std::vector<std::uint8_t> b = {'B', 'M'};
  const std::uint64_t offset = 14 + 40 + 1024;
  Put(b, offset + g.pixels.size(), 4);
  Put(b, 0, 4);
  Put(b, offset, 4);
  for (const std::uint64_t v : {40, g.sizex, g.sizey}) Put(b, v, 4);
  Put(b, 1, 2);
  Put(b, 8, 2);
  for (int i = 0; i < 6; i++) Put(b, 0, 4);
  for (int i = 0; i < 256; i++) Put(b, static_cast<std::uint64_t>(i) * 0x010101u, 4);
  b.insert(b.end(), g.pixels.begin(), g.pixels.end());
  return b;
}

t_outcome Decodewith(int threads, const t_grey& g, bool bestq = true) {
  Setworkerthreads(threads);
  bestquality = bestq ? 1 : 0;
  lastgood = 0;  // normal mode carries it from page to page
  Startbitmapdecoding(procdata, g.pixels, g.sizex, g.sizey);
  t_outcome o;
  o.page = Runpage(procdata);
  o.ngood = procdata.ngood;
  o.nbad = procdata.nbad;
  o.nsuper = procdata.nsuper;
  o.nrestored = procdata.nrestored;
  o.blocks.assign(procdata.blocklist.begin(), procdata.blocklist.begin() + std::max(procdata.ngood, 0));
  o.superblock = procdata.superblock;
  Freeprocdata(procdata);
  for (int i = 0; i < NFILE; i++) Closefproc(i);
  return o;
}

void Expectsame(const t_outcome& one, const t_outcome& many, int threads) {
  SCOPED_TRACE(std::to_string(threads) + " threads");
  EXPECT_EQ(one.page.error, many.page.error);
  EXPECT_EQ(one.page.quality, many.page.quality);
  EXPECT_EQ(one.ngood, many.ngood);
  EXPECT_EQ(one.nbad, many.nbad);
  EXPECT_EQ(one.nsuper, many.nsuper);
  EXPECT_EQ(one.nrestored, many.nrestored);
  ASSERT_EQ(one.blocks.size(), many.blocks.size());
  for (std::size_t i = 0; i < one.blocks.size(); i++) {
    EXPECT_EQ(one.blocks[i].addr, many.blocks[i].addr) << "block " << i;
    EXPECT_EQ(one.blocks[i].recsize, many.blocks[i].recsize) << "block " << i;
    EXPECT_EQ(std::memcmp(one.blocks[i].data, many.blocks[i].data, DATA_BYTES), 0) << "block " << i;
  }
  EXPECT_EQ(std::memcmp(&one.superblock, &many.superblock, sizeof one.superblock), 0);
}

class Threads : public ::testing::Test {
 protected:
  void TearDown() override {
    Setworkerthreads(0);
    Defaultsettings();
  }
};

int Allcores() { return std::max(4, static_cast<int>(std::thread::hardware_concurrency())); }

TEST_F(Threads, cleanPageReadsTheSameOnEveryThreadCount) {
  const t_grey g = Loadgrey(Referencepage("multi_0001.bmp"));
  ASSERT_FALSE(g.pixels.empty());
  const t_outcome one = Decodewith(1, g);
  ASSERT_EQ(one.page.Good(), 28 * 45);
  for (int n : {2, Allcores()}) Expectsame(one, Decodewith(n, g), n);
  // Normal mode too: a cell read from another threshold start is read again.
  const t_outcome fast = Decodewith(1, g, false);
  Expectsame(fast, Decodewith(Allcores(), g, false), Allcores());
}

TEST_F(Threads, damagedPageReadsTheSameOnEveryThreadCount) {
  const t_grey g = Damaged(Loadgrey(Referencepage("multi_0001.bmp")), true);
  ASSERT_FALSE(g.pixels.empty());
  const t_outcome one = Decodewith(1, g);
  // The damage must show: corrected cells and unreadable ones.
  ASSERT_GT(one.page.Count(1, 16), 20);
  ASSERT_GT(one.page.Bad(), 10);
  for (int n : {3, Allcores()}) Expectsame(one, Decodewith(n, g), n);
  const t_outcome fast = Decodewith(1, g, false);
  Expectsame(fast, Decodewith(Allcores(), g, false), Allcores());
}

// The restored file, through the command line, with the thread count from
// the environment: there the next page is read and searched while the cells
// of the one before are read, and every page still reports in its turn.
TEST_F(Threads, restoredFilesAreTheSameOnEveryThreadCount) {
  Tempdir dir;
  std::vector<std::string> pages;
  for (const char* name : {"multi_0001.bmp", "multi_0002.bmp", "multi_0003.bmp"})
    pages.push_back(Referencepage(name));
  // The second page damaged, so that the file needs its recovery blocks.
  t_grey g = Damaged(Loadgrey(pages[1]), false);
  ASSERT_FALSE(g.pixels.empty());
  pages[1] = dir.File("damaged.bmp");
  Writefile(pages[1], Greybmpfile(g));
  // Among them a page that cannot be opened and one without a grid.
  t_grey blank;
  blank.sizex = blank.sizey = 400;
  blank.pixels.assign(400 * 400, 255);
  const std::string blankpage = dir.File("blank.bmp");
  Writefile(blankpage, Greybmpfile(blank));
  pages.insert(pages.begin() + 1, dir.File("missing.bmp"));
  pages.insert(pages.begin() + 3, blankpage);
  std::string args;
  for (const std::string& p : pages) args += " '" + p + "'";
  std::vector<std::string> outputs;
  std::vector<std::vector<std::uint8_t>> files;
  for (int n : {1, Allcores()}) {
    const std::string out = dir.File("out" + std::to_string(n));
    ASSERT_TRUE(test::Run("mkdir -p '" + out + "'"));
    const std::string cmd = "GLYPHSAFE_THREADS=" + std::to_string(n) + " '" + GS_CLI + "' decode" + args + " -o '" +
                            out + "' > '" + out + ".txt' 2>&1 </dev/null";
    const bool ran = test::Run(cmd);
    const std::vector<std::uint8_t> text = Readfile(out + ".txt");
    outputs.emplace_back(text.begin(), text.end());
    EXPECT_TRUE(ran) << n << " threads: " << outputs.back();
    // Paths differ by the folder; the verdicts must not.
    std::string& o = outputs.back();
    for (std::size_t at; (at = o.find(out)) != std::string::npos;) o.replace(at, out.size(), "OUT");
    files.push_back(Readfile(out + "/multi.bin"));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_NE(outputs[0].find("all bad blocks successfully restored"), std::string::npos) << outputs[0];
  // A line per page in the order given, each with what its own page gave.
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = outputs[1].find('\n', at)) != std::string::npos; at = end + 1)
    if (outputs[1].compare(at, 1, "/") == 0) lines.push_back(outputs[1].substr(at, end - at));
  ASSERT_EQ(lines.size(), pages.size()) << outputs[1];
  for (std::size_t i = 0; i < pages.size(); i++) EXPECT_EQ(lines[i].rfind(pages[i] + ":", 0), 0u) << lines[i];
  EXPECT_NE(lines[1].find("Unable to open"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[3].find("Page processed"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[3].find("no result"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("Page processed"), std::string::npos) << lines[4];
  // A page taken over reuses the memory of the page before (image, cell
  // records, reading slots): the damaged page and a clean one give the same
  // counts in either order.
  std::vector<std::string> counts;
  for (const auto& order : {std::vector<std::size_t>{2, 4}, std::vector<std::size_t>{4, 2}}) {
    const std::string out = dir.File("order" + std::to_string(order[0]));
    ASSERT_TRUE(test::Run("mkdir -p '" + out + "'"));
    std::string cmd = "'" + std::string(GS_CLI) + "' decode --json";
    for (std::size_t i : order) cmd += " '" + pages[i] + "'";
    test::Run(cmd + " -o '" + out + "' > '" + out + ".json' 2>/dev/null </dev/null");
    const std::vector<std::uint8_t> text = Readfile(out + ".json");
    const std::string json(text.begin(), text.end());
    // The file's counts, up to where the runs differ by their folder.
    const std::size_t from = json.find("\"files\""), to = json.find("\"saved\"");
    counts.push_back(from < to && to != std::string::npos ? json.substr(from, to - from) : json);
  }
  EXPECT_NE(counts[0].find("\"goodblocks\""), std::string::npos) << counts[0];
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_FALSE(files[0].empty());
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[1], Readfile(Referencepage("multi.bin")));
}

}  // namespace
}  // namespace gs::test
