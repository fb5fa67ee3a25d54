// Scanner frames into the decoder's bitmap: a 600-dpi A4 page (4960 x 7016)
// in the sample formats a device sends, fed in 64 KiB reads as the reader
// thread gets them. Bytes per second are those of the device's data.

#include <benchmark/benchmark.h>
#include <sane/sane.h>

#include <cstdint>
#include <span>
#include <vector>

#include "scanner/framedib.h"

namespace {

constexpr int WIDTH = 4960, HEIGHT = 7016;
constexpr std::size_t READ = 64 * 1024;

void Convert(benchmark::State& state, int format, int depth) {
  const int channels = format == SANE_FRAME_RGB ? 3 : 1;
  const int bpl = (WIDTH * channels * depth + 7) / 8;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bpl) * HEIGHT);
  for (std::size_t i = 0; i < data.size(); i++) data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  for (auto _ : state) {
    gs::t_dibbuild b;
    if (!gs::Beginframe(b, {format, true, bpl, WIDTH, HEIGHT, depth})) state.SkipWithError("refused");
    for (std::size_t at = 0; at < data.size(); at += READ) {
      gs::Addframebytes(b, std::span<const std::uint8_t>(data).subspan(at, std::min(READ, data.size() - at)));
    }
    gs::Endframe(b);
    std::vector<std::uint8_t> dib = gs::Takedib(b);
    benchmark::DoNotOptimize(dib.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}

void BM_Grey8(benchmark::State& s) { Convert(s, SANE_FRAME_GRAY, 8); }
void BM_Grey1(benchmark::State& s) { Convert(s, SANE_FRAME_GRAY, 1); }
void BM_Grey16(benchmark::State& s) { Convert(s, SANE_FRAME_GRAY, 16); }
void BM_Rgb8(benchmark::State& s) { Convert(s, SANE_FRAME_RGB, 8); }
BENCHMARK(BM_Grey8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grey1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grey16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
