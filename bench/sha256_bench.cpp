// SHA-256 of the codec beside OpenSSL's on the same 16 MiB, in one run:
// bytes per second of each (the encoder hashes every input).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "codec/sha256.h"

namespace {

const std::vector<std::uint8_t>& Input() {
  static const std::vector<std::uint8_t> bytes(16 << 20, 0x5a);
  return bytes;
}

void Ours(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(gs::Sha256(Input()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Input().size()));
}

void Openssl(benchmark::State& state) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  for (auto _ : state) {
    EVP_Digest(Input().data(), Input().size(), digest, &n, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Input().size()));
}

BENCHMARK(Ours)->Name("Sha256");
BENCHMARK(Openssl)->Name("EVP_sha256");

}  // namespace

BENCHMARK_MAIN();
