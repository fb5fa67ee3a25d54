// Recovery pages: the encoding job of 10 MiB with and without them (target:
// at most 1.1 times the time without), and rebuilding the blocks of one lost
// 600 ppi page of a 10-page file from them on one core (target: 10 ms).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/workerpool.h"
#include "codec/block.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"
#include "encoder/recoverypages.h"
#include "fileproc/fileproc.h"
#include "fileproc/recovery.h"

namespace {

namespace fs = std::filesystem;

// Made on the first call and kept for the whole run. Without a folder nothing here can be
// measured, so a failed mkdtemp ends the program; main deletes the folder at the end.
const fs::path& Workdir() {
  static const fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "gs-recovery-bench-XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr) std::abort();
    return fs::path(t);
  }();
  return dir;
}

// The fixed seed gives the same bytes for the same size in every run, so timings of separate runs
// compare like with like. A file of that name is written over.
std::string Randomfile(std::size_t bytes, const char* name) {
  const fs::path path = Workdir() / name;
  std::vector<char> b(bytes);
  std::mt19937 rng(42);
  for (char& c : b) c = static_cast<char>(rng());
  std::ofstream(path, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
  return path.string();
}

// One whole encoding job into bitmap files; seconds, or -1.
double Encodeonce(const std::string& input, int compression, int recovery) {
  // Emptied before the clock starts, so deleting the pages of the round before is not counted.
  fs::remove_all(Workdir() / "out");
  fs::create_directories(Workdir() / "out");
  // Defaults come first, because set later they would undo the two choices below.
  gs::Defaultsettings();
  gs::compression = compression;
  gs::recoverypages = recovery;
  gs::Initializeprintsettings();
  const auto t0 = std::chrono::steady_clock::now();
  gs::Printfile(input.c_str(), (Workdir() / "out" / "page.bmp").c_str());
  while (gs::printdata.step != 0) gs::Nextdataprintingstep(gs::printdata);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return gs::printdata.finished != 0 ? s : -1;
}

// With and without, taken in turns so that both meet the machine alike.
void BM_EncodeWithRecoveryPages(benchmark::State& state) {
  const int compression = static_cast<int>(state.range(0));
  const std::string input = Randomfile(10 << 20, "random.bin");
  double with = 0, without = 0, pages = 0;
  bool withfirst = false;
  for (auto _ : state) {
    // The run after a delete of many files pays for memory the host took
    // back: each side goes first in every other round.
    double a = 0, b = 0;
    // The page count is read at once, since the next job reuses the same printdata.
    const auto withpages = [&] {
      b = Encodeonce(input, compression, -1);
      pages = static_cast<double>(gs::printdata.pagefiles.size());
    };
    // The first round runs without recovery pages first, the second with them first, and so on;
    // over the 4 rounds each side leads twice.
    if (withfirst) withpages();
    a = Encodeonce(input, compression, 0);
    if (!withfirst) withpages();
    withfirst = !withfirst;
    if (a < 0 || b < 0) {
      state.SkipWithError("the encoding job failed");
      return;
    }
    without += a;
    with += b;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["without_ms"] = 1000 * without / n;
  state.counters["with_ms"] = 1000 * with / n;
  // For example, 1000 ms without and 1100 ms with give 1.1, just on the target.
  state.counters["ratio"] = with / without;
  state.counters["pages_with"] = pages;
}
BENCHMARK(BM_EncodeWithRecoveryPages)->ArgName("compression")->Arg(0)->Arg(9)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(4);

// The data stream and the recovery companion of a 10-page file at 600 ppi,
// as the encoding job makes them, filed into two slots; page 5 is missing.
struct t_files {
  int dataslot = -1, comp = -1;
  std::vector<std::uint64_t> lost;  // block positions of page 5
};

// Files a stream into a slot as if its blocks had been read from paper: the superblock opens the
// slot, then each block goes in at its byte offset. The copy stops at the end of the stream, and b
// starts zeroed, so a short last block is padded with zeros.
int Fill(const std::vector<std::uint8_t>& stream, const gs::t_data& superblock, int groupsize) {
  gs::t_superblock sb = gs::Unpacksuperblock(superblock);
  sb.ngroup = groupsize;
  sb.page = 1;
  const int slot = gs::Startnextpage(sb);
  for (std::size_t at = 0; at < sb.datasize; at += gs::DATA_BYTES) {
    gs::t_block b{};
    b.addr = static_cast<std::uint32_t>(at);
    std::memcpy(b.data, stream.data() + at, std::min<std::size_t>(gs::DATA_BYTES, stream.size() - at));
    gs::Addblock(b, slot);
  }
  return slot;
}

// Works in two passes, since the input can only be sized once the page size is known: a one-byte
// probe job yields it, then the real job uses it. An early return leaves both slots at -1, which
// the caller tests for.
t_files Makefiles() {
  t_files f;
  gs::Defaultsettings();
  gs::compression = 0;
  gs::autosave = 0;
  gs::resx = gs::resy = 600;
  gs::Initializeprintsettings();
  gs::resx = gs::resy = 600;
  gs::t_printdata& pd = gs::printdata;
  std::string probe = Randomfile(1, "probe.bin");
  // Stops on reaching step 7, where pages get drawn: by then pagesize is set, and no bitmap is
  // needed.
  gs::Printfile(probe.c_str(), (Workdir() / "probe.bmp").c_str());
  while (pd.step != 0 && pd.step < 7) gs::Nextdataprintingstep(pd);
  const std::uint32_t pagesize = pd.pagesize;
  gs::Stopprinting(pd);
  // Nine full pages and a half one make ten.
  const std::string input = Randomfile(std::size_t{pagesize} * 9 + pagesize / 2, "ten.bin");
  gs::Printfile(input.c_str(), (Workdir() / "ten.bmp").c_str());
  while (pd.step != 0 && pd.step < 7) gs::Nextdataprintingstep(pd);
  if (pd.step != 7) return f;
  // Stream, superblock and redundancy are copied now because Startrecoverypages puts the
  // companion's own into the same pd.
  const std::vector<std::uint8_t> data(pd.buf.begin(), pd.buf.begin() + pd.alignedsize);
  const gs::t_data datasb = pd.superblock;
  const int r = pd.redundancy;
  if (gs::Startrecoverypages(pd) != 1) return f;
  const std::vector<std::uint8_t> companion(pd.buf.begin(), pd.buf.begin() + pd.alignedsize);
  // The companion is filed and finished first. The data slot is only filled here; its recovery is
  // left to the timed call of Recoverafterpage.
  f.comp = Fill(companion, pd.superblock, pd.redundancy);
  gs::Finishpage(f.comp, 0, 0, 0);
  f.dataslot = Fill(data, datasb, r);
  gs::Stopprinting(pd);
  // Positions count from 0, so page 5 starts after four pages of blocks: at 1000 blocks a page it
  // would be 4000 to 4999.
  for (std::uint64_t i = 4 * (pagesize / gs::DATA_BYTES); i < 5 * (pagesize / gs::DATA_BYTES); i++) f.lost.push_back(i);
  return f;
}

// Times Recoverafterpage alone, on one thread. The slots are built once and used by every round.
void BM_RebuildLostPage600(benchmark::State& state) {
  gs::Setworkerthreads(1);
  const t_files f = Makefiles();
  if (f.dataslot < 0 || f.comp < 0) {
    state.SkipWithError("no file and companion to rebuild from");
    return;
  }
  gs::t_fproc& fp = gs::fproc[f.dataslot];
  for (auto _ : state) {
    state.PauseTiming();
    // The round before has rebuilt these blocks, so they are marked missing again, untimed. ndata
    // counts the valid blocks and has to drop with each mark.
    for (std::uint64_t i : f.lost) {
      fp.datavalid[i] = gs::BLOCK_MISSING;
      fp.ndata--;
    }
    state.ResumeTiming();
    if (gs::Recoverafterpage(f.dataslot) != f.dataslot) {
      state.SkipWithError("the page was not rebuilt");
      break;
    }
  }
  state.counters["blocks"] = static_cast<double>(f.lost.size());
  state.counters["pagesize"] = static_cast<double>(fp.pagesize);
  // Frees the data slot and the companion's alike.
  for (int i = 0; i < gs::NFILE; i++) gs::Closefproc(i);
}
BENCHMARK(BM_RebuildLostPage600)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the work folder can be removed after the last
// benchmark. The error code keeps a failed removal from throwing.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Workdir(), ec);
  return 0;
}
