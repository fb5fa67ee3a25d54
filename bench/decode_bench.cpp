// Decoding speed of whole pages: a clean 300 ppi A4 page at the default
// settings, and a 600 dpi scan of it (twice the size, turned by 1 degree,
// slightly blurred), in normal and best-quality mode, on one thread and on
// every core. Prints milliseconds per page, cells per second and the ratio to
// the page's target (clean page 60 ms on one thread; the scan 150 ms on one
// thread, 60 ms on every core); a ratio above 1 misses it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/settings.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "base/workerpool.h"

namespace {

struct t_page {
  gs::t_greypixels grey;
  int sizex = 0, sizey = 0;
};

const std::string& Workdir() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "gs-decode-bench-XXXXXX").string();
    return mkdtemp(d.data()) ? d : std::string();
  }();
  return dir;
}

bool Loadpage(const std::string& path, t_page* page) {
  gs::bestquality = 0;
  if (gs::Decodebitmap(path.c_str()) != 0) return false;
  page->grey = gs::procdata.data;
  page->sizex = gs::procdata.sizex;
  page->sizey = gs::procdata.sizey;
  return true;
}

const t_page* Cleanpage() {
  static t_page page;
  static const bool ok = Loadpage(std::string(GS_REFERENCE_DIR) + "/multi_0001.bmp", &page);
  return ok ? &page : nullptr;
}

const t_page* Scannedpage() {
  static t_page page;
  static const bool ok = [] {
    if (Workdir().empty()) return false;
    const std::string out = Workdir() + "/scan600.bmp";
    const std::string cmd = std::string(GS_CONVERT) + " " + GS_REFERENCE_DIR +
                            "/multi_0001.bmp -filter Triangle -resize 200% -background white -rotate 1 "
                            "-gaussian-blur 0x1 -type Grayscale BMP3:" +
                            out;
    const bool made = std::system(cmd.c_str()) == 0 && Loadpage(out, &page);
    std::error_code ec;
    std::filesystem::remove_all(Workdir(), ec);
    return made;
  }();
  return ok ? &page : nullptr;
}

void Decodepage(benchmark::State& state, const t_page* page, bool bestq, double onethreadms, double allcoresms) {
  if (page == nullptr) {
    state.SkipWithError("page picture not available");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  gs::Setworkerthreads(threads);
  gs::bestquality = bestq ? 1 : 0;
  long cells = 0, good = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gs::t_greypixels grey = page->grey;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    gs::Startbitmapdecoding(gs::procdata, std::move(grey), page->sizex, page->sizey);
    while (gs::procdata.step != 0) gs::Nextdataprocessingstep(gs::procdata);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cells += static_cast<long>(gs::procdata.ngood + gs::procdata.nsuper + gs::procdata.nbad);
    good += gs::procdata.ngood + gs::procdata.nsuper;
  }
  const double pages = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["ms_per_page"] = 1000.0 * seconds / pages;
  state.counters["cells_per_s"] = seconds > 0 ? static_cast<double>(cells) / seconds : 0.0;
  state.counters["cells_per_page"] = static_cast<double>(cells) / pages;
  state.counters["good_per_page"] = static_cast<double>(good) / pages;
  state.counters["threads"] = gs::Workerthreads();
  const double target = threads == 1 ? onethreadms : allcoresms;
  if (target > 0) state.counters["ratio_to_target"] = 1000.0 * seconds / pages / target;
  gs::Setworkerthreads(0);
}

// Targets in ms (0: none) on one thread and on every core.
void BM_Clean300Normal(benchmark::State& s) { Decodepage(s, Cleanpage(), false, 60, 0); }
void BM_Clean300Best(benchmark::State& s) { Decodepage(s, Cleanpage(), true, 60, 0); }
void BM_Scan600Normal(benchmark::State& s) { Decodepage(s, Scannedpage(), false, 150, 60); }
void BM_Scan600Best(benchmark::State& s) { Decodepage(s, Scannedpage(), true, 150, 60); }

// Argument: threads, 1 or 0 for every core.
BENCHMARK(BM_Clean300Normal)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Clean300Best)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Scan600Normal)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Scan600Best)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
