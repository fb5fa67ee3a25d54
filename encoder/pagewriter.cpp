#include "encoder/pagewriter.h"

#include <future>
#include <span>
#include <utility>

namespace gs {

namespace {

std::future<t_pagewritten> inflight;

}  // namespace

void Startpagewrite(std::string name, const t_bitmapinfo& bmi, std::vector<std::uint8_t> pixels, std::size_t bytes) {
  Finishpagewrite();
  inflight = std::async(std::launch::async, [name = std::move(name), bmi, pixels = std::move(pixels), bytes]() mutable {
    t_pagewritten w;
    w.result = Writebitmapfile(name.c_str(), bmi, std::span<const std::uint8_t>(pixels).first(bytes));
    w.name = std::move(name);
    w.pixels = std::move(pixels);
    return w;
  });
}

t_pagewritten Finishpagewrite() {
  if (!inflight.valid()) return {};
  return inflight.get();
}

}  // namespace gs
