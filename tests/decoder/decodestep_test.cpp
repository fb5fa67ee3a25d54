#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "base/shellhooks.h"
#include "base/status.h"
#include "codec/crc16.h"
#include "decoder/bitmapinput.h"
#include "decoder/decodestages.h"
#include "decoder/procdata.h"
#include "decoder/qualitymap.h"
#include "tests/decoder/bmpfixture.h"

namespace gs {
namespace {

// What the stand-ins saw; one instance per test.
struct t_record {
  std::vector<std::string> calls;                               // stages in the order called
  // Keyed by (x, y). The int is the stage's result: -1 no frame, 0 to 16 the corrected bytes of a
  // good block, 17 unreadable.
  std::map<std::pair<int, int>, std::pair<int, t_data>> cells;  // scripted Decodeblock results
  std::vector<t_block> added;
  std::vector<int> finished;  // slot, ngood, nbad, nrestored
  t_superblock page{};
  std::vector<std::pair<int, int>> displayed;
  int buttons = 0;
  int slot = 2;
};
t_record* rec;

void Fakegrid(t_procdata& pd) {
  rec->calls.push_back("gridposition");
  pd.step++;
}
void Fakeintensity(t_procdata& pd) {
  rec->calls.push_back("gridintensity");
  pd.step++;
}
// With a step of 100 the 500 pixel wide test page gets 500 / 100 = 5 columns; Fakeyangle gives 400
// / 100 = 4 rows.
void Fakexangle(t_procdata& pd) {
  rec->calls.push_back("xangle");
  pd.xpeak = 30;
  pd.xstep = 100;
  pd.step++;
}
void Fakeyangle(t_procdata& pd) {
  rec->calls.push_back("yangle");
  pd.ypeak = 40;
  pd.ystep = 100;
  pd.step++;
}
// A cell missing from the script counts as having no frame, and *block is then left untouched.
int Fakedecode(t_procdata&, int x, int y, t_data* block) {
  auto it = rec->cells.find({x, y});
  if (it == rec->cells.end()) return -1;
  *block = it->second.second;
  return it->second.first;
}
int Fakestart(const t_superblock& sb) {
  rec->page = sb;
  rec->calls.push_back("startnextpage");
  return rec->slot;
}
// Checks on every call that the block goes to the slot Fakestart handed out. Additions are kept in
// `added`, not in `calls`, so the order lists in the tests don't show them.
int Fakeadd(const t_block& b, int slot) {
  EXPECT_EQ(slot, rec->slot);
  rec->added.push_back(b);
  return 0;
}
int Fakefinish(int slot, int ngood, int nbad, std::uint32_t nrestored) {
  rec->calls.push_back("finishpage");
  rec->finished = {slot, ngood, nbad, static_cast<int>(nrestored)};
  return 0;
}

// Leaves ngroup at 0, so a group size seen later in a test doesn't come from here.
t_data Superblock(const char* name, int page) {
  t_superblock sb{};
  sb.datasize = 5008;
  sb.pagesize = 9000;
  sb.origsize = 5000;
  sb.page = static_cast<std::uint16_t>(page);
  Setsuperblockname(sb, name);
  t_data b{};
  Packsuperblock(sb, b);
  return b;
}
// Only the address and the data are filled in: the scripted result, not the content, tells the job
// whether the block was readable.
t_data Datablock(std::uint32_t addr, std::uint8_t fill) {
  t_data b{};
  b.addr = addr;
  std::memset(b.data, fill, DATA_BYTES);
  return b;
}

class DecodestepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = &record;
    // Copied before the table is overwritten; TearDown and the tests that need the real stages put
    // this copy back.
    saved = Decodestages();
    // The initialisers go by position, so they must stay in the order of the fields of
    // t_decodestages.
    Decodestages() = {Fakegrid, Fakeintensity, Fakexangle, Fakeyangle, Fakedecode, Fakestart, Fakeadd, Fakefinish};
    Shellhooks().displayblockimage = [](const t_procdata* pd, int x, int y, int, const t_data*) {
      if (pd != nullptr) rec->displayed.emplace_back(x, y);
    };
    Shellhooks().updatebuttons = [] { rec->buttons++; };
    Statusline().exists = true;
    Clearlaststatus();
  }
  void TearDown() override {
    Decodestages() = saved;
    Shellhooks() = t_shellhooks{};
    Statusline().exists = false;
    Freeprocdata(procdata);
    procdata = t_procdata{};
    Initqualitymap(0, 0);
  }
  // A 500 x 400 page: with the fake grid 5 x 4 cells.
  void Startpage() { Startbitmapdecoding(procdata, t_greypixels(500 * 400, 200), 500, 400); }
  // Steps until the job is idle; returns the steps taken.
  int Runpage(int limit = 1000) {
    // The limit ends the loop if a job never gets idle, so that the test fails instead of hanging.
    int n = 0;
    while (procdata.step != 0 && n < limit) {
      Nextdataprocessingstep(procdata);
      n++;
    }
    return n;
  }
  // Asks twice: the first call, without a buffer, only fetches the map's size, the second copies
  // the cells and returns their number. A negative return gives an empty map. Cell (x, y) is at
  // index y * nx + x.
  std::vector<std::uint8_t> Map() {
    int nx = 0, ny = 0;
    Controlexportqualitymap(nullptr, 0, &nx, &ny);
    std::vector<std::uint8_t> m(static_cast<std::size_t>(nx * ny));
    int n = Controlexportqualitymap(m.data(), nx * ny, nullptr, nullptr);
    m.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return m;
  }

