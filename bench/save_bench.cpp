// Saving a complete file slot: the CRC check, a temporary file written,
// flushed to the disk and given its name. Prints MiB per second and the time
// per save, so the cost of the flush is seen against the write.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "codec/block.h"
#include "codec/crc16.h"
#include "fileproc/fileproc.h"
#include "fileproc/saverestored.h"

namespace {

namespace fs = std::filesystem;

// Fills a slot with every block of `stream`, as the decoder would.
int Fillslot(const std::vector<std::uint8_t>& stream) {
  gs::t_superblock sb{};
  sb.addr = gs::SUPERBLOCK_ADDR;
  sb.datasize = static_cast<std::uint32_t>(stream.size());
  sb.origsize = sb.datasize;
  sb.pagesize = 0;
  sb.page = 1;
  sb.filecrc = gs::Crc16(stream);
  gs::Setsuperblockname(sb, "saved.bin");
  const int slot = gs::Startnextpage(sb);
  for (std::size_t at = 0; at < stream.size(); at += gs::DATA_BYTES) {
    gs::t_block b{};
    b.addr = static_cast<std::uint32_t>(at);
    std::memcpy(b.data, stream.data() + at, std::min<std::size_t>(gs::DATA_BYTES, stream.size() - at));
    gs::Addblock(b, slot);
  }
  gs::Finishpage(slot, 1, 0, 0);
  return slot;
}

void BM_Saverestoredfile(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  std::vector<std::uint8_t> stream(size);
  std::mt19937 rng(1);
  for (auto& b : stream) b = static_cast<std::uint8_t>(rng());
  std::string tmpl = (fs::temp_directory_path() / "gs-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path dir = tmpl;
  gs::Defaultsettings();
  gs::autosave = 0;
  gs::Copytext(gs::gs_auto_outfile, sizeof gs::gs_auto_outfile, (dir.string() + "/").c_str());
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int slot = Fillslot(stream);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (gs::Saverestoredfile(slot, 0) != 0) state.SkipWithError("save failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    fs::remove(dir / "saved.bin");
    state.ResumeTiming();
  }
  const double per = seconds / static_cast<double>(state.iterations());
  state.counters["MiB_per_s"] = static_cast<double>(state.range(0)) / per;
  std::printf("save %lld MiB on %s: %.1f ms a save (%.0f MiB/s)\n", static_cast<long long>(state.range(0)),
              fs::temp_directory_path().c_str(), per * 1000, static_cast<double>(state.range(0)) / per);
  gs::gs_auto_outfile[0] = '\0';
  fs::remove_all(dir);
}
BENCHMARK(BM_Saverestoredfile)->Arg(1)->Arg(64)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
