// geom.plan, geom.set and qualitymap: every rule and message, the placement
// installed, and quality maps of any size written whole.

#include <numeric>

#include "commandfixture.h"
#include "decoder/qualitymap.h"

namespace gs::test {
namespace {

using Geomcommands = Commandtest;

// Stops just before the command name, which Errorreply adds in quotes.
constexpr const char* ERROR_OPEN = R"({"protocol":1,"ok":false,"cmd":)";

// Builds the reply as Withoutelapsed leaves it: the last brace closes "error", and the one for the
// whole object is missing on purpose. The message goes in without escaping, so it must hold no
// double quote or backslash.
std::string Errorreply(const char* cmd, const char* code, const std::string& message) {
  return std::string(ERROR_OPEN) + "\"" + cmd + "\",\"error\":{\"code\":\"" + code + "\",\"message\":\"" + message +
         "\"}";
}

// The result is given as bare members without their braces. As in Errorreply, the outer object
// stays open to match a reply whose end was cut off.
std::string Okreply(const char* cmd, const std::string& result) {
  return std::string(R"({"protocol":1,"ok":true,"cmd":")") + cmd + "\",\"result\":{" + result + "}";
}

// Lists 0 to n-1 with commas, so Numbers(3) is "0,1,2". Between brackets this is a valid
// permutation of any length, which lets the length limit be tested on its own.
std::string Numbers(int n) {
  std::string list;
  for (int i = 0; i < n; i++) list += (i > 0 ? "," : "") + std::to_string(i);
  return list;
}

TEST_F(Geomcommands, planRepliesAndRefusals) {
  Onmainthread([] { resx = resy = 300; });  // the page the plan below models
  const std::string plan16 =
      R"("dx":2,"px":1,"redundancy":5,"nstring":1,"layout_cells":12,"nx":28,"rows":3,"fill_cells":72,)"
      R"("pagesize_mode":"default","slot_order":"slots 0..r: string superblocks; then data slot=(r+1)+i*r+j; )"
      R"(then recovery slot=(r+1)+ns*r+i","default_cells":[0,2,4,6,8,10,1,3,5,7,9,11],"rule":"default_cells is )"
      R"(a permutation of 0..layout_cells-1; cells at index >= layout_cells are fill cells (left as superblock )"
      R"x(copies)")x";
  const std::string required = Errorreply("geom.plan", "BAD_REQUEST", "datasize (int >= 1) is required");
  const std::string nolayout =
      Errorreply("geom.plan", "BAD_REQUEST",
                 "cannot compute layout: page out of range or print area too small for current settings");
  const struct {
    std::string request, reply;
  } cases[] = {
      {R"({"cmd":"geom.plan"})", required},
      {R"({"cmd":"geom.plan","page":2})", required},
      {R"({"cmd":"geom.plan","datasize":0})", required},
      {R"({"cmd":"geom.plan","datasize":"16"})", required},
      {R"({"cmd":"geom.plan","datasize":16,"page":2})", nolayout},
      {R"({"cmd":"geom.plan","datasize":16})", Okreply("geom.plan", R"("datasize":16,"page":1,"pages":1,)" + plan16)},
      {R"({"cmd":"geom.plan","datasize":16.9,"page":-4})",
       Okreply("geom.plan", R"("datasize":16,"page":1,"pages":1,)" + plan16)},
  };
  for (const auto& c : cases) EXPECT_EQ(Withoutelapsed(Request(c.request)), c.reply) << c.request;

  Onmainthread([] { dpi = 20; redundancy = 10; printborder = 1; });  // a grid of 2 columns
  EXPECT_EQ(Withoutelapsed(Request(R"({"cmd":"geom.plan","datasize":16})")), nolayout);
}

TEST_F(Geomcommands, planOfAPageWithMoreCellsThanAPlacementHolds) {
  // The finest raster makes the cells small, so that one page holds more of them than geom.set
  // could install.
  Onmainthread([] { resx = resy = 1200; dpi = 1200; });
  const jv r = Parsed(Request(R"({"cmd":"geom.plan","datasize":9000000})"));
  const int cells = Intat(r, "result.layout_cells");
  EXPECT_GT(cells, GEOM_MAXCELLS);
  // The plan still lists every cell: the limit on an installed placement does not shorten the
  // reply.
  EXPECT_EQ(At(r, "result.default_cells")->items.size(), static_cast<std::size_t>(cells));
}

struct t_setcase {
  std::string request;
  std::string reply;  // up to "elapsed_ms"
};

