// The whole encoding job on 10 MiB inputs at the default settings (compression
// off and on, no encryption): input MiB/s, pages/s and the longest single step,
// since the main loop runs one step at a time and a long step freezes it.
// BM_EncodeVsCat sets 10 MiB uncompressed against `cat` writing the same page
// bitmaps, in the same run; its ratio is to 1.5 times cat (above 1 misses).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"

namespace {

constexpr std::size_t INPUT_BYTES = 10 << 20;

const std::filesystem::path& Workdir() {
  static const std::filesystem::path dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "gs-encode-bench-XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr) std::abort();
    return std::filesystem::path(t);
  }();
  return dir;
}

// Random bytes (incompressible) or English-like text, written once.
std::string Inputfile(bool text) {
  const auto path = Workdir() / (text ? "text.txt" : "random.bin");
  if (std::filesystem::exists(path)) return path.string();
  std::vector<char> bytes;
  bytes.reserve(INPUT_BYTES);
  std::mt19937 rng(42);
  static const char* words[] = {"the ", "pages ", "of ", "dots ", "keep ", "a ", "file ", "safe ", "on ", "paper.\n"};
  while (bytes.size() < INPUT_BYTES) {
    if (text) {
      for (const char* c = words[rng() % 10]; *c && bytes.size() < INPUT_BYTES; c++) bytes.push_back(*c);
    } else {
      bytes.push_back(static_cast<char>(rng()));
    }
  }
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

void Encode(benchmark::State& state, bool text, int level) {
  const std::string input = Inputfile(text);
  const std::string output = (Workdir() / "out" / "page.bmp").string();
  std::filesystem::create_directories(Workdir() / "out");
  double pages = 0;
  double longeststep = 0;
  int longestkind = 0;
  for (auto _ : state) {
    gs::Defaultsettings();
    gs::compression = level;
    gs::Initializeprintsettings();
    gs::Printfile(input.c_str(), output.c_str());
    gs::printdata.overwrite = 1;  // every round writes the same pages again
    while (gs::printdata.step != 0) {
      const int kind = gs::printdata.step;
      const auto start = std::chrono::steady_clock::now();
      gs::Nextdataprintingstep(gs::printdata);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      if (took.count() > longeststep) {
        longeststep = took.count();
        longestkind = kind;
      }
    }
    if (!gs::printdata.finished) {
      state.SkipWithError("the encoding job failed");
      break;
    }
    pages += static_cast<double>(gs::printdata.pagefiles.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * INPUT_BYTES));
  state.counters["MiB/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10.0, benchmark::Counter::kIsRate);
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
  state.counters["pages"] =
      benchmark::Counter(pages / static_cast<double>(std::max<std::int64_t>(1, state.iterations())));
  state.counters["max_step_ms"] = longeststep;
  state.counters["max_step_is"] = longestkind;
}

void BM_EncodeRandom(benchmark::State& state) { Encode(state, false, static_cast<int>(state.range(0))); }
void BM_EncodeText(benchmark::State& state) { Encode(state, true, static_cast<int>(state.range(0))); }

BENCHMARK(BM_EncodeRandom)
    ->ArgName("compression")
    ->Arg(0)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_EncodeText)
    ->ArgName("compression")
    ->Arg(0)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// One side of BM_EncodeVsCat: `into` emptied, then the timed run; seconds,
// or a negative number when it failed.
template <typename Run>
double Timedside(const std::filesystem::path& into, Run run) {
  namespace fs = std::filesystem;
  // Nothing dirty of the other side is left to be written back meanwhile,
  // which would throttle this side.
  ::sync();
  // Deleting this side's output of the round before hands its page cache
  // back just now. On a virtual machine that returns free memory to its host,
  // memory left free for a couple of seconds has to be faulted in on the host
  // again when the page cache next takes it, and writing into it runs several
  // times slower (689 MB: 0.25 s after such a delete, 1.1-1.6 s after a
  // pause of 3 s). So each side deletes its own output right before it runs,
  // and both write into memory in the same state.
  fs::remove_all(into);
  fs::create_directories(into);
  const auto t0 = std::chrono::steady_clock::now();
  if (!run()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_EncodeVsCat(benchmark::State& state) {
  namespace fs = std::filesystem;
  const std::string input = Inputfile(false);
  const fs::path out = Workdir() / "vscat";
  const fs::path copies = Workdir() / "vscat-copies";
  const auto encode = [&] {
    gs::Defaultsettings();
    gs::compression = 0;
    gs::Initializeprintsettings();
    gs::Printfile(input.c_str(), (out / "page.bmp").c_str());
    gs::printdata.overwrite = 1;  // every round writes the same pages again
    while (gs::printdata.step != 0) gs::Nextdataprintingstep(gs::printdata);
    return gs::printdata.finished != 0;
  };
  // cat writes the same page files, one process each, to the same file system.
  const std::string cmd =
      "cd '" + out.string() + "' && for f in *.bmp; do cat \"$f\" > '" + copies.string() + "'/\"$f\"; done";
  const auto copy = [&] { return std::system(cmd.c_str()) == 0; };
  // An untimed first round, so that the first timed one also finds output of
  // its own to delete.
  if (Timedside(out, encode) < 0 || Timedside(copies, copy) < 0) {
    state.SkipWithError("the first round failed");
    return;
  }
  double encodes = 0, cats = 0;
  for (auto _ : state) {
    const double e = Timedside(out, encode);
    if (e < 0) {
      state.SkipWithError("the encoding job failed");
      break;
    }
    const double c = Timedside(copies, copy);
    if (c < 0) {
      state.SkipWithError("cat failed");
      break;
    }
    encodes += e;
    cats += c;
  }
  const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["encode_ms"] = 1000 * encodes / n;
  state.counters["cat_ms"] = 1000 * cats / n;
  state.counters["ratio_to_1.5_cat"] = encodes / cats / 1.5;
}
BENCHMARK(BM_EncodeVsCat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Workdir(), ec);
  return 0;
}
