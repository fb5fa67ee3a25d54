#pragma once
// GF(256) of the block code, for solving its codewords as linear equations:
// x^8+x^7+x^2+x+1 with alpha = x; the code's parity checks are its roots
// alpha^(11 (112 + i)), i = 0..31, taken at each byte's place in the
// shortened codeword (the first byte the highest power).

#include <array>
#include <cstdint>

#include "codec/block.h"

namespace gs::gf256 {

struct t_field {
  std::array<std::uint8_t, 512> exp{};
  std::array<int, 256> log{};
};

constexpr t_field Makefield() {
  t_field f{};
  unsigned x = 1;
  for (int i = 0; i < 255; i++) {
    f.exp[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x);
    f.exp[static_cast<std::size_t>(i + 255)] = static_cast<std::uint8_t>(x);
    f.log[x] = i;
    x <<= 1;
    if ((x & 0x100) != 0) x ^= 0x187;
  }
  return f;
}

inline constexpr t_field FIELD = Makefield();

inline std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return FIELD.exp[static_cast<std::size_t>(FIELD.log[a] + FIELD.log[b])];
}

/// The inverse of a, which must not be 0.
inline std::uint8_t Inv(std::uint8_t a) { return FIELD.exp[static_cast<std::size_t>(255 - FIELD.log[a])]; }

/// Parity check i (0..31) of block byte p (0..127).
inline std::uint8_t Check(int i, int p) {
  const int power = BLOCK_BYTES - 1 - p;
  return FIELD.exp[static_cast<std::size_t>((11 * (112 + i) % 255) * power % 255)];
}

}  // namespace gs::gf256
