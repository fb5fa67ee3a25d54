// The row filters against their definitions, byte by byte, for rows that
// end anywhere against the 16-byte steps of the summed rows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "decoder/scanfiles/pngfilter.h"

namespace gs {
namespace {

// The filter as defined: each byte from the unfiltered bytes left of it.
std::vector<std::uint8_t> Bydefinition(int type, const std::vector<std::uint8_t>& raw,
                                       const std::vector<std::uint8_t>& above, std::size_t bpp) {
  std::vector<std::uint8_t> out(raw.size());
  for (std::size_t i = 0; i < raw.size(); i++) {
    // The left, above and above-left neighbours; the first bpp bytes have no pixel to their left,
    // so a and c count as zero there.
    const int a = i >= bpp ? out[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
    const int p = a + b - c;
    // Picks the neighbour closest to p, with ties going to a, then b: for a = 10, b = 20, c = 15,
    // p is 15 and c wins.
    const int paeth = std::abs(p - a) <= std::abs(p - b) && std::abs(p - a) <= std::abs(p - c) ? a
                      : std::abs(p - b) <= std::abs(p - c)                                      ? b
                                                                                                : c;
    // The average is taken in int, so 200 and 100 give 150; wrapping at 256 happens in the store
    // below.
    const int add[] = {0, a, b, (a + b) / 2, paeth};
    out[i] = static_cast<std::uint8_t>(raw[i] + add[type]);
  }
  return out;
}

TEST(Rowfilter, everyFilterAndPixelSize_undoesAsDefined) {
  std::mt19937 random(7);
  // Lengths 1 and 2 are shorter than the larger pixels; 15 to 17, 31 and 33 lie around multiples
  // of 16.
  for (std::size_t n : {0, 1, 2, 15, 16, 17, 31, 33, 4044}) {
    std::vector<std::uint8_t> raw(n), above(n);
    for (auto& v : raw) v = static_cast<std::uint8_t>(random());
    for (auto& v : above) v = static_cast<std::uint8_t>(random());
    for (int type = 0; type <= 4; type++)
      for (std::size_t bpp : {1, 2, 3, 4}) {
        std::vector<std::uint8_t> out(n);
        ASSERT_TRUE(Unfilter(static_cast<std::uint8_t>(type), raw.data(), above.data(), out.data(), n, bpp));
        EXPECT_EQ(out, Bydefinition(type, raw, above, bpp)) << "filter " << type << ", " << bpp << " bytes, " << n;
      }
  }
  std::uint8_t byte = 0;
  // The known types are 0 to 4, so 5 is the first to be refused.
  EXPECT_FALSE(Unfilter(5, &byte, &byte, &byte, 1, 1));
}

TEST(Rowfilter, summedInPlace_asFromAnotherRow) {
  std::vector<std::uint8_t> row(100);
  for (std::size_t i = 0; i < row.size(); i++) row[i] = static_cast<std::uint8_t>(i * 37 + 200);
  std::vector<std::uint8_t> apart(row.size());
  Addleft(row.data(), apart.data(), row.size());
  // Comes second because it overwrites its own input.
  Addleft(row.data(), row.data(), row.size());
  EXPECT_EQ(row, apart);
  EXPECT_EQ(apart[0], 200);
  // 200 + 237 is 437, which wraps to 181.
  EXPECT_EQ(apart[1], static_cast<std::uint8_t>(200 + 237));
}

}  // namespace
}  // namespace gs
