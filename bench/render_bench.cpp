// Speed of drawing and saving pages: one full A4 page at 300 pixels per inch
// (1260 cells), and single blocks.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/settings.h"
#include "codec/crc16.h"
#include "encoder/printdata.h"
#include "encoder/render.h"

namespace {

using namespace gs;

// Sets up by hand the state a job has once its input is read and packed, so no input file is
// needed and only drawing and saving are left to time. Initializeprinting then derives the page
// layout from it.
void Fullpagejob(t_printdata& pd, const std::string& outbmp) {
  pd = t_printdata{};
  Copytext(pd.infile, sizeof pd.infile, "bench.bin");
  Copytext(pd.outbmp, sizeof pd.outbmp, outbmp.c_str());
  pd.origsize = pd.datasize = pd.alignedsize = pd.bufsize = 93600;
  pd.buf.resize(pd.bufsize);
  // Cheap repeatable noise: the product is shifted down and cut to its low byte, so i = 1 gives
  // 158 and i = 2 gives 316 - 256 = 60.
  for (std::size_t i = 0; i < pd.buf.size(); i++) pd.buf[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  pd.redundancy = 5;
  // Taken over the finished buffer, so it must follow the fill.
  pd.bufcrc = Crc16(pd.buf);
  pd.step = 6;
  pd.overwrite = 1;  // every round writes the same page again
  Initializeprinting(pd);
}

void BM_Fullpage(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "gs-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  t_printdata pd;
  Fullpagejob(pd, dir + "/page.bmp");
  for (auto _ : state) {
    // Printnextpage moves the job on, so each round is set back to draw the first page again; page
    // is 1 afterwards when that worked.
    pd.page = 0;
    pd.step = 7;
    Printnextpage(pd);
    if (pd.page != 1) {
      state.SkipWithError("page not written");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pd.pagesize));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Fullpage)->Unit(benchmark::kMillisecond);

void BM_Drawblock(benchmark::State& state) {
  // One byte per pixel, 2012 by 3201, allocated once outside the timed loop.
  std::vector<std::uint8_t> bits(2012 * 3201, 255);
  t_drawgeometry g;
  g.bits = bits;
  g.width = 2012;
  g.height = 3201;
  g.gridborder = 25;
  g.nx = 28;
  g.rows = 45;
  g.dx = g.dy = 2;
  g.px = g.py = 1;
  g.dotcolor = 64;
  t_data block{};
  int cell = 0;
  for (auto _ : state) {
    // The address changes with the cell, so successive blocks differ. The cell wraps at 28 * 45 =
    // 1260, which keeps drawing inside the grid.
    block.addr = static_cast<std::uint32_t>(cell) * 90;
    Drawblock(cell, block, g);
    cell = (cell + 1) % 1260;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Drawblock);

}  // namespace

BENCHMARK_MAIN();
