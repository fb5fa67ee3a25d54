#include "decoder/scanfiles/tiffrows.h"

#include <cstring>
#include <utility>

namespace gs {
namespace {

using t_bytes = std::uint8_t __attribute__((vector_size(16)));

// `v` moved up by K bytes, zeros coming in.
template <int K, std::size_t... I>
t_bytes Shiftup(t_bytes v, std::index_sequence<I...>) {
  return __builtin_shufflevector(v, t_bytes{}, (I < K ? 16 : I - K)...);
}
template <int K>
t_bytes Shiftup(t_bytes v) {
  return Shiftup<K>(v, std::make_index_sequence<16>{});
}

// The last byte of `v` in every byte.
template <std::size_t... I>
t_bytes Lastofall(t_bytes v, std::index_sequence<I...>) {
  return __builtin_shufflevector(v, v, (I * 0 + 15)...);
}

}  // namespace

void Fliprow(const std::uint8_t* in, std::uint8_t* out, std::size_t n, std::uint8_t flip) {
  if (flip == 0) {
    std::memcpy(out, in, n);
    return;
  }
  const t_bytes flips = t_bytes{} + flip;
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    t_bytes v;
    std::memcpy(&v, in + x, sizeof v);
    v ^= flips;
    std::memcpy(out + x, &v, sizeof v);
  }
  for (; x < n; x++) out[x] = static_cast<std::uint8_t>(in[x] ^ flip);
}

void Sumrow(const std::uint8_t* in, std::uint8_t* out, std::size_t n, std::uint8_t flip) {
  // Sixteen sums at once: each byte gets the ones 1, 2, 4 and 8 below it
  // added, then the sum of the bytes before the sixteen.
  const t_bytes flips = t_bytes{} + flip;
  t_bytes before{};
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    t_bytes v;
    std::memcpy(&v, in + x, sizeof v);
    v += Shiftup<1>(v);
    v += Shiftup<2>(v);
    v += Shiftup<4>(v);
    v += Shiftup<8>(v);
    v += before;
    before = Lastofall(v, std::make_index_sequence<16>{});
    v ^= flips;
    std::memcpy(out + x, &v, sizeof v);
  }
  std::uint8_t sum = before[0];
  for (; x < n; x++) {
    sum = static_cast<std::uint8_t>(sum + in[x]);
    out[x] = static_cast<std::uint8_t>(sum ^ flip);
  }
}

}  // namespace gs