  t_record record;
  t_decodestages saved;
};

// The script holds one cell of each kind: no frame, unreadable, superblock, data block, recovery
// block. The 27 steps are five up to the end of the search, one to prepare, one for each of the 20
// cells and one to file the page.
TEST_F(DecodestepTest, fullPage_handsSuperblockAndGoodBlocksToTheSlotInListOrder) {
  record.cells[{0, 0}] = {-1, {}};
  record.cells[{1, 0}] = {17, {}};  // first result: shown
  record.cells[{2, 0}] = {3, Superblock("small.bin", 1)};
  record.cells[{3, 0}] = {0, Datablock(90, 0xA1)};
  record.cells[{4, 0}] = {5, Datablock(Recoveryaddr(0, 5), 0xB2)};
  record.cells[{0, 3}] = {1, Superblock("small.bin", 1)};
  record.cells[{4, 3}] = {16, Datablock(450, 0xC3)};
  Startpage();
  int steps = Runpage();
  EXPECT_EQ(steps, 5 + 1 + 5 * 4 + 1);
  EXPECT_EQ(procdata.step, 0);
  EXPECT_EQ(procdata.nposx, 5);
  EXPECT_EQ(procdata.nposy, 4);
  EXPECT_EQ(procdata.ngood, 3);
  EXPECT_EQ(procdata.nbad, 1);
  EXPECT_EQ(procdata.nsuper, 2);
  // Corrected bytes of superblocks count as well; the 17 of the unreadable cell does not.
  EXPECT_EQ(procdata.nrestored, 3u + 0 + 5 + 1 + 16);
  // Superblock() leaves this at 0; 5 is the group size carried by the recovery block's address.
  EXPECT_EQ(procdata.superblock.ngroup, 5);
  // Cell (0, 0) has no frame and doesn't count as a result, so the first one shown is (1, 0),
  // although it is unreadable.
  EXPECT_EQ(record.displayed, (std::vector<std::pair<int, int>>{{1, 0}}));

  const std::vector<std::string> order = {"gridposition", "gridintensity", "xangle",
                                          "yangle",       "startnextpage", "finishpage"};
  EXPECT_EQ(record.calls, order);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.page.name), "small.bin");
  EXPECT_EQ(record.page.datasize, 5008u);
  EXPECT_EQ(record.page.ngroup, 5);
  ASSERT_EQ(record.added.size(), 3u);
  EXPECT_EQ(record.added[0].addr, 90u);
  EXPECT_EQ(record.added[0].recsize, 0u);
  EXPECT_EQ(record.added[0].data[89], 0xA1);
  EXPECT_EQ(record.added[1].addr, 0u);
  // A recovery block arrives with its address split up: the start of its group in addr, and the
  // bytes the group covers, 5 x 90 = 450, in recsize. A data block has recsize 0.
  EXPECT_EQ(record.added[1].recsize, 450u);
  EXPECT_EQ(record.added[1].data[0], 0xB2);
  EXPECT_EQ(record.added[2].addr, 450u);
  // The slot is told of superblocks as good blocks too: slot 2, 3 + 2 good, 1 bad, 25 corrected
  // bytes.
  EXPECT_EQ(record.finished, (std::vector<int>{2, 3 + 2, 1, 25}));

  std::vector<std::uint8_t> map = Map();
  ASSERT_EQ(map.size(), 20u);
  EXPECT_EQ(map[0], QUALITY_UNSEEN);  // no frame: no cell coloured
  EXPECT_EQ(map[1], 17);
  EXPECT_EQ(map[2], 3);
  EXPECT_EQ(map[4], 5);
  EXPECT_EQ(map[15], 1);
  EXPECT_EQ(map[19], 16);
  EXPECT_EQ(map[7], QUALITY_UNSEEN);
  EXPECT_EQ(record.buttons, 2);  // at the start and when the page ended
}

