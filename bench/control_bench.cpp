// Speed of the control interface's text work on one connection thread:
// reading a typical request and a 1 MiB line, writing a status-sized reply
// and a 1024 x 1024 quality map.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control/jsonreader.h"
#include "control/qualitymapreply.h"
#include "control/responsewriter.h"

namespace {

using namespace gs;

// Restarts the cursor at the beginning of the line for each pass. Bytes processed are passes times
// line length, from which the library derives a rate.
void Parse(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    const char* cursor = line.c_str();
    auto request = jparse_value(cursor);
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}

void BM_ParseRequest(benchmark::State& state) {
  Parse(state, R"({"cmd":"config.set","id":12,"dpi":200,"dotpercent":70,"autosave":true,"password":"s3cret"})");
}
BENCHMARK(BM_ParseRequest);

void BM_ParseMebibyteArray(benchmark::State& state) {
  std::string line = R"({"cmd":"geom.set","cells":[)";
  // Each number adds at most five digits and a comma, so the finished line stays just below 1 MiB,
  // 1,048,576 bytes.
  for (int i = 0; line.size() < 1048000; ++i) line += std::to_string(i % 16384) + ",";
  line += "]}";
  Parse(state, line);
}
BENCHMARK(BM_ParseMebibyteArray)->Unit(benchmark::kMillisecond);

void BM_StatusSizedReply(benchmark::State& state) {
  for (auto _ : state) {
    resp_start();
    g_curcmd = "status";
    g_curid = 3;
    resp_ok_begin();
    rstr(R"("state":"idle","message":)");
    // The quotes and the tab must be escaped in JSON, so the text exercises more than plain
    // copying.
    rjsonstr("Decoding page 3 of \"report.pdf\"\t(12 blocks)");
    for (int i = 0; i < 20; ++i) {
      // Leaves the second key open for rdouble to supply its value: i = 2 gives v2 as 74 and f2
      // from 0.25.
      rf(R"(,"v%d":%d,"f%d":)", i, i * 37, i);
      rdouble(i * 0.125, 3);
    }
    resp_ok_end();
    benchmark::DoNotOptimize(resp_finish());
  }
}
BENCHMARK(BM_StatusSizedReply);

void BM_MegacellQualityMap(benchmark::State& state) {
  std::vector<std::uint8_t> cells(1024 * 1024);
  // 7 and 256 share no factor, so each run of 256 cells holds every byte value once.
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i * 7 % 256);
  std::size_t bytes = 0;
  for (auto _ : state) {
    resp_start();
    resp_ok_begin();
    append_quality_map_cells(cells, 1024, 1024);
    resp_ok_end();
    // Overwritten on each pass, so the counter shows the size of one reply, not a sum.
    bytes = resp_finish().size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MegacellQualityMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
