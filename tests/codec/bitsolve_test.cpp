// Unknown bits of a block solved from its parity checks: within the budget
// the block comes back, beyond it, or with a wrong known bit, nothing does.
#include "codec/bitsolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

using namespace gs;

namespace {

t_data Randomblock(std::mt19937& rng) {
  t_data b{};
  b.addr = 90u * static_cast<std::uint32_t>(rng() % 1000);
  for (auto& d : b.data) d = static_cast<std::uint8_t>(rng());
  Sealblock(b);
  return b;
}

// `n` distinct bit places of a block, scattered or in whole bytes.
std::vector<int> Places(std::mt19937& rng, int n, bool bytes) {
  std::vector<int> all(BLOCK_BYTES * 8);
  std::iota(all.begin(), all.end(), 0);
  if (bytes) {
    std::vector<int> order(BLOCK_BYTES);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    for (int i = 0; i < BLOCK_BYTES; i++)
      for (int k = 0; k < 8; k++) all[static_cast<std::size_t>(8 * i + k)] = 8 * order[static_cast<std::size_t>(i)] + k;
  } else {
    std::shuffle(all.begin(), all.end(), rng);
  }
  all.resize(static_cast<std::size_t>(n));
  return all;
}

}  // namespace

TEST(Solvebits, solvesUnknownBitsWithinTheBudgetAndRefusesBeyond) {
  struct t_case {
    int unknown;  // bits marked unknown, garbled at random
    bool bytes;   // whole bytes, else scattered
    int errors;   // known bits flipped besides
    bool solved;
  };
  const t_case cases[] = {{1, false, 0, true},    {96, false, 0, true},  {160, false, 0, true},
                          {192, true, 0, true},   {150, false, 1, false}, {100, false, 3, false},
                          {193, false, 0, false}, {0, false, 0, false}};
  std::mt19937 rng(21);
  for (const t_case& c : cases) {
    for (int trial = 0; trial < 30; trial++) {
      SCOPED_TRACE(testing::Message() << c.unknown << " unknown, " << c.errors << " errors, trial " << trial);
      const t_data good = Randomblock(rng);
      const std::vector<int> places = Places(rng, c.unknown + c.errors, c.bytes && c.errors == 0);
      t_bitmask unknown{};
      t_data b = good;
      auto bytes = Blockbytes(b);
      for (int i = 0; i < c.unknown + c.errors; i++) {
        const int at = places[static_cast<std::size_t>(i)];
        const auto bit = static_cast<std::uint8_t>(1u << (at % 8));
        if (i < c.unknown) {
          unknown[static_cast<std::size_t>(at / 8)] |= bit;
          if (rng() % 2 != 0) bytes[static_cast<std::size_t>(at / 8)] ^= bit;
        } else {
          bytes[static_cast<std::size_t>(at / 8)] ^= bit;
        }
      }
      const t_data garbled = b;
      const int n = Solvebits(b, unknown);
      if (c.solved) {
        EXPECT_GE(n, 0);
        EXPECT_EQ(std::memcmp(&b, &good, BLOCK_BYTES), 0);
      } else {
        EXPECT_EQ(n, -1);
        EXPECT_EQ(std::memcmp(&b, &garbled, BLOCK_BYTES), 0);
      }
    }
  }
}

TEST(Solvebits, noiseIsNeverAccepted) {
  // Random words with the most unknown bits allowed: the checks left over
  // and the CRC together must refuse every one.
  std::mt19937 rng(22);
  for (int trial = 0; trial < 2000; trial++) {
    t_data b{};
    for (auto& v : Blockbytes(b)) v = static_cast<std::uint8_t>(rng());
    t_bitmask unknown{};
    for (const int at : Places(rng, MAX_UNKNOWN_BITS, trial % 2 == 0))
      unknown[static_cast<std::size_t>(at / 8)] |= static_cast<std::uint8_t>(1u << (at % 8));
    ASSERT_EQ(Solvebits(b, unknown), -1) << trial;
  }
}
