// Differential test against libfec, an independent implementation of the same
// code (conventional basis, first root 112, primitive element alpha^11).
// libfec numbers erasure positions by byte index; Decode8 by index + pad.

#include <gtest/gtest.h>

// fec.h declares C functions without extern "C".
extern "C" {
#include <fec.h>
}

#include <algorithm>
#include <array>
#include <random>

#include "codec/ecc.h"

namespace {

constexpr int PAD = 127;
using Word = std::array<std::uint8_t, 128>;

Word Randomcodeword(std::mt19937& rng) {
  Word w{};
  for (int i = 0; i < 96; i++) w[i] = static_cast<std::uint8_t>(rng());
  gs::Encode8(w.data(), w.data() + 96, PAD);
  return w;
}

}  // namespace

TEST(Ecclibfec, parityIsByteIdentical) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 5000; trial++) {
    std::array<std::uint8_t, 96> data{};
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    std::array<std::uint8_t, 32> ours{}, theirs{};
    gs::Encode8(data.data(), ours.data(), PAD);
    encode_rs_8(data.data(), theirs.data(), PAD);
    ASSERT_EQ(ours, theirs) << "trial " << trial;
  }
}

// Random errors (0..24 bytes, so also beyond the limit) and erasures: both
// decoders must return the same count, leave the same bytes and name the same
// positions.
TEST(Ecclibfec, decodersAgreeOnRandomDamage) {
  std::mt19937 rng(77);
  int corrected = 0, failed = 0;
  for (int trial = 0; trial < 4000; trial++) {
    const Word good = Randomcodeword(rng);
    Word a = good;
    std::array<int, 128> pos{};
    for (int i = 0; i < 128; i++) pos[i] = i;
    std::shuffle(pos.begin(), pos.end(), rng);
    const int nerr = static_cast<int>(rng() % 25);
    const int neras = (trial % 4 == 0) ? static_cast<int>(rng() % 9) : 0;
    for (int k = 0; k < nerr + neras; k++) a[pos[k]] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    Word b = a;

    int erasours[32] = {}, erastheirs[32] = {};
    for (int k = 0; k < neras; k++) {
      erasours[k] = pos[nerr + k] + PAD;
      erastheirs[k] = pos[nerr + k];
    }
    const int ra = gs::Decode8(a.data(), erasours, neras, PAD);
    const int rb = decode_rs_8(b.data(), erastheirs, neras, PAD);
    // Debian's libfec reports a word beyond repair as -2.
    ASSERT_EQ(ra, rb < 0 ? -1 : rb) << "trial " << trial << " errors " << nerr << " erasures " << neras;
    ASSERT_EQ(a, b) << "trial " << trial;
    if (ra > 0) {
      std::sort(erasours, erasours + ra);
      std::sort(erastheirs, erastheirs + rb);
      for (int k = 0; k < ra; k++) ASSERT_EQ(erasours[k], erastheirs[k] + PAD);
    }
    if (2 * nerr + neras <= 32) {
      ASSERT_EQ(a, good) << "trial " << trial;
    }
    (ra >= 0 ? corrected : failed)++;
  }
  // Both branches were exercised.
  EXPECT_GT(corrected, 1000);
  EXPECT_GT(failed, 100);
}