// One readable superblock is enough to file a page, even without data; good data blocks without a
// superblock are not, since nothing tells which file they belong to.
TEST_F(DecodestepTest, pageEnds_labelOrNotAsTheSuperblocksWere) {
  struct {
    const char* what;
    std::map<std::pair<int, int>, std::pair<int, t_data>> cells;
    bool filed;
    std::vector<int> finished;
  } cases[] = {
      {"good data, superblocks unreadable",
       {{{0, 0}, {17, {}}}, {{1, 0}, {0, Datablock(0, 1)}}, {{2, 0}, {0, Datablock(90, 2)}}},
       false,
       {}},
      {"superblock, no data block", {{{3, 1}, {2, Superblock("a.txt", 2)}}, {{0, 2}, {17, {}}}}, true, {2, 1, 1, 2}},
      {"nothing with a frame", {}, false, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigning over the record keeps its address, so `rec` stays valid.
    record = t_record{};
    record.cells = c.cells;
    Startpage();
    Runpage();
    EXPECT_EQ(procdata.step, 0);
    if (c.filed) {
      EXPECT_EQ(record.calls.back(), "finishpage");
      EXPECT_EQ(record.finished, c.finished);
      EXPECT_TRUE(record.added.empty());
      EXPECT_EQ(record.page.page, 2);
      EXPECT_EQ(Getlaststatus().text, "a.txt (page 2)");
    } else {
      // The page is searched once more (on its 2 x 2 average) before it is
      // given up, and the slots never see it.
      const std::vector<std::string> searches = {"gridposition", "gridintensity", "xangle", "yangle"};
      std::vector<std::string> twice = searches;
      twice.insert(twice.end(), searches.begin(), searches.end());
      EXPECT_EQ(record.calls, twice) << "the slots must not see the page";
      EXPECT_TRUE(record.added.empty());
      EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
      EXPECT_EQ(Getlaststatus().text, "Page label is not readable");
    }
  }
}

// Good blocks are held back until the filing step, so a page stopped even after its last cell (26
// calls) leaves no trace in the slots.
TEST_F(DecodestepTest, stoppedPage_givesNothingToTheSlots) {
  for (int x = 0; x < 5; x++)
    for (int y = 0; y < 4; y++)
      record.cells[{x, y}] = {0, y == 0 ? Superblock("s", 1) : Datablock(90u * (x + 5u * y), 3)};
  // Resetting the record in each round wipes the script too, hence the copy.
  const auto cells = record.cells;
  // Calls 1..6 are steps 1 to 6, 7..26 the 20 cells; call 27 would file the page.
  for (int stopat : {1, 3, 6, 12, 25, 26}) {
    SCOPED_TRACE(stopat);
    record = t_record{};
    record.cells = cells;
    Startpage();
    for (int i = 0; i < stopat && procdata.step != 0; i++) Nextdataprocessingstep(procdata);
    Stopbitmapdecoding(procdata);
    EXPECT_EQ(procdata.step, 0);
    // A step on a stopped job must change nothing.
    Nextdataprocessingstep(procdata);
    EXPECT_EQ(procdata.step, 0);
    EXPECT_TRUE(record.added.empty());
    EXPECT_TRUE(record.finished.empty());
  }
  // Stopped pages keep their buffers for the block view.
  EXPECT_FALSE(procdata.buf1.empty());
  EXPECT_FALSE(procdata.data.empty());
}

TEST_F(DecodestepTest, failedSearch_endsThePageAndRefreshesButtons) {
  // Fails the way a search stage does: it reports the error and sets the step to 0 instead of
  // advancing it.
  Decodestages().xangle = [](t_procdata& pd) {
    Reporterror("No grid");
    pd.step = 0;
  };
  Startpage();
  // Starting the page has refreshed the buttons once already; only the refresh at the end is to be
  // counted.
  record.buttons = 0;
  Nextdataprocessingstep(procdata);
  Nextdataprocessingstep(procdata);
  EXPECT_EQ(Getlaststatus().text, "Searching for raster...");
  Nextdataprocessingstep(procdata);
  EXPECT_EQ(record.buttons, 0);
  Nextdataprocessingstep(procdata);
  EXPECT_EQ(procdata.step, 0);
  EXPECT_EQ(record.buttons, 1);
  EXPECT_EQ(Getlaststatus().text, "No grid");
  procdata.step = 10;  // outside the steps: nothing happens
  Nextdataprocessingstep(procdata);
  EXPECT_EQ(procdata.step, 10);
}

// The first six fields are set before the prepare step, the last three are what it must leave
// behind.
struct t_geometry {
  float xangle, yangle, xstep, ystep, sharp0, border0;
  float blockborder, sharpfactor;
  int maxdotsize;
};

TEST_F(DecodestepTest, prepare_bordersSharpnessAndDotSizes) {
  const t_geometry cases[] = {
      {0.01f, -0.02f, 70, 70, 0, 0, 0.5f, 0.55f, 2},     {0, 0, 69.9f, 200, 0, 0, 0.4f, 0.1275f, 1},
      {0, 0, 104.9f, 104.9f, 0, 0, 0.4f, 0.3337f, 2},    {0, 0, 105, 139.9f, 0, 0, 0.4f, 0.2252f, 3},
      {-0.05f, 0.03f, 140, 140, 0, 0, 0.65f, 0.225f, 4}, {0, 0, 35, 35, 1.5f, 0, 0.4f, 2.0f, 1},  // clamped above
      {0, 0, 140, 140, -3, 0.7f, 0.7f, 0.0f, 4},  // clamped below; a border already set stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.xstep << " x " << c.ystep);
    Startpage();
    // Enters at the prepare step, so the values set below take the place of the search's results.
    procdata.step = 6;
    procdata.xangle = c.xangle;
    procdata.yangle = c.yangle;
    procdata.xstep = c.xstep;
    procdata.ystep = c.ystep;
    procdata.sharpfactor = c.sharp0;
    procdata.blockborder = c.border0;
    Nextdataprocessingstep(procdata);
    EXPECT_EQ(procdata.step, 7);
    EXPECT_NEAR(procdata.blockborder, c.blockborder, 1e-5);
    EXPECT_NEAR(procdata.sharpfactor, c.sharpfactor, 1e-4);
    EXPECT_EQ(procdata.maxdotsize, c.maxdotsize);
    EXPECT_EQ(procdata.orientation, -1);
    // The cell buffer spans the cell and its border on both sides, plus one pixel: 70 x (2 x 0.5 +
    // 1) + 1 = 141.
    EXPECT_EQ(procdata.bufdx, static_cast<int>(c.xstep * (2 * c.blockborder + 1) + 1));
    EXPECT_EQ(procdata.buf1.size(), static_cast<std::size_t>(procdata.bufdx * procdata.bufdy));
    EXPECT_EQ(procdata.bufy.size(), static_cast<std::size_t>(procdata.bufdy));
    EXPECT_EQ(procdata.blocklist.size(), static_cast<std::size_t>(procdata.nposx * procdata.nposy));
  }
}

TEST_F(DecodestepTest, prepare_shiftsReferenceLinesLeftOfThePicture) {
  struct {
    float peak, step, angle;
    float shifted;
    int cells;
  } const cases[] = {
      // 500 x 400 page, border 0.4: lim = -(a if angle >= 0) - 0.4 step
      {123, 50, 0, 23, 10},                              // 23 - 50 = -27 is not above -20
      {123, 50, 0.05f, -27, 10},                         // a = 20 or 25: lim -40 or -45
      {123, 50, -0.05f, 23, 10}, {-10, 50, 0, -10, 10},  // already left of the edge: stays
      {20.5f, 50, 0, 20.5f, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.peak << " " << c.angle);
    Startpage();
    procdata.step = 6;
    procdata.xpeak = procdata.ypeak = c.peak;
    procdata.xstep = procdata.ystep = c.step;
    procdata.xangle = procdata.yangle = c.angle;
    // A border other than 0 is kept by the prepare step, which fixes the limit the comments in the
    // table work with.
    procdata.blockborder = 0.4f;
    Nextdataprocessingstep(procdata);
    EXPECT_FLOAT_EQ(procdata.xpeak, c.shifted);
    EXPECT_FLOAT_EQ(procdata.ypeak, c.shifted);
    // (|size x angle| + size) / step, truncated
    EXPECT_EQ(procdata.nposx, static_cast<int>((std::fabs(400 * c.angle) + 500) / c.step));
    // For the angle 0.05 this is (25 + 400) / 50 = 8.5, so 8 rows.
    EXPECT_EQ(procdata.nposy, static_cast<int>((std::fabs(500 * c.angle) + 400) / c.step));
  }
}

TEST_F(DecodestepTest, progress_percentAndTextPerCell) {
  Startpage();
  procdata.step = 6;
  procdata.xstep = procdata.ystep = 100;
  Nextdataprocessingstep(procdata);
  procdata.nposx = 20;
  procdata.nposy = 30;
  // The prepare step sized the list for 5 x 4 cells; it has to grow with the grid set by hand.
  procdata.blocklist.resize(600);
  procdata.posx = 5;
  procdata.posy = 2;
  Nextdataprocessingstep(procdata);
  // Cells before this one: 2 x 20 + 5 = 45 of 600, which is 7.5 percent, cut to 7.
  EXPECT_EQ(Statusline().showpercent, 7);
  EXPECT_STREQ(Statusline().message, "Processing image");
  EXPECT_EQ(procdata.posx, 6);
  procdata.posx = 19;
  procdata.posy = 29;
  Nextdataprocessingstep(procdata);
  // 599 of 600 cells, cut to 99; reading the last cell moves the job on to the filing step.
  EXPECT_EQ(Statusline().showpercent, 99);
  EXPECT_EQ(procdata.step, 8);
}

TEST_F(DecodestepTest, badGeometry_isNoGridNotAHang) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each row is xpeak, xstep, xangle. At 1e30 a float doesn't change when 100 is taken off, so
  // shifting the line left step by step would never end.
  const float cases[][3] = {{0, 0.5f, 0},    {100, 0, 0},     {nan, 100, 0},
                            {1e30f, 100, 0}, {100, 100, inf}, {-1e30f, 100, 0}};
  for (const auto& c : cases) {
    Startpage();
    procdata.step = 6;
    procdata.xpeak = c[0];
    procdata.xstep = c[1];
    procdata.ystep = 100;
    procdata.xangle = c[2];
    Nextdataprocessingstep(procdata);
    EXPECT_EQ(procdata.step, 0);
    EXPECT_EQ(Getlaststatus().text, "No grid");
  }
}

