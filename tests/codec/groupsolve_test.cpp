// A group's lost bytes solved from every block's parity and the group's
// XOR together: bytes no block could repair alone come back where the
// blocks doubt different places; doubts at the same places, or a wrong
// known byte, give nothing.
#include "codec/groupsolve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace gs;

namespace {

constexpr int MEMBERS = 6;

struct t_group {
  std::vector<t_data> blocks;
  t_data sum{};
};

t_group Randomgroup(std::mt19937& rng) {
  t_group g;
  for (int m = 0; m < MEMBERS; m++) {
    t_data b{};
    b.addr = 90u * static_cast<std::uint32_t>(m);
    for (auto& d : b.data) d = static_cast<std::uint8_t>(rng());
    Sealblock(b);
    g.blocks.push_back(b);
    auto s = Blockbytes(g.sum);
    const auto bb = Blockbytes(b);
    for (int p = 0; p < BLOCK_BYTES; p++) s[static_cast<std::size_t>(p)] ^= bb[static_cast<std::size_t>(p)];
  }
  return g;
}

}  // namespace

TEST(Solvegroup, solvesWhereTheBlocksDoubtDifferentPlaces) {
  struct t_case {
    int lost;      // blocks with unknown bytes
    int unknown;   // unknown bytes of each, garbled
    int step;      // how far each block's unknown bytes lie from the last one's
    bool wrong;    // a known byte of the first block garbled too
    bool solved;
  };
  const t_case cases[] = {{2, 40, 20, false, true},  {4, 40, 12, false, true}, {3, 48, 30, false, true},
                          {4, 40, 0, false, false},  {4, 40, 12, true, false}, {6, 60, 10, false, false}};
  std::mt19937 rng(31);
  for (const t_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lost << " lost, " << c.unknown << " unknown, step " << c.step);
    t_group g = Randomgroup(rng);
    std::vector<t_groupblock> lost;
    for (int m = 0; m < c.lost; m++) {
      t_groupblock b{g.blocks[static_cast<std::size_t>(m)], {}};
      auto bytes = Blockbytes(b.block);
      for (int k = 0; k < c.unknown; k++) {
        const auto p = static_cast<std::size_t>(4 + (m * c.step + k) % (BLOCK_BYTES - 4));
        b.unknown[p] = true;
        bytes[p] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      }
      lost.push_back(b);
    }
    if (c.wrong) Blockbytes(lost[0].block)[static_cast<std::size_t>(4 + c.unknown)] ^= 0x10;
    std::vector<t_groupblock> before = lost;
    // The sum of the lost blocks: the group's XOR with the others taken out.
    t_data sum = g.sum;
    for (int m = c.lost; m < MEMBERS; m++) {
      auto s = Blockbytes(sum);
      const auto bb = Blockbytes(g.blocks[static_cast<std::size_t>(m)]);
      for (int p = 0; p < BLOCK_BYTES; p++) s[static_cast<std::size_t>(p)] ^= bb[static_cast<std::size_t>(p)];
    }
    EXPECT_EQ(Solvegroup(lost, sum), c.solved);
    for (int m = 0; m < c.lost; m++) {
      const t_data& expect = c.solved ? g.blocks[static_cast<std::size_t>(m)] : before[static_cast<std::size_t>(m)].block;
      EXPECT_EQ(std::memcmp(&lost[static_cast<std::size_t>(m)].block, &expect, BLOCK_BYTES), 0) << "block " << m;
    }
  }
}
