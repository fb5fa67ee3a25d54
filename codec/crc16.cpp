#include "codec/crc16.h"

#include <array>

namespace gs {
namespace {

constexpr std::array<std::uint16_t, 256> Makecrctab() {
  std::array<std::uint16_t, 256> tab{};
  for (unsigned v = 0; v < 256; v++) {
    unsigned crc = v << 8;
    for (int bit = 0; bit < 8; bit++) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    tab[v] = static_cast<std::uint16_t>(crc);
  }
  return tab;
}

constexpr auto crctab = Makecrctab();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
  unsigned crc = 0;
  for (std::uint8_t b : bytes) crc = ((crc << 8) ^ crctab[((crc >> 8) ^ b) & 0xFF]) & 0xFFFF;
  return static_cast<std::uint16_t>(crc);
}

}  // namespace gs
