/*
 * Round trips through Encode8 and Decode8 on blocks of 96 data bytes followed by 32 parity bytes.
 * The last argument is the pad, the number of leading bytes left out of a full 255-byte block, so
 * 127 leaves 255 - 127 = 128 bytes. The correcting tests encode a word, keep a copy, damage the
 * word and expect Decode8 to repair it in place. Random data comes from fixed seeds, so a failure
 * can be repeated.
 */
#include "codec/ecc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

using gs::Decode8;
using gs::Encode8;

TEST(Encode8, referenceParityOfRamp) {
  std::array<std::uint8_t, 96> data{};
  std::iota(data.begin(), data.end(), 0);
  std::array<std::uint8_t, 32> parity{};
  Encode8(data.data(), parity.data(), 127);
  const std::array<std::uint8_t, 32> expected = {
      0xac, 0xef, 0x22, 0x7e, 0x64, 0x50, 0x76, 0x60, 0x6f, 0x2a, 0xd3, 0xaa, 0xdf, 0x88, 0xf7, 0x08,
      0xaa, 0x9d, 0x69, 0x9d, 0x56, 0xb5, 0x37, 0xe3, 0xb1, 0x1d, 0x77, 0x4f, 0x55, 0x61, 0x77, 0x8a};
  EXPECT_EQ(parity, expected);
}

TEST(Encode8, zeroDataGivesZeroParityAndDecodesClean) {
  std::array<std::uint8_t, 128> word{};
  // Filled with 0xEE first, so that zeros afterwards prove the parity was written and not just
  // left alone.
  std::fill(word.begin() + 96, word.end(), 0xEE);
  Encode8(word.data(), word.data() + 96, 127);
  EXPECT_TRUE(std::all_of(word.begin(), word.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(Decode8(word.data(), nullptr, 0, 127), 0);
}

TEST(Encode8, readsNinetySixAndWritesThirtyTwoBytes) {
  // Guard bytes around the parity must survive, and bytes past 96 must not matter.
  std::array<std::uint8_t, 200> buf{};
  std::iota(buf.begin(), buf.end(), 1);
  std::array<std::uint8_t, 34> out{};
  out.fill(0x5A);
  Encode8(buf.data(), out.data() + 1, 127);
  EXPECT_EQ(out.front(), 0x5A);
  EXPECT_EQ(out.back(), 0x5A);
  auto other = buf;
  std::fill(other.begin() + 96, other.end(), 0);
  std::array<std::uint8_t, 34> out2{};
  out2.fill(0x5A);
  Encode8(other.data(), out2.data() + 1, 127);
  EXPECT_EQ(out, out2);
}

TEST(Encode8, padBeyondDataGivesZeroParity) {
  std::array<std::uint8_t, 32> parity{};
  parity.fill(0xFF);
  std::uint8_t dummy = 0x42;
  // A pad of 223 leaves 255 - 32 - 223 = 0 data bytes, so the value of dummy must not reach the
  // parity.
  Encode8(&dummy, parity.data(), 223);
  EXPECT_TRUE(std::all_of(parity.begin(), parity.end(), [](std::uint8_t b) { return b == 0; }));
}

// Corrupts `n` distinct byte positions of a fresh codeword with a fixed seed
// and checks the decoder restores it exactly and reports n.
TEST(Decode8, correctsUpToSixteenErrorsAnywhere) {
  std::mt19937 rng(1234);
  for (int n = 1; n <= 16; n++) {
    for (int trial = 0; trial < 200; trial++) {
      std::array<std::uint8_t, 128> word{};
      for (int i = 0; i < 96; i++) word[i] = static_cast<std::uint8_t>(rng());
      Encode8(word.data(), word.data() + 96, 127);
      const auto good = word;
      std::array<int, 128> pos{};
      std::iota(pos.begin(), pos.end(), 0);
      std::shuffle(pos.begin(), pos.end(), rng);
      // The mask is 1 to 255 and never 0, so each chosen byte really changes and the word holds
      // exactly n errors.
      for (int k = 0; k < n; k++) word[pos[k]] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      int where[32];
      ASSERT_EQ(Decode8(word.data(), where, 0, 127), n) << "n=" << n << " trial=" << trial;
      ASSERT_EQ(word, good);
      std::sort(where, where + n);
      std::sort(pos.begin(), pos.begin() + n);
      // Reported positions count from the start of the full block, pad included: word[0] is 127
      // and word[127] is 254.
      for (int k = 0; k < n; k++) ASSERT_EQ(where[k], pos[k] + 127);
    }
  }
}

TEST(Decode8, failureLeavesWordUnchanged) {
  std::mt19937 rng(99);
  int failures = 0;
  for (int trial = 0; trial < 300; trial++) {
    std::array<std::uint8_t, 128> word{};
    for (auto& b : word) b = static_cast<std::uint8_t>(rng());  // almost never a codeword
    const auto before = word;
    const int r = Decode8(word.data(), nullptr, 0, 127);
    if (r < 0) {
      failures++;
      ASSERT_EQ(word, before);
    }
  }
  // Guards against a vacuous pass, since the comparison above runs only for words the decoder gave
  // up on.
  EXPECT_GT(failures, 250);
}

TEST(Decode8, erasuresDoubleTheReach) {
  std::mt19937 rng(7);
  std::array<std::uint8_t, 128> word{};
  for (int i = 0; i < 96; i++) word[i] = static_cast<std::uint8_t>(rng());
  Encode8(word.data(), word.data() + 96, 127);
  const auto good = word;
  int eras[32];
  // Damages bytes 0, 4, ... 124, parity included, and names each one. With known positions, 32
  // parity bytes can restore 32 bytes instead of 16.
  for (int k = 0; k < 32; k++) {
    eras[k] = 127 + 4 * k;
    word[4 * k] ^= 0x3C;
  }
  EXPECT_EQ(Decode8(word.data(), eras, 32, 127), 32);
  EXPECT_EQ(word, good);
}

TEST(Decode8, rejectsBadArguments) {
  std::array<std::uint8_t, 255> word{};
  EXPECT_EQ(Decode8(word.data(), nullptr, 0, -1), -1);
  EXPECT_EQ(Decode8(word.data(), nullptr, 0, 224), -1);
  EXPECT_EQ(Decode8(word.data(), nullptr, 1, 127), -1);
  int bad[1] = {300};
  // One wrong byte alone could be corrected, so the -1 must come from position 300, which lies
  // past the last index, 254.
  word[0] = 1;
  EXPECT_EQ(Decode8(word.data(), bad, 1, 127), -1);
}
