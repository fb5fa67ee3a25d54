/*
 * Checks blocks from sealing and repair up to the meaning of their contents. Sealblock adds a CRC
 * and Reed-Solomon parity; Checkblock and Checkblockerasures repair a block in place and return
 * the number of corrected bytes, or -1 when they refuse it. Further tests cover the address forms,
 * the rebuilding of a lost block by XOR, the superblock layout and the conversion to dots and
 * back. The random generators have fixed seeds, so a failure can be repeated.
 */
#include "codec/block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <random>

using namespace gs;

namespace {

// Address and data must be in place before sealing, because the CRC and the parity are computed
// from them. The generator is passed by reference, so successive calls give different blocks.
t_data Randomblock(std::mt19937& rng, std::uint32_t addr) {
  t_data b{};
  b.addr = addr;
  for (auto& d : b.data) d = static_cast<std::uint8_t>(rng());
  Sealblock(b);
  return b;
}

}  // namespace

TEST(Block, sealedBlockIsAcceptedAndCorruptionCorrected) {
  std::mt19937 rng(5);
  // Up to 16 bad bytes can be put right, half the number of the 32 parity bytes.
  for (int n = 0; n <= 16; n++) {
    const t_data good = Randomblock(rng, 90u * static_cast<std::uint32_t>(n));
    t_data b = good;
    // This is a view of b and not a copy: the bytes garbled through it are those Checkblock sees.
    auto bytes = Blockbytes(b);
    std::array<int, 128> pos{};
    std::iota(pos.begin(), pos.end(), 0);
    // Shuffling all positions and taking the first n gives n different ones. Drawing them singly
    // could hit a byte twice and undo the damage.
    std::shuffle(pos.begin(), pos.end(), rng);
    for (int k = 0; k < n; k++) bytes[pos[k]] ^= 0xA5;
    EXPECT_EQ(Checkblock(b), n);
    EXPECT_EQ(std::memcmp(&b, &good, sizeof b), 0);
  }
}

// Beyond 16 bad bytes Reed-Solomon either gives up or settles on another
// codeword; the block as a whole must then be refused by its CRC.
TEST(Block, seventeenOrMoreErrorsAreNeverAccepted) {
  std::mt19937 rng(17);
  for (int n : {17, 18, 24, 40, 128}) {
    for (int trial = 0; trial < 300; trial++) {
      t_data b = Randomblock(rng, 0);
      auto bytes = Blockbytes(b);
      std::array<int, 128> pos{};
      std::iota(pos.begin(), pos.end(), 0);
      std::shuffle(pos.begin(), pos.end(), rng);
      // The value XORed in lies between 1 and 255, so each chosen byte really changes. A zero
      // would leave fewer than n errors, and 17 could become a correctable 16.
      for (int k = 0; k < n; k++) bytes[pos[k]] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      ASSERT_EQ(Checkblock(b), -1) << "n=" << n << " trial=" << trial;
    }
  }
}

TEST(Block, crcIsStoredWithItsXor) {
  t_data b{};
  Sealblock(b);
  // CRC-16 of 94 zero bytes is 0, so only the XOR remains.
  EXPECT_EQ(b.crc, 0x55AA);
  b.crc ^= 1;  // a CRC that does not match is corrected back by Reed-Solomon
  EXPECT_EQ(Checkblock(b), 1);
}

TEST(Block, classification) {
  struct Case {
    std::uint32_t addr;
    Blockkind kind;
    int r;
    std::uint32_t offset;
  };
  // The top four bits hold the group size of a recovery block and the other 28 its offset:
  // 0x2000010E is size 2 at 0x10E, or 270. Zero in the top bits means data, and all bits set marks
  // the superblock.
  const Case cases[] = {
      {0xFFFFFFFF, Blockkind::superblock, 15, 0x0FFFFFFF},
      {0x00000000, Blockkind::data, 0, 0},
      {0x0FFFFF80, Blockkind::data, 0, 0x0FFFFF80},
      {0x50000000, Blockkind::recovery, 5, 0},
      {0x2000010E, Blockkind::recovery, 2, 270},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Classifyblock(c.addr), c.kind) << std::hex << c.addr;
    if (c.kind == Blockkind::recovery) {
      EXPECT_EQ(Groupsize(c.addr), c.r);
      EXPECT_EQ(Blockoffset(c.addr), c.offset);
      EXPECT_EQ(Recoveryaddr(c.offset, c.r), c.addr);
    }
  }
}