TEST_F(DecodestepTest, referencePage_reachesTheSlotWhole) {
  // Real search and recognition; only the file slots are stand-ins.
  const t_decodestages fakes = Decodestages();
  Decodestages() = saved;
  Decodestages().startnextpage = fakes.startnextpage;
  Decodestages().addblock = fakes.addblock;
  Decodestages().finishpage = fakes.finishpage;
  const std::vector<std::uint8_t> file = test::Readfile(std::string(GS_REFERENCE_DIR) + "/small.bin");
  ASSERT_EQ(file.size(), 5000u);
  for (int best : {0, 1}) {
    SCOPED_TRACE(best);
    record = t_record{};
    bestquality = best;
    ASSERT_EQ(Decodebitmap((std::string(GS_REFERENCE_DIR) + "/small.bmp").c_str()), 0);
    Runpage(100000);
    // Put back before the checks below, since a failing ASSERT leaves the test at once and the
    // setting would carry over to later tests.
    bestquality = 0;
    ASSERT_EQ(procdata.step, 0);
    ASSERT_NE(Getlaststatus().kind, STATUS_ERROR) << Getlaststatus().text;

    // 5008 stream bytes: 56 data blocks, filled up to 12 groups of 5, each with its recovery block.
    EXPECT_EQ(procdata.ngood, 72);
    EXPECT_EQ(procdata.nbad, 0);
    EXPECT_GT(procdata.nsuper, 0);
    std::vector<std::uint8_t> map = Map();
    ASSERT_EQ(map.size(), static_cast<std::size_t>(procdata.nposx * procdata.nposy));
    // Values up to 16 mark the cells read well, superblocks among them.
    EXPECT_EQ(std::count_if(map.begin(), map.end(), [](std::uint8_t q) { return q <= 16; }),
              procdata.ngood + procdata.nsuper);
    EXPECT_EQ(record.displayed.size(), 1u);
    EXPECT_EQ(record.finished, (std::vector<int>{record.slot, procdata.ngood + procdata.nsuper, 0,
                                                 static_cast<int>(procdata.nrestored)}));

    const t_superblock& sb = record.page;
    EXPECT_STREQ(reinterpret_cast<const char*>(sb.name), "small.bin");
    EXPECT_EQ(sb.addr, SUPERBLOCK_ADDR);
    EXPECT_EQ(sb.datasize, 5008u);
    EXPECT_EQ(sb.origsize, 5000u);
    EXPECT_EQ(sb.pagesize % 450, 0u);
    EXPECT_GE(sb.pagesize, 5008u);
    EXPECT_EQ(sb.mode, 0);
    EXPECT_EQ(sb.page, 1);
    EXPECT_EQ(sb.attributes, 0x20);
    EXPECT_EQ(sb.modified, 133500000000000000ull);
    EXPECT_EQ(sb.ngroup, 5);
    std::vector<std::uint8_t> stream(file);
    stream.resize(5008, 0);
    // The checksum covers the stream with its zero filling, 5008 bytes, not just the 5000 of the
    // file.
    EXPECT_EQ(sb.filecrc, Crc16(stream));

    // The data blocks put the file together again; every recovery block is the
    // complement of its group's XOR.
    std::vector<std::uint8_t> rebuilt(60 * DATA_BYTES, 0xEE);
    std::vector<const t_block*> recovery;
    for (const t_block& b : record.added) {
      ASSERT_EQ(b.addr % DATA_BYTES, 0u);
      ASSERT_LT(b.addr, rebuilt.size());
      if (b.recsize == 0)
        std::copy(b.data, b.data + DATA_BYTES, rebuilt.begin() + b.addr);
      else
        recovery.push_back(&b);
    }
    EXPECT_TRUE(std::equal(file.begin(), file.end(), rebuilt.begin()));
    EXPECT_TRUE(std::all_of(rebuilt.begin() + 5000, rebuilt.end(), [](std::uint8_t v) { return v == 0; }));
    ASSERT_EQ(recovery.size(), 12u);
    for (const t_block* r : recovery) {
      ASSERT_EQ(r->recsize, 450u);
      for (std::size_t i = 0; i < DATA_BYTES; i++) {
        std::uint8_t x = 0xFF;
        // addr is the group's first data block, so the five members follow it at 90 byte
        // distances. Starting from 0xFF makes the result the complement of their XOR.
        for (std::size_t k = 0; k < 5; k++) x ^= rebuilt[r->addr + k * DATA_BYTES + i];
        ASSERT_EQ(r->data[i], x) << "group " << r->addr;
      }
    }
  }
}

