#include "codec/crc16.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string_view>
#include <vector>

using gs::Crc16;

namespace {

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
