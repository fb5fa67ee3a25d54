#include "codec/erasure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Chunks = std::vector<std::vector<std::uint8_t>>;

// GF(2^8) with x^8+x^4+x^3+x^2+1, written out bit by bit: a reference apart
// from the library's tables.
std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  unsigned p = 0, x = a;
  for (int bit = 0; bit < 8; bit++) {
    if ((b >> bit) & 1) p ^= x;
    x <<= 1;
    if (x & 0x100) x ^= 0x11D;
  }
  return static_cast<std::uint8_t>(p);
}
std::uint8_t Inv(std::uint8_t a) {
  for (unsigned b = 1; b < 256; b++)
    if (Mul(a, static_cast<std::uint8_t>(b)) == 1) return static_cast<std::uint8_t>(b);
  return 0;
}

Chunks Randomchunks(int n, std::size_t len, unsigned seed) {
  std::mt19937 rng(seed);
  Chunks c(static_cast<std::size_t>(n), std::vector<std::uint8_t>(len));
  for (auto& chunk : c)
    for (auto& b : chunk) b = static_cast<std::uint8_t>(rng());
  return c;
}

Chunks Encode(const Chunks& data, int m, int stripes) {
  const std::size_t len = data[0].size();
  Chunks parity(static_cast<std::size_t>(m), std::vector<std::uint8_t>(len));
  std::vector<const std::uint8_t*> in;
  std::vector<std::uint8_t*> out;
  for (const auto& d : data) in.push_back(d.data());
  for (auto& p : parity) out.push_back(p.data());
  EXPECT_EQ(gs::Erasureencode(in, out, len, stripes), 0);
  return parity;
}

// Loses the chunks in `lost` (indices over data then parity), restores, and
// tells whether every data chunk came back.
bool Loseandrestore(const Chunks& data, const Chunks& parity, const std::vector<int>& lost, int stripes) {
  const int k = static_cast<int>(data.size()), m = static_cast<int>(parity.size());
  Chunks all = data;
  all.insert(all.end(), parity.begin(), parity.end());
  std::vector<std::uint8_t> present(all.size(), 1);
  for (int i : lost) {
    present[static_cast<std::size_t>(i)] = 0;
    std::fill(all[static_cast<std::size_t>(i)].begin(), all[static_cast<std::size_t>(i)].end(), std::uint8_t{0xEE});
  }
  std::vector<std::uint8_t*> ptrs;
  for (auto& c : all) ptrs.push_back(c.data());
  gs::Erasurerestore(ptrs, present, k, m, stripes, data[0].size());
  for (int i = 0; i < k; i++)
    if (all[static_cast<std::size_t>(i)] != data[static_cast<std::size_t>(i)]) return false;
  return true;
}

}  // namespace

// The parity is the Cauchy code written down beside the declarations.
TEST(Erasure, parityIsTheCauchyCombination) {
  const int k = 4, m = 3;
  const Chunks data = Randomchunks(k, 100, 1);
  const Chunks parity = Encode(data, m, 1);
  for (int t = 0; t < m; t++)
    for (std::size_t x = 0; x < 100; x++) {
      std::uint8_t p = 0;
      for (int u = 0; u < k; u++)
        p ^= Mul(Inv(static_cast<std::uint8_t>((k + t) ^ u)), data[static_cast<std::size_t>(u)][x]);
      ASSERT_EQ(parity[static_cast<std::size_t>(t)][x], p) << "parity " << t << " byte " << x;
    }
}

// Every choice of m lost chunks among k + m restores the data, byte for byte.
TEST(Erasure, anyMOfKPlusMLost_restores) {
  struct t_case {
    int k, m;
    std::size_t len;
  };
  for (const t_case c : {t_case{5, 3, 333}, t_case{10, 1, 90}, t_case{1, 1, 7}, t_case{3, 2, 4096}}) {
    const Chunks data = Randomchunks(c.k, c.len, static_cast<unsigned>(c.k * 31 + c.m));
    const Chunks parity = Encode(data, c.m, 1);
    const int n = c.k + c.m;
    for (unsigned mask = 0; mask < (1u << n); mask++) {
      if (__builtin_popcount(mask) != c.m) continue;
      std::vector<int> lost;
      for (int i = 0; i < n; i++)
        if (mask & (1u << i)) lost.push_back(i);
      EXPECT_TRUE(Loseandrestore(data, parity, lost, 1)) << c.k << "+" << c.m << " mask " << mask;
    }
  }
}

// Past 255 chunks the code works in stripes; each stripe stands its own
// losses, and one that lost too many is left alone while the others restore.
TEST(Erasure, stripes_restoreEachUpToItsParity) {
  EXPECT_EQ(gs::Erasurestripes(10, 1), 1);
  EXPECT_EQ(gs::Erasurestripes(232, 24), 2);
  EXPECT_EQ(gs::Erasurestripes(600, 60), 3);
  const int k = 300, m = 30, stripes = gs::Erasurestripes(k, m);
  ASSERT_EQ(stripes, 2);
  const Chunks data = Randomchunks(k, 64, 7);
  const Chunks parity = Encode(data, m, stripes);
  // Stripe 0 holds the even chunks: 15 parity each.
  std::vector<int> lost;
  for (int i = 0; i < 15; i++) lost.push_back(2 * i);
  EXPECT_TRUE(Loseandrestore(data, parity, lost, stripes));
  // Sixteen lost of stripe 1 and one of stripe 0: only stripe 0 comes back.
  lost.clear();
  for (int i = 0; i < 16; i++) lost.push_back(2 * i + 1);
  lost.push_back(100);
  EXPECT_FALSE(Loseandrestore(data, parity, lost, stripes));
  Chunks all = data;
  all.insert(all.end(), parity.begin(), parity.end());
  std::vector<std::uint8_t> present(all.size(), 1);
  for (int i : lost) present[static_cast<std::size_t>(i)] = 0;
  std::vector<std::uint8_t*> ptrs;
  for (auto& c : all) ptrs.push_back(c.data());
  EXPECT_EQ(gs::Erasurerestore(ptrs, present, k, m, stripes, 64), 1);
  EXPECT_EQ(present[100], 1);
  EXPECT_EQ(present[1], 0);
}

TEST(Erasure, badArguments_refused) {
  std::vector<std::uint8_t> a(8), b(8);
  const std::vector<const std::uint8_t*> in(256, a.data());
  const std::vector<std::uint8_t*> out{b.data()};
  EXPECT_EQ(gs::Erasureencode(in, out, 8, 1), -1);  // 257 chunks in one stripe
  EXPECT_EQ(gs::Erasureencode({}, out, 8, 1), -1);
  const std::vector<const std::uint8_t*> none{nullptr};
  EXPECT_EQ(gs::Erasureencode(none, out, 8, 1), -1);
}