TEST_F(Geomcommands, setRulesAndMessages) {
  // One message serves a duplicate, a negative number, a number equal to the length and one too
  // large for an int.
  const char* permutation = "cells must be a permutation of 0..len-1 (unique, in range)";
  // Given when no usable member is present, which includes a mode other than "default" and a
  // pagesize that is not a string. If cells or swaps is there with the wrong type, the shorter
  // message ending in "(swaps need datasize)" comes instead.
  const char* specify = "specify mode:'default', or cells:[...], or swaps:[[a,b],...], or pagesize:'layout'|'default'";
  // The rows also fix which member wins: mode "default" goes before cells, and cells before swaps.
  // Without a datasize, cells may have any length from 1 to 16384; with one, the length must equal
  // the layout's 12. Swaps are checked in order, so [0,99] is reported before the malformed [0]
  // behind it. Page 2 does not stop the swaps here, although geom.plan refuses it for the same
  // data.
  const t_setcase cases[] = {
      {R"({"cmd":"geom.set","cells":[1,0]})",
       Okreply("geom.set", R"("mode":"custom","len":2,"validated_against_datasize":false)")},
      {R"({"cmd":"geom.set","cells":[0,0]})", Errorreply("geom.set", "BAD_REQUEST", permutation)},
      {R"({"cmd":"geom.set","cells":[0,-1]})", Errorreply("geom.set", "BAD_REQUEST", permutation)},
      {R"({"cmd":"geom.set","cells":[0,2]})", Errorreply("geom.set", "BAD_REQUEST", permutation)},
      {R"({"cmd":"geom.set","cells":[0,1e300]})", Errorreply("geom.set", "BAD_REQUEST", permutation)},
      {R"({"cmd":"geom.set","cells":[]})", Errorreply("geom.set", "BAD_REQUEST", "cells: length out of range")},
      {R"({"cmd":"geom.set","cells":[)" + Numbers(16385) + "]}",
       Errorreply("geom.set", "BAD_REQUEST", "cells: length out of range")},
      {R"({"cmd":"geom.set","cells":[)" + Numbers(16384) + "]}",
       Okreply("geom.set", R"("mode":"custom","len":16384,"validated_against_datasize":false)")},
      {R"({"cmd":"geom.set","cells":["1"]})", Errorreply("geom.set", "BAD_REQUEST", "cells must be integers")},
      {R"({"cmd":"geom.set","cells":[0,true]})", Errorreply("geom.set", "BAD_REQUEST", "cells must be integers")},
      {R"({"cmd":"geom.set","datasize":16,"cells":[1,0]})",
       Errorreply("geom.set", "BAD_REQUEST", "cells length 2 does not match page layout length 12")},
      {R"({"cmd":"geom.set","datasize":16,"cells":[11,10,9,8,7,6,5,4,3,2,1,0]})",
       Okreply("geom.set", R"("mode":"custom","len":12,"validated_against_datasize":true)")},
      {R"({"cmd":"geom.set","datasize":16,"cells":[0,1],"swaps":"ignored"})",
       Errorreply("geom.set", "BAD_REQUEST", "cells length 2 does not match page layout length 12")},
      {R"({"cmd":"geom.set","swaps":[[0,1]],"datasize":16})",
       Okreply("geom.set", R"("mode":"custom","len":12,"swaps_applied":1,"validated":true)")},
      {R"({"cmd":"geom.set","swaps":[],"datasize":16})",
       Okreply("geom.set", R"("mode":"custom","len":12,"swaps_applied":0,"validated":true)")},
      {R"({"cmd":"geom.set","swaps":[[0,12]],"datasize":16})",
       Errorreply("geom.set", "BAD_REQUEST", "swap slot index out of range")},
      {R"({"cmd":"geom.set","swaps":[[-1,0]],"datasize":16})",
       Errorreply("geom.set", "BAD_REQUEST", "swap slot index out of range")},
      {R"({"cmd":"geom.set","swaps":[[0]],"datasize":16})",
       Errorreply("geom.set", "BAD_REQUEST", "each swap must be [slotA, slotB]")},
      {R"({"cmd":"geom.set","swaps":[[0,1],[0,1,2]],"datasize":16})",
       Errorreply("geom.set", "BAD_REQUEST", "each swap must be [slotA, slotB]")},
      {R"({"cmd":"geom.set","swaps":[[0,"1"]],"datasize":16})",
       Errorreply("geom.set", "BAD_REQUEST", "each swap must be [slotA, slotB]")},
      {R"({"cmd":"geom.set","swaps":[[0,99],[0]],"datasize":16})",
       Errorreply("geom.set", "BAD_REQUEST", "swap slot index out of range")},
      {R"({"cmd":"geom.set","swaps":[[0,1]]})", Errorreply("geom.set", "BAD_REQUEST", "datasize is required for swaps")},
      {R"({"cmd":"geom.set","swaps":[[0,1]],"datasize":16,"page":2})",
       Okreply("geom.set", R"("mode":"custom","len":12,"swaps_applied":1,"validated":true)")},
      {R"({"cmd":"geom.set","swaps":{"a":1},"datasize":16})",
       Errorreply("geom.set", "BAD_REQUEST",
                  "specify mode:'default', or cells:[...], or swaps:[[a,b],...] (swaps need datasize)")},
      {R"({"cmd":"geom.set","cells":7})",
       Errorreply("geom.set", "BAD_REQUEST",
                  "specify mode:'default', or cells:[...], or swaps:[[a,b],...] (swaps need datasize)")},
      {R"({"cmd":"geom.set"})", Errorreply("geom.set", "BAD_REQUEST", specify)},
      {R"({"cmd":"geom.set","mode":"custom"})", Errorreply("geom.set", "BAD_REQUEST", specify)},
      {R"({"cmd":"geom.set","pagesize":1})", Errorreply("geom.set", "BAD_REQUEST", specify)},
      {R"({"cmd":"geom.set","pagesize":"layout"})", Okreply("geom.set", R"("pagesize_mode":"layout")")},
      {R"({"cmd":"geom.set","pagesize":"default"})", Okreply("geom.set", R"("pagesize_mode":"default")")},
      {R"({"cmd":"geom.set","pagesize":"big"})",
       Errorreply("geom.set", "BAD_REQUEST", "pagesize must be 'layout' or 'default'")},
      {R"({"cmd":"geom.set","mode":"default","cells":[0,0]})",
       Okreply("geom.set", R"("mode":"default","cleared":true)")},
      {R"({"cmd":"geom.set","datasize":1e300,"swaps":[[0,1]]})",
       Errorreply("geom.set", "BAD_REQUEST", "datasize is required for swaps")},
  };
  for (const auto& c : cases) {
    // A capacity or placement accepted in one row would otherwise carry over into the layout
    // checked by the next.
    Onmainthread([] { Commandtest::Resetstate(); });
    // Only the first 100 characters are printed on failure, as two of the requests list over 16000
    // numbers.
    EXPECT_EQ(Withoutelapsed(Request(c.request)), c.reply) << c.request.substr(0, 100);
  }
}