TEST(Block, recoveryRebuildsAnyOneMissingBlock) {
  std::mt19937 rng(3);
  constexpr int r = 5;
  std::array<std::array<std::uint8_t, DATA_BYTES>, r> group{};
  for (auto& d : group)
    for (auto& b : d) b = static_cast<std::uint8_t>(rng());
  std::array<std::uint8_t, DATA_BYTES> rec{};
  Initrecovery(rec);
  for (const auto& d : group) Xorblockdata(rec, d);
  for (int missing = 0; missing < r; missing++) {
    // XORing in the blocks still present cancels them and leaves the complement of the missing
    // one. With two blocks holding 0x0F and 0x33 the recovery byte is 0xC3; XOR with 0x0F gives
    // 0xCC, whose complement is 0x33.
    auto rebuilt = rec;
    for (int k = 0; k < r; k++)
      if (k != missing) Xorblockdata(rebuilt, group[k]);
    Complementdata(rebuilt);
    EXPECT_EQ(rebuilt, group[missing]);
  }
}

TEST(Block, sixteenByteStreamGroupHasComplementRecovery) {
  // One data block with 16 stream bytes and zeros after, r - 1 empty blocks:
  // the recovery data is the complement of the first block's data.
  std::array<std::uint8_t, DATA_BYTES> first{};
  for (int i = 0; i < 16; i++) first[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::array<std::uint8_t, DATA_BYTES> zero{}, rec{};
  Initrecovery(rec);
  Xorblockdata(rec, first);
  for (int k = 1; k < 5; k++) Xorblockdata(rec, zero);
  // The complement is computed as an int, so it must be cut back to a byte: for 1 it is -2, which
  // becomes 0xFE.
  for (int i = 0; i < DATA_BYTES; i++) EXPECT_EQ(rec[i], static_cast<std::uint8_t>(~first[i]));
}

TEST(Block, superblockPacksAndUnpacks) {
  t_superblock sb{};
  sb.datasize = 1008;
  sb.pagesize = 93600;
  sb.origsize = 5000;
  sb.mode = MODE_COMPRESSED | MODE_ENCRYPTED;
  sb.attributes = 0x21;
  sb.page = 3;
  sb.modified = 133500000000000000ull;
  sb.filecrc = 0xBEEF;
  // Only 31 characters fit before the closing zero, which is why byte 31 of the name is checked to
  // be 0 below.
  Setsuperblockname(sb, "a_file_name_that_is_longer_than_31_chars.txt");
  // Fills the name field behind the closing zero, so that the comparison at the end also shows
  // these bytes surviving the round trip.
  for (int i = 32; i < 64; i++) sb.name[i] = static_cast<std::uint8_t>(i);
  t_data b{};
  Packsuperblock(sb, b);
  // Sealing comes after packing; a field changed later would count as damage, and Checkblock would
  // not return 0.
  Sealblock(b);
  EXPECT_EQ(b.addr, SUPERBLOCK_ADDR);
  const auto bytes = Blockbytes(b);
  EXPECT_EQ(bytes[4], 0xF0);  // datasize 1008, little-endian
  EXPECT_EQ(bytes[5], 0x03);
  // The compressed and encrypted flags together give 3.
  EXPECT_EQ(bytes[16], 3);
  EXPECT_EQ(bytes[17], 0x21);
  EXPECT_EQ(bytes[18], 3);
  EXPECT_EQ(bytes[30 + 31], 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 30, "a_file_name_that_is_longer_than", 31), 0);
  ASSERT_EQ(Checkblock(b), 0);
  const t_superblock back = Unpacksuperblock(b);
  EXPECT_EQ(back.datasize, sb.datasize);
  EXPECT_EQ(back.pagesize, sb.pagesize);
  EXPECT_EQ(back.origsize, sb.origsize);
  EXPECT_EQ(back.mode, sb.mode);
  EXPECT_EQ(back.attributes, sb.attributes);
  EXPECT_EQ(back.page, sb.page);
  EXPECT_EQ(back.modified, sb.modified);
  EXPECT_EQ(back.filecrc, sb.filecrc);
  EXPECT_EQ(std::memcmp(back.name, sb.name, NAME_BYTES), 0);
  EXPECT_EQ(back.ngroup, 0);
}

