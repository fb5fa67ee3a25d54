// Reading one scanned page in each format, up to the grey image the decoder
// starts on: a clean 300 ppi page (2012 x 3201) as bitmap, PNG, TIFF (LZW
// grey and fax G4), JPEG 90, PGM and PDF, and a 600 ppi version of it as PNG
// and PDF. Prints
// milliseconds per page (the time column) and the page's pixels.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "decoder/scanfiles/scanformat.h"

namespace {

const std::string& Workdir() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "gs-scanread-bench-XXXXXX").string();
    return mkdtemp(d.data()) ? d : std::string();
  }();
  return dir;
}

// Makes `name` in the work folder with `script` on first use.
std::string Made(const std::string& name, const std::string& script) {
  const std::string path = Workdir() + "/" + name;
  if (!std::filesystem::exists(path)) {
    const std::string cmd = "cd '" + Workdir() + "' && MAGICK_THREAD_LIMIT=1 REF='" GS_REFERENCE_DIR "' MAKEPDF='" +
                            std::string(GS_SOURCE_DIR) + "/tests/decoder/makepdf' bash -c '" + script + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::string();
  }
  return path;
}

void Readpage(benchmark::State& state, const std::string& name, const std::string& script) {
  const std::string path = Made(name, script);
  if (path.empty()) {
    state.SkipWithError("page not available");
    return;
  }
  for (auto _ : state) {
    if (gs::Decodebitmap(path.c_str()) != 0) {
      state.SkipWithError("page not read");
      return;
    }
    benchmark::DoNotOptimize(gs::procdata.data.data());
    gs::Stopbitmapdecoding(gs::procdata);
  }
  state.counters["pixels"] = static_cast<double>(gs::procdata.sizex) * gs::procdata.sizey;
  gs::Freeprocdata(gs::procdata);
}

const char* const page = "$REF/multi_0001.bmp";

BENCHMARK_CAPTURE(Readpage, bmp, "page.bmp", std::string("cp ") + page + " page.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Readpage, png, "page.png", std::string("convert ") + page + " page.png")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Readpage, tiff_lzw, "page.tif", std::string("convert ") + page + " -compress LZW page.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Readpage, tiff_g4, "fax.tif",
                  std::string("convert ") + page + " -monochrome -compress Group4 fax.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Readpage, jpeg90, "page.jpg", std::string("convert ") + page + " -quality 90 page.jpg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Readpage, pgm, "page.pgm", std::string("convert ") + page + " page.pgm")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Readpage, pdf, "page.pdf", std::string("$MAKEPDF page.pdf 300 ") + page)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Readpage, png_600ppi, "page600.png",
                  std::string("convert ") + page + " -filter Triangle -resize 200% page600.png")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Readpage, pdf_600ppi, "page600.pdf",
                  std::string("convert ") + page + " -filter Triangle -resize 200% page600.bmp && "
                  "$MAKEPDF page600.pdf 600 page600.bmp")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Workdir(), ec);
  return 0;
}