// A copy of the placement globals, with as many cells as the length says.
struct t_geomstate {
  int mode, len, pack, applied, skipped;
  std::vector<int> cells;
};

// Takes all the values in one request on the main loop's thread, so they belong together and no
// change can fall between them.
t_geomstate Geometrynow() {
  t_geomstate g;
  Commandtest::Onmainthread([&] {
    g = {geommode, geomlen, geompack, geomapplied, geomskipped, std::vector<int>(geomcells, geomcells + geomlen)};
  });
  return g;
}

TEST_F(Geomcommands, setInstallsKeepsOrClearsThePlacement) {
  // Set to 1 beforehand, so that the zeros checked below prove a new placement resets both
  // counters.
  Onmainthread([] { geomapplied = geomskipped = 1; });
  Request(R"({"cmd":"geom.set","swaps":[[0,1],[11,10],[1,1]],"datasize":16})");
  t_geomstate g = Geometrynow();
  EXPECT_EQ(g.mode, 1);
  EXPECT_EQ(g.applied + g.skipped, 0);
  // Starting from the default 0,2,4,6,8,10,1,3,5,7,9,11, the first swap turns the leading 0,2 into
  // 2,0 and the second turns the closing 9,11 into 11,9. Swapping slot 1 with itself changes
  // nothing.
  EXPECT_EQ(g.cells, (std::vector<int>{2, 0, 4, 6, 8, 10, 1, 3, 5, 7, 11, 9}));

  // A failed request leaves the placement, but a capacity given with it holds.
  Request(R"({"cmd":"geom.set","pagesize":"layout","cells":[0,0]})");
  // The first swap is valid, but slot 40 is beyond the 12 slots. The unchanged cells below show
  // that no swap is applied unless all of them pass.
  Request(R"({"cmd":"geom.set","swaps":[[0,1],[0,40]],"datasize":16})");
  g = Geometrynow();
  EXPECT_EQ(g.len, 12);
  EXPECT_EQ(g.cells, (std::vector<int>{2, 0, 4, 6, 8, 10, 1, 3, 5, 7, 11, 9}));
  EXPECT_EQ(g.pack, 1);
  // The capacity counts in the layout checked against.
  EXPECT_EQ(Textat(Parsed(Request(R"({"cmd":"geom.plan","datasize":16})")), "result.pagesize_mode"), "layout");

  jv status = Parsed(Request(R"({"cmd":"status"})"));
  EXPECT_EQ(Textat(status, "result.block_geometry.mode"), "custom");
  EXPECT_EQ(Intat(status, "result.block_geometry.len"), 12);

  EXPECT_EQ(Withoutelapsed(Request(R"({"cmd":"geom.set","mode":"default"})")),
            Okreply("geom.set", R"("mode":"default","cleared":true)"));
  g = Geometrynow();
  // Clearing sets both the mode and the length back to 0.
  EXPECT_EQ(g.mode + g.len, 0);
  EXPECT_EQ(g.pack, 1);  // clearing the placement keeps the capacity
  status = Parsed(Request(R"({"cmd":"status"})"));
  EXPECT_EQ(Textat(status, "result.block_geometry.mode"), "default");
  EXPECT_EQ(Textat(status, "result.block_geometry.pagesize_mode"), "layout");
}

