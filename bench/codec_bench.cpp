// Encode8 and Decode8 beside libfec's encode_rs_8 and decode_rs_8 on the same
// blocks, in the same run, so that the ratio of the two can be read. Prints a
// table of ratios (ours / libfec) after the usual benchmark output.

#include <benchmark/benchmark.h>

extern "C" {
#include <fec.h>
}

#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/ecc.h"

namespace {

// Shortens the 255-byte code to 255 - 127 = 128 bytes: 96 of data, then 32 of parity.
constexpr int PAD = 127;
constexpr int NBLOCKS = 256;
using Word = std::array<std::uint8_t, 128>;

// NBLOCKS codewords with `nerr` corrupted bytes each (fixed seed).
const std::vector<Word>& Blocks(int nerr) {
  // One set per error count, so both libraries decode the same words. References into a map stay
  // valid when other counts are added.
  static std::map<int, std::vector<Word>> cache;
  auto& v = cache[nerr];
  if (v.empty()) {
    std::mt19937 rng(static_cast<unsigned>(1000 + nerr));
    v.resize(NBLOCKS);
    for (auto& w : v) {
      for (int i = 0; i < 96; i++) w[i] = static_cast<std::uint8_t>(rng());
      gs::Encode8(w.data(), w.data() + 96, PAD);
      std::array<int, 128> pos{};
      for (int i = 0; i < 128; i++) pos[i] = i;
      // The first nerr entries of a shuffled list are distinct positions; drawing positions freely
      // could hit one byte twice and leave fewer errors.
      std::shuffle(pos.begin(), pos.end(), rng);
      // The mask is 1..255, never 0, so each chosen byte really changes.
      for (int k = 0; k < nerr; k++) w[pos[k]] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    }
  }
  return v;
}

template <bool Ours>
void Encode(benchmark::State& state) {
  const auto& blocks = Blocks(0);
  std::array<std::uint8_t, 32> parity{};
  std::size_t i = 0;
  for (auto _ : state) {
    Word w = blocks[i++ % NBLOCKS];
    if constexpr (Ours) {
      gs::Encode8(w.data(), parity.data(), PAD);
    } else {
      encode_rs_8(w.data(), parity.data(), PAD);
    }
    benchmark::DoNotOptimize(parity);
  }
}

template <bool Ours>
void Decode(benchmark::State& state) {
  const auto& blocks = Blocks(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    // Decoding repairs in place, so each pass needs a fresh copy; without it later passes would
    // time words already corrected. Both sides pay for the copy.
    Word w = blocks[i++ % NBLOCKS];
    int r;
    if constexpr (Ours) {
      // With no erasure positions given, 32 parity bytes can correct at most 16 wrong bytes, so
      // the 16 case is the limit.
      r = gs::Decode8(w.data(), nullptr, 0, PAD);
    } else {
      r = decode_rs_8(w.data(), nullptr, 0, PAD);
    }
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(w);
  }
}

// 0 clean, 8 and 16 corrupted bytes, 40 beyond repair.
BENCHMARK(Encode<true>)->Name("Encode8");
BENCHMARK(Encode<false>)->Name("encode_rs_8");
BENCHMARK(Decode<true>)->Name("Decode8")->Arg(0)->Arg(8)->Arg(16)->Arg(40);
BENCHMARK(Decode<false>)->Name("decode_rs_8")->Arg(0)->Arg(8)->Arg(16)->Arg(40);

class Ratioreporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Keyed by the full name with its argument, such as Decode8/16, which Printratios looks up.
    // The time is in the benchmark's own unit, so the printed ns relies on the default unit.
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Printratios() const {
    std::printf("\nours / libfec, CPU time per block (targets: encode <= 1.2, decode <= 1.5)\n");
    Print("encode", "Encode8", "encode_rs_8", 1.2);
    for (const char* arg : {"0", "8", "16", "40"}) {
      Print(std::string("decode, ") + arg + " bad bytes", std::string("Decode8/") + arg,
            std::string("decode_rs_8/") + arg, 1.5);
    }
  }

 private:
  void Print(const std::string& what, const std::string& ours, const std::string& theirs, double target) const {
    const auto a = times_.find(ours), b = times_.find(theirs);
    // A filtered run may lack one side of a pair; its row is then left out. The last test avoids
    // dividing by zero.
    if (a == times_.end() || b == times_.end() || b->second <= 0) return;
    // For example, 130 ns against 100 ns gives 1.30: above the encode target of 1.2, within the
    // decode target of 1.5.
    const double ratio = a->second / b->second;
    std::printf("  %-26s %6.1f ns vs %6.1f ns  ratio %.2f  %s\n", what.c_str(), a->second, b->second, ratio,
                ratio <= target ? "ok" : "ABOVE TARGET");
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Ratioreporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow the run, which fills times_.
  reporter.Printratios();
  benchmark::Shutdown();
  return 0;
}
