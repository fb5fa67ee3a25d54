#include "decoder/scanfiles/pngfilter.h"

#include <algorithm>
#include <cstdlib>

namespace gs {

bool Unfilter(std::uint8_t type, const std::uint8_t* raw, const std::uint8_t* above, std::uint8_t* out, std::size_t n,
              std::size_t bpp) {
  auto left = [&](std::size_t i) -> unsigned { return i >= bpp ? out[i - bpp] : 0u; };
  auto corner = [&](std::size_t i) -> unsigned { return i >= bpp ? above[i - bpp] : 0u; };
  switch (type) {
    case 0:
      std::copy(raw, raw + n, out);
      return true;
    case 1:
      for (std::size_t i = 0; i < n; i++) out[i] = static_cast<std::uint8_t>(raw[i] + left(i));
      return true;
    case 2:
      for (std::size_t i = 0; i < n; i++) out[i] = static_cast<std::uint8_t>(raw[i] + above[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < n; i++) out[i] = static_cast<std::uint8_t>(raw[i] + (left(i) + above[i]) / 2);
      return true;
    case 4:
      for (std::size_t i = 0; i < n; i++) {
        const int a = static_cast<int>(left(i)), b = above[i], c = static_cast<int>(corner(i));
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        out[i] = static_cast<std::uint8_t>(raw[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
      }
      return true;
    default:
      return false;
  }
}

}  // namespace gs