TEST_F(Geomcommands, setRefusesWhileAJobRuns) {
  // Either job makes the command refuse: the decoder's step and the printing step are tried one at
  // a time. The fixture installs no jobs, so nothing moves the step on from 3.
  for (int* step : {&procdata.step, &printdata.step}) {
    Onmainthread([step] { *step = 3; });
    // The pagesize "big" is wrong in itself, yet the answer is BUSY, so the running job is checked
    // before the members.
    for (const char* request : {R"({"cmd":"geom.set","mode":"default"})", R"({"cmd":"geom.set","pagesize":"big"})",
                                R"({"cmd":"geom.set","cells":[1,0]})"}) {
      EXPECT_EQ(Withoutelapsed(Request(request)),
                Errorreply("geom.set", "BUSY", "application is busy; poll status"))
          << request;
    }
    // Back to 0 before the next round, so that the second step is shown to block by itself.
    Onmainthread([step] { *step = 0; });
  }
  EXPECT_EQ(Geometrynow().mode, 0);
}

TEST_F(Geomcommands, qualityMapBeforeAnyDecodeAndOfThreeByTwo) {
  // The fixture resets the map to 0 by 0, which is reported as null. The id is echoed right after
  // the command name.
  EXPECT_EQ(Withoutelapsed(Request(R"({"cmd":"qualitymap","id":4})")),
            R"({"protocol":1,"ok":true,"cmd":"qualitymap","id":4,"result":{"quality_map":null})");
  Initqualitymap(3, 2);
  // Indexed as row, then column. 0 counts as good, 5 as corrected, 17 and 200 as unreadable, and
  // 255 as a cell with no frame, written as null. The unreadable list gives x before y, so the 17
  // in the first row appears as [2,0].
  const int cells[2][3] = {{0, 5, 17}, {255, 0, 200}};
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 3; x++) Addblocktomap(x, y, cells[y][x]);
  }
  EXPECT_EQ(Withoutelapsed(Request(R"({"cmd":"qualitymap"})")),
            Okreply("qualitymap", R"("quality_map":{"nposx":3,"nposy":2,"rows":[[0,5,17],[null,0,200]],)"
                                  R"("unreadable":[[2,0],[2,1]],)"
                                  R"("counts":{"good":2,"corrected":1,"unreadable":2,"no_frame":1}})"));
}

TEST_F(Geomcommands, qualityMapOfAMillionCellsIsWrittenWhole) {
  Initqualitymap(1024, 1024);
  for (int y = 0; y < 1024; y++) {
    // The values run from 0 to 19 and never reach 255, so no cell lacks a frame and the other
    // three counts must add up to the whole map.
    for (int x = 0; x < 1024; x++) Addblocktomap(x, y, (x + y) % 3 == 0 ? 0 : (x * 7 + y) % 20);
  }
  const std::string reply = Request(R"({"cmd":"qualitymap"})");
  // Makes sure the map is big enough to matter: the reply has to outgrow REPLY_CAPACITY.
  EXPECT_GT(reply.size(), REPLY_CAPACITY);
  const jv r = Parsed(reply);
  ASSERT_EQ(At(r, "result.quality_map.rows")->items.size(), 1024u);
  // The last row is as long as the others should be, so the end of the reply was not cut.
  EXPECT_EQ(At(r, "result.quality_map.rows.1023")->items.size(), 1024u);
  const int good = Intat(r, "result.quality_map.counts.good");
  const int corrected = Intat(r, "result.quality_map.counts.corrected");
  const int unreadable = Intat(r, "result.quality_map.counts.unreadable");
  EXPECT_EQ(good + corrected + unreadable, 1024 * 1024);
  EXPECT_EQ(At(r, "result.quality_map.unreadable")->items.size(), static_cast<std::size_t>(unreadable));
  // A second, independent parser reads the reply, so a mistake shared by the program's own writer
  // and reader would still show.
  EXPECT_EQ(Pythonjsonerrors({reply}, dir_), "");
}

}  // namespace
}  // namespace gs::test
