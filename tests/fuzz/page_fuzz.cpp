// A grey page whose every pixel the fuzzer chooses: the first four bytes give
// the width and height (cut to a few hundred pixels), the rest are the pixels,
// repeated when too few. The header always passes, so the search stages and
// block recognition get the input.

#include <cstdint>
#include <vector>

#include "decoder/bitmapinput.h"
#include "tests/fuzz/fuzzpage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const int width = gs::BMP_MINSIZE + (data[0] | data[1] << 8) % 384;
  const int height = gs::BMP_MINSIZE + (data[2] | data[3] << 8) % 384;
  const std::uint8_t* pixels = data + 4;
  const std::size_t npixels = size - 4;
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> dib(40 + 1024 + stride * static_cast<std::size_t>(height), 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; i++) dib[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<std::uint32_t>(width));
  put32(8, static_cast<std::uint32_t>(height));
  dib[12] = 1;
  dib[14] = 8;
  for (std::uint32_t i = 0; i < 256; i++) put32(40 + 4 * i, i * 0x010101u);
  std::size_t k = 0;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      dib[40 + 1024 + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = pixels[k];
      if (++k == npixels) k = 0;
    }
  }
  if (gs::ProcessDIB(dib, 0) == 0) gs::fuzz::Runpage();
  gs::Freeprocdata(gs::procdata);
  return 0;
}