TEST(Block, dotMatrix) {
  // An all-zero block prints as a checkerboard.
  const t_dotrows zero = Blocktodots(t_data{});
  // Neighbouring dots differ along a row, and odd rows are the inverse of even ones. The pattern
  // is XORed onto the data, so a set bit flips its dot: addr 1 turns 0x55555555 into 0x55555554.
  for (int i = 0; i < BLOCK_DOTS; i++) EXPECT_EQ(zero[i], (i & 1) ? 0xAAAAAAAAu : 0x55555555u);
  // Row 0 shows addr, bit j = column j.
  t_data b{};
  b.addr = 0x00000001;
  EXPECT_EQ(Blocktodots(b)[0], 0x55555554u);
  std::mt19937 rng(11);
  const t_data r = Randomblock(rng, 900);
  const t_data back = Dotstoblock(Blocktodots(r));
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

// Erasures: what the reading marks doubtful is repaired within the budget,
// anything beyond it is refused and left as it was.
TEST(Blockerasures, repairsWithinTheBudgetAndRefusesBeyond) {
  struct t_case {
    int erased, errors;  // garbled bytes marked doubtful, garbled bytes not marked
    bool accepted;
  };
  // An unmarked error costs two and a marked byte one, with 24 to spend: 8 marked and 8 unmarked
  // cost 24 and pass, 8 and 9 cost 26 and are refused.
  const t_case cases[] = {{0, 0, true},   {24, 0, true},  {8, 8, true},   {16, 4, true},
                          {8, 9, false},  {16, 5, false}, {25, 0, false}, {0, 12, true}, {0, 13, false}};
  std::mt19937 rng(11);
  for (const t_case& c : cases) {
    for (int trial = 0; trial < 50; trial++) {
      const t_data good = Randomblock(rng, 90u * static_cast<std::uint32_t>(trial));
      std::array<int, BLOCK_BYTES> order;
      std::iota(order.begin(), order.end(), 0);
      std::shuffle(order.begin(), order.end(), rng);
      t_data b = good;
      auto bytes = Blockbytes(b);
      // The marked bytes come first in the shuffled order and the unmarked ones follow, so the
      // span passed below names exactly the first group.
      for (int i = 0; i < c.erased + c.errors; i++)
        bytes[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      // Kept to show that a refused block is handed back without half-made repairs.
      const t_data garbled = b;
      const int n = Checkblockerasures(b, std::span<const int>(order.data(), static_cast<std::size_t>(c.erased)));
      SCOPED_TRACE(testing::Message() << c.erased << " erased, " << c.errors << " errors, trial " << trial);
      if (c.accepted) {
        EXPECT_EQ(n, c.erased + c.errors);
        EXPECT_EQ(std::memcmp(&b, &good, BLOCK_BYTES), 0);
      } else {
        EXPECT_EQ(n, -1);
        EXPECT_EQ(std::memcmp(&b, &garbled, BLOCK_BYTES), 0);
      }
    }
  }
}

TEST(Blockerasures, noiseIsNeverAccepted) {
  // Random words with the most erasures allowed: the unused parity and the
  // CRC together must refuse every one.
  std::mt19937 rng(12);
  // Positions 40 to 63 are marked, which leaves 8 of the 32 parity bytes for checking.
  std::array<int, 24> erased;
  std::iota(erased.begin(), erased.end(), 40);
  for (int trial = 0; trial < 20000; trial++) {
    t_data b{};
    for (auto& v : Blockbytes(b)) v = static_cast<std::uint8_t>(rng());
    ASSERT_EQ(Checkblockerasures(b, erased), -1) << trial;
  }
}

TEST(Blockerasures, refusesBadPositions) {
  std::mt19937 rng(13);
  const t_data good = Randomblock(rng, 0);
  // The nearest positions outside the block on either side. The block itself is intact, so only
  // the position can cause the refusal.
  for (const std::array<int, 1> bad : {std::array<int, 1>{-1}, std::array<int, 1>{BLOCK_BYTES}}) {
    t_data b = good;
    EXPECT_EQ(Checkblockerasures(b, bad), -1);
  }
}
