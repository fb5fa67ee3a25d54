/*
 * Compares Crc16 with known results and with a plain bit-by-bit calculation over many lengths and
 * starting points.
 */
#include "codec/crc16.h"

#include <gtest/gtest.h>

#include <numeric>
#include <span>
#include <string_view>
#include <vector>

using gs::Crc16;

namespace {

// Views the characters as bytes without copying; the length comes from the view, so no closing
// zero is counted.
std::uint16_t Crcof(std::string_view s) {
  return Crc16({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

}  // namespace

TEST(Crc16, publishedCheckValues) {
  EXPECT_EQ(Crcof("123456789"), 0x31C3);
  EXPECT_EQ(Crcof("abc"), 0x9DD6);
  EXPECT_EQ(Crcof(""), 0);
  std::vector<std::uint8_t> ramp(94);
  std::iota(ramp.begin(), ramp.end(), 0);
  EXPECT_EQ(Crc16(ramp), 0x3C92);
}

// Eight bytes are taken at a time: every length and start gives what a byte
// at a time gives.
TEST(Crc16, anyLengthAndStart_matchTheBytewiseCrc) {
  const auto bytewise = [](std::span<const std::uint8_t> bytes) {
    unsigned crc = 0;
    for (std::uint8_t b : bytes) {
      // Each byte enters at the top of the 16-bit register, highest bit first, starting from 0.
      crc ^= static_cast<unsigned>(b) << 8;
      for (int bit = 0; bit < 8; bit++) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(crc);
  };
  std::vector<std::uint8_t> bytes(300);
  unsigned seed = 12345;
  for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  for (std::size_t start = 0; start < 9; start++)
    for (std::size_t len = 0; start + len <= bytes.size(); len += len < 40 ? 1 : 37) {
      const std::span<const std::uint8_t> part(bytes.data() + start, len);
      ASSERT_EQ(Crc16(part), bytewise(part)) << start << "+" << len;
    }
}
