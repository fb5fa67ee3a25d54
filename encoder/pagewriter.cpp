#include "encoder/pagewriter.h"

#include <future>
#include <memory>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

namespace gs {

namespace {

// The write in flight: its thread and its outcome. Touched by the job's
// thread only.
std::jthread writer;
std::future<t_pagewritten> inflight;

}  // namespace

void Startpagewrite(std::string name, const t_bitmapinfo& bmi, std::vector<std::uint8_t> pixels, std::size_t bytes,
                    bool replace) {
  Finishpagewrite();
  auto write = std::make_shared<std::packaged_task<t_pagewritten()>>(
      [name = std::move(name), bmi, pixels = std::move(pixels), bytes, replace]() mutable {
        t_pagewritten w;
        w.result = Writebitmapfile(name.c_str(), bmi, std::span<const std::uint8_t>(pixels).first(bytes), replace);
        w.name = std::move(name);
        w.pixels = std::move(pixels);
        return w;
      });
  inflight = write->get_future();
  try {
    writer = std::jthread([write] { (*write)(); });
  } catch (const std::system_error&) {
    // No thread to be had: the page is written here.
    (*write)();
  }
}

t_pagewritten Finishpagewrite() {
  if (writer.joinable()) writer.join();
  if (!inflight.valid()) return {};
  return inflight.get();
}

}  // namespace gs
