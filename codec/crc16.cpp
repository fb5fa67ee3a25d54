#include "codec/crc16.h"

#include <array>
#include <cstddef>

namespace gs {
namespace {

// tables[k][v]: the CRC of byte v followed by k zero bytes, from 0. The CRC
// is linear, so eight bytes at once are the XOR of their eight entries once
// the running CRC is folded into the first two (slicing by eight).
constexpr std::array<std::array<std::uint16_t, 256>, 8> Makecrctables() {
  std::array<std::array<std::uint16_t, 256>, 8> tables{};
  for (unsigned v = 0; v < 256; v++) {
    unsigned crc = v << 8;
    for (int bit = 0; bit < 8; bit++) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    tables[0][v] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < 8; k++)
    for (unsigned v = 0; v < 256; v++) {
      const unsigned prev = tables[k - 1][v];
      tables[k][v] = static_cast<std::uint16_t>(((prev << 8) ^ tables[0][prev >> 8]) & 0xFFFF);
    }
  return tables;
}

constexpr auto crctables = Makecrctables();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
  const auto& t = crctables;
  unsigned crc = 0;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    crc = t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
          t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; n--, p++) crc = ((crc << 8) ^ t[0][((crc >> 8) ^ *p) & 0xFF]) & 0xFFFF;
  return static_cast<std::uint16_t>(crc);
}

}  // namespace gs
