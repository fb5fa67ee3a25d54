// End to end: 1 MiB of random data encoded into page bitmaps at the default
// settings, then decoded back into the file. Prints the pages and the rates in
// MiB of restored data per second.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"
#include "fileproc/fileproc.h"

namespace {

namespace fs = std::filesystem;
// Each round makes a folder and a random input, sets the global settings, encodes, decodes,
// compares the result with the input and clears the global state again. Encoding and decoding are
// step machines: Printfile and Decodebitmap start a job in gs::printdata or gs::procdata, and the
// loops call the next step until its step field is 0. The page files on disk are what passes from
// Encode to Decode.
constexpr std::size_t SIZE = 1 << 20;

// A file that cannot be opened gives an empty vector, so a missing result fails the comparison
// like a wrong one.
std::vector<char> Readall(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct t_workdir {
  fs::path path;
  t_workdir() {
    std::string tmpl = (fs::temp_directory_path() / "gs-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs the string's own writable
    // buffer.
    if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~t_workdir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Encodes `input` into pages named after `pattern`; returns the page files.
std::vector<fs::path> Encode(const fs::path& input, const fs::path& pattern) {
  gs::Printfile(input.c_str(), pattern.c_str());
  gs::printdata.overwrite = 1;  // every round writes the same pages again
  while (gs::printdata.step != 0) gs::Nextdataprintingstep(gs::printdata);
  std::vector<fs::path> pages;
  // Every entry counts as a page, so the folder must hold nothing else. The iterator's order is
  // unspecified, hence the sort.
  for (const auto& e : fs::directory_iterator(pattern.parent_path())) pages.push_back(e.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

void Decode(const std::vector<fs::path>& pages) {
  for (const auto& p : pages) {
    // A refused page is skipped; if the file cannot be restored without it, the comparison at the
    // end shows that.
    if (gs::Decodebitmap(p.c_str()) != 0) continue;
    while (gs::procdata.step != 0) gs::Nextdataprocessingstep(gs::procdata);
  }
}

void BM_Roundtrip1MiB(benchmark::State& state) {
  const bool best = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    t_workdir dir;
    gs::Defaultsettings();
    // Set after Defaultsettings, so that the benchmark's argument has the last word.
    gs::bestquality = best ? 1 : 0;
    gs::pagesetup = gs::t_pagesetup{};
    gs::Initializeprintsettings();
    std::vector<char> data(SIZE);
    // The fixed seed gives the same bytes in each run, so page counts and times can be compared.
    std::mt19937 rng(1);
    for (auto& b : data) b = static_cast<char>(rng());
    const fs::path input = dir.path / "random.bin";
    // The unnamed stream closes at the end of this statement, so the whole input is on file before
    // Encode opens it.
    std::ofstream(input, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    fs::create_directory(dir.path / "pages");
    fs::create_directory(dir.path / "out");
    gs::Copytext(gs::gs_auto_outfile, sizeof gs::gs_auto_outfile, (dir.path / "out").c_str());
    state.ResumeTiming();

    // The rates come from these three time points, as the benchmark's own clock does not split
    // encoding from decoding.
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<fs::path> pages = Encode(input, dir.path / "pages" / "page.bmp");
    const auto t1 = std::chrono::steady_clock::now();
    Decode(pages);
    const auto t2 = std::chrono::steady_clock::now();

    state.PauseTiming();
    const bool same = Readall(dir.path / "out" / "random.bin") == data;
    if (!same) state.SkipWithError("restored file differs");
    const double mib = static_cast<double>(SIZE) / (1 << 20);
    const double enc = std::chrono::duration<double>(t1 - t0).count();
    const double dec = std::chrono::duration<double>(t2 - t1).count();
    state.counters["pages"] = static_cast<double>(pages.size());
    // With 1 MiB of data, 0.5 s of encoding gives 2 MiB/s.
    state.counters["encode_MiB_per_s"] = mib / enc;
    state.counters["decode_MiB_per_s"] = mib / dec;
    std::printf("1 MiB random, %s decoding: %zu pages, encode %.3f s (%.2f MiB/s), decode %.3f s (%.3f MiB/s)%s\n",
                best ? "best-quality" : "normal", pages.size(), enc, mib / enc, dec, mib / dec,
                same ? "" : ", RESTORED FILE DIFFERS");
    // The slots, the page data and the output path are global and would otherwise carry over into
    // the next run.
    for (int i = 0; i < gs::NFILE; i++) gs::Closefproc(i);
    gs::Freeprocdata(gs::procdata);
    gs::gs_auto_outfile[0] = '\0';
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Roundtrip1MiB)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
