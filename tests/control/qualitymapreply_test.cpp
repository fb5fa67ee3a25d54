/*
 * Checks how a map of one byte per cell becomes JSON. Small maps are compared as exact text; one
 * of over a million cells is written to a file, where Python parses it and checks its counts. Both
 * use the response writer, which is started, filled and finished in that order.
 */
#include "control/qualitymapreply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/tempdir.h"
#include "control/responsewriter.h"

namespace gs {
namespace {

std::string Mapreply(std::span<const std::uint8_t> cells, int nx, int ny) {
  resp_start();
  append_quality_map_cells(cells, nx, ny);
  return std::string(resp_finish());
}

// Cells lie row by row, so with nx = 3 the fourth byte starts row 1. A 0 is good, 1 to 16
// corrected, 255 has no frame and becomes null, and the rest are unreadable and listed as [x, y].
// In the second case two bytes must fill three rows, and the absent cell counts as no_frame.
TEST(QualityMapReply, writesRowsUnreadableCellsAndCounts) {
  const std::vector<std::uint8_t> example = {0, 5, 17, 255, 0, 200};
  const struct {
    std::vector<std::uint8_t> cells;
    int nx, ny;
    const char* json;
  } cases[] = {
      {example, 3, 2,
       R"("quality_map":{"nposx":3,"nposy":2,"rows":[[0,5,17],[null,0,200]],"unreadable":[[2,0],[2,1]],)"
       R"("counts":{"good":2,"corrected":1,"unreadable":2,"no_frame":1}})"},
      {{16, 17}, 1, 3,
       R"("quality_map":{"nposx":1,"nposy":3,"rows":[[16],[17],[null]],"unreadable":[[0,1]],)"
       R"("counts":{"good":0,"corrected":1,"unreadable":1,"no_frame":1}})"},
      {example, 0, 2, R"("quality_map":null)"},
      {example, 3, -1, R"("quality_map":null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Mapreply(c.cells, c.nx, c.ny), std::string(c.json) + "\n") << c.json;
}

// Far beyond the standard reply size: every cell kind, most of them unreadable.
TEST(QualityMapReply, aMegacellMapIsWrittenWholeAndParses) {
  constexpr int n = 1024;
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(n) * n);
  long counts[4] = {};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // 7 shares no factor with 256, so each run of 256 cells holds every byte value once: 1 good,
    // 16 corrected, 238 unreadable and 1 without a frame, times 4096 runs.
    cells[i] = static_cast<std::uint8_t>(i * 7 % 256);
    counts[cells[i] == 0 ? 0 : cells[i] <= 16 ? 1 : cells[i] == 255 ? 3 : 2]++;
  }
  resp_start();
  g_curcmd = "qualitymap";
  resp_ok_begin();
  append_quality_map_cells(cells, n, n);
  resp_ok_end();
  const std::string_view line = resp_finish();
  ASSERT_GT(line.size(), 10 * REPLY_CAPACITY);

  test::Tempdir dir;
  const std::string path = dir.File("reply.json");
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(path, std::ios::binary) << line;
  const std::string check =
      "import json, sys\n"
      "r = json.load(open(sys.argv[1]))\n"
      "m = r['result']['quality_map']\n"
      "assert r['ok'] and r['cmd'] == 'qualitymap'\n"
      "assert len(m['rows']) == 1024 and all(len(row) == 1024 for row in m['rows'])\n"
      "assert m['rows'][0][:3] == [0, 7, 14] and m['rows'][1023][1023] == (1024 * 1024 - 1) * 7 % 256\n"
      "c = m['counts']\n"
      "assert [c['good'], c['corrected'], c['unreadable'], c['no_frame']] == [int(a) for a in sys.argv[2:]], c\n"
      "assert len(m['unreadable']) == c['unreadable'] and m['unreadable'][0] == [3, 0]\n";
  const std::string script = dir.File("check.py");
  std::ofstream(script) << check;
  const std::string command = std::string(GS_PYTHON) + " " + script + " " + path + " " + std::to_string(counts[0]) +
                              " " + std::to_string(counts[1]) + " " + std::to_string(counts[2]) + " " +
                              std::to_string(counts[3]);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;

  // The next reply is held to the standard size again.
  resp_start();
  resp_ok_begin();
  // These spaces fill the standard size by themselves, so the envelope around them pushes the
  // reply over it.
  rstr(std::string(REPLY_CAPACITY, ' '));
  resp_ok_end();
  EXPECT_NE(resp_finish().find("reply too large"), std::string_view::npos);
}

}  // namespace
}  // namespace gs