TEST_F(DecodestepTest, hopelessPictures_endWithAnErrorNotACrash) {
  Decodestages() = saved;  // the real search and recognition
  auto fill = [](int w, int h, auto f) {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) img[static_cast<std::size_t>(y * w + x)] = f(x, y);
    return img;
  };
  // A fixed seed gives the same noise picture on every run.
  std::uint32_t seed = 12345;
  auto noise = [&seed](int, int) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 24);
  };
  struct {
    const char* what;
    int w, h;
    std::vector<std::uint8_t> image;
    const char* error;  // null: any error text
  } cases[] = {
      {"all white", 300, 200, fill(300, 200, [](int, int) { return std::uint8_t{255}; }), "No image"},
      {"all black", 300, 200, fill(300, 200, [](int, int) { return std::uint8_t{0}; }), "No image"},
      {"random noise", 640, 480, fill(640, 480, noise), nullptr},
      {"gradient", 400, 300, fill(400, 300, [](int x, int) { return static_cast<std::uint8_t>(x * 255 / 400); }),
       nullptr},
      {"stripes", 512, 256, fill(512, 256, [](int x, int) { return static_cast<std::uint8_t>(x % 40 < 3 ? 0 : 250); }),
       nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    record = t_record{};
    Startbitmapdecoding(procdata, t_greypixels(c.image.begin(), c.image.end()), c.w, c.h);
    // A far higher limit than usual, as a wrongly found grid in these pictures could have very
    // many cells.
    Runpage(1000000);
    EXPECT_EQ(procdata.step, 0);
    EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
    if (c.error != nullptr) {
      EXPECT_EQ(Getlaststatus().text, c.error);
    }
    EXPECT_TRUE(record.finished.empty());
  }
}

}  // namespace
}  // namespace gs
