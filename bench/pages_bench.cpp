// Whole pages at 600 ppi: one full page (170,096 bytes) restored in the
// process on every core, against 90 ms; eight pages in one glyphsafe-cli
// decode call, against the slowest of them alone times 8 / cores (alone on
// every core, and alone on one thread); and the
// peak memory of the CLI for one page and for eight, against the size of one
// page bitmap. Each prints its ratio to that reference (above 1 misses it).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"
#include "fileproc/fileproc.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t PAGE_BYTES = 170096;  // one full 600 ppi A4 page, no compression
constexpr int NPAGES = 8;

// The bench's folder, removed at exit.
const fs::path& Workdir() {
  struct t_dir {
    fs::path path;
    t_dir() {
      std::string t = (fs::temp_directory_path() / "gs-pages-bench-XXXXXX").string();
      if (mkdtemp(t.data()) == nullptr) std::abort();
      path = t;
    }
    ~t_dir() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const t_dir dir;
  return dir.path;
}

void Randomfile(const fs::path& path, std::size_t n, unsigned seed) {
  std::vector<char> bytes(n);
  std::mt19937 rng(seed);
  for (auto& b : bytes) b = static_cast<char>(rng());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Encodes `bytes` random bytes at 600 ppi, uncompressed, into Workdir()/name;
// returns the page files in order.
std::vector<fs::path> Encode600(const std::string& name, std::size_t bytes) {
  const fs::path dir = Workdir() / name;
  fs::create_directories(dir);
  const fs::path input = Workdir() / (name + ".bin");
  Randomfile(input, bytes, 7);
  gs::Defaultsettings();
  gs::compression = 0;
  gs::pagesetup = gs::t_pagesetup{};
  gs::Initializeprintsettings();
  gs::resx = gs::resy = 600;
  gs::Printfile(input.c_str(), (dir / "page.bmp").c_str());
  gs::printdata.overwrite = 1;  // every round writes the same pages again
  while (gs::printdata.step != 0) gs::Nextdataprintingstep(gs::printdata);
  gs::Defaultsettings();
  std::vector<fs::path> pages;
  for (const auto& e : fs::directory_iterator(dir)) pages.push_back(e.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

const std::vector<fs::path>& Fullpage() {
  static const std::vector<fs::path> pages = Encode600("one", PAGE_BYTES);
  return pages;
}

const std::vector<fs::path>& Eightpages() {
  static const std::vector<fs::path> pages = Encode600("eight", PAGE_BYTES * NPAGES);
  return pages;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Fullpage600Restored(benchmark::State& state) {
  const std::vector<fs::path>& pages = Fullpage();
  if (pages.size() != 1) {
    state.SkipWithError("the page does not hold the file on one page");
    return;
  }
  const fs::path out = Workdir() / "restored";
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    gs::Defaultsettings();
    gs::autosave = 1;
    gs::Copytext(gs::gs_auto_outfile, sizeof gs::gs_auto_outfile, out.c_str());
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (gs::Decodebitmap(pages[0].c_str()) == 0)
      while (gs::procdata.step != 0) gs::Nextdataprocessingstep(gs::procdata);
    seconds += Seconds(t0);
    state.PauseTiming();
    if (!fs::exists(out / "one.bin") || fs::file_size(out / "one.bin") != PAGE_BYTES)
      state.SkipWithError("the file was not restored");
    for (int i = 0; i < gs::NFILE; i++) gs::Closefproc(i);
    gs::gs_auto_outfile[0] = '\0';
    state.ResumeTiming();
  }
  gs::Freeprocdata(gs::procdata);
  const double ms = 1000.0 * seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["ms_per_page"] = ms;
  state.counters["ratio_to_90ms"] = ms / 90.0;
}
BENCHMARK(BM_Fullpage600Restored)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// User and system time of the children waited for so far, in seconds.
double Childcpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Runs the CLI decode on `pages` into a fresh folder; returns seconds, the
// peak memory in KiB through /usr/bin/time when `peakkib` is given, and the
// processor time of the call in seconds when `cpu` is.
double Runcli(const std::vector<fs::path>& pages, long* peakkib = nullptr, const char* env = "", double* cpu = nullptr) {
  const fs::path out = Workdir() / "cliout";
  fs::remove_all(out);
  fs::create_directories(out);
  const fs::path timefile = Workdir() / "time.txt";
  std::string cmd = peakkib != nullptr ? "/usr/bin/time -f %M -o '" + timefile.string() + "' " : "";
  cmd += std::string(env) + "'" + GS_CLI + "' decode";
  for (const fs::path& p : pages) cmd += " '" + p.string() + "'";
  cmd += " -o '" + out.string() + "' >/dev/null 2>&1";
  const double cpu0 = Childcpu();
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0 && pages.size() == NPAGES) return -1;
  const double s = Seconds(t0);
  if (cpu != nullptr) *cpu = Childcpu() - cpu0;
  if (peakkib != nullptr) {
    // The last line; a failing command gets a line of its own before it.
    std::ifstream in(timefile);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) *peakkib = std::atol(line.c_str());
  }
  return s;
}

// False, with the bench skipped, when the file did not come out on eight pages.
bool Haseightpages(benchmark::State& state) {
  if (Eightpages().size() == NPAGES) return true;
  state.SkipWithError("the file does not fill eight pages");
  return false;
}

// The middle of a few timings: one round that the host slowed down moves
// neither a page's time nor the call's.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_Eightpages600Cli(benchmark::State& state) {
  if (!Haseightpages(state)) return;
  const std::vector<fs::path>& pages = Eightpages();
  // Per page its times alone on every core and on one thread, round by
  // round; the eight in one call; and the processor time of the pages read
  // one by one on one thread and of the call.
  std::vector<std::vector<double>> alltimes(pages.size()), onetimes(pages.size());
  std::vector<double> eights, alonecpus, eightcpus;
  for (auto _ : state) {
    double alonecpu = 0, eightcpu = 0;
    for (std::size_t i = 0; i < pages.size(); i++) {
      alltimes[i].push_back(Runcli({pages[i]}));
      double cpu = 0;
      onetimes[i].push_back(Runcli({pages[i]}, nullptr, "GLYPHSAFE_THREADS=1 ", &cpu));
      alonecpu += cpu;
    }
    const double eight = Runcli(pages, nullptr, "", &eightcpu);
    if (eight < 0) state.SkipWithError("the file was not restored");
    eights.push_back(eight);
    alonecpus.push_back(alonecpu);
    eightcpus.push_back(eightcpu);
  }
  double slowest = 0, slowestalone = 0;
  for (std::size_t i = 0; i < pages.size(); i++) {
    slowest = std::max(slowest, Median(alltimes[i]));
    slowestalone = std::max(slowestalone, Median(onetimes[i]));
  }
  const double eight = Median(eights), alonecpu = Median(alonecpus), eightcpu = Median(eightcpus);
  const double cores = std::max(1u, std::thread::hardware_concurrency());
  const double reference = slowest * NPAGES / cores;
  // The same with the slowest page read on one thread: the pages' work
  // spread over every core.
  const double alonereference = slowestalone * NPAGES / cores;
  state.counters["slowest_page_ms"] = 1000 * slowest;
  state.counters["slowest_page_1thread_ms"] = 1000 * slowestalone;
  state.counters["eight_pages_ms"] = 1000 * eight;
  state.counters["reference_ms"] = 1000 * reference;
  state.counters["ratio_to_reference"] = eight / reference / 1.3;
  state.counters["ratio_to_1thread_reference"] = eight / alonereference / 1.3;
  // How much more processor time the same pages take when every core reads
  // at once; and the call's time were every core busy from its start to its
  // end, a floor that no scheduling of its work goes below.
  state.counters["cpu_growth_all_cores"] = alonecpu > 0 ? eightcpu / alonecpu : 0;
  state.counters["full_use_ms"] = 1000 * eightcpu / cores;
  state.counters["full_use_ratio_to_1thread_reference"] = eightcpu / cores / alonereference / 1.3;
}
BENCHMARK(BM_Eightpages600Cli)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeakMemoryCli(benchmark::State& state) {
  if (!Haseightpages(state)) return;
  const std::vector<fs::path>& pages = Eightpages();
  long empty = 0, one = 0, eight = 0;
  for (auto _ : state) {
    Runcli({Workdir() / "none.bmp"}, &empty);  // the program itself, no page
    Runcli({pages[0]}, &one);
    Runcli(pages, &eight);
  }
  const double bitmap = static_cast<double>(fs::file_size(pages[0])) / 1024.0;
  state.counters["bitmap_KiB"] = bitmap;
  state.counters["program_KiB"] = static_cast<double>(empty);
  state.counters["one_page_KiB"] = static_cast<double>(one);
  state.counters["eight_pages_KiB"] = static_cast<double>(eight);
  // Beyond what the program takes without a page, against 1.3 bitmaps.
  state.counters["ratio_one_page"] = static_cast<double>(one - empty) / bitmap / 1.3;
  state.counters["ratio_eight_pages"] = static_cast<double>(eight - empty) / bitmap / 1.3;
}
BENCHMARK(BM_PeakMemoryCli)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
