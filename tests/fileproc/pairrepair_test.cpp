// Group pair repair: two lost blocks of a group come back from their failed
// reads and the group's XOR; reads that do not fit give nothing.
#include "fileproc/pairrepair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "slotfixture.h"

namespace gs::test {
namespace {

constexpr int R = 5;
constexpr std::uint32_t PAGESIZE = 4 * R * DATA_BYTES;

// The sealed block of data block i of the stream.
t_data Sealed(const std::vector<std::uint8_t>& stream, std::size_t i) {
  t_data b{};
  b.addr = static_cast<std::uint32_t>(i * DATA_BYTES);
  const auto d = Blockdata(stream, i);
  std::copy(d.begin(), d.end(), b.data);
  Sealblock(b);
  return b;
}

// A failed read of `b`: the bytes at `bad` garbled and doubtful, every other
// byte sure.
t_doubtfulread Failedread(const t_data& b, const std::vector<int>& bad, std::mt19937& rng) {
  t_doubtfulread r{b, {}};
  r.margin.fill(1000);
  auto bytes = Blockbytes(r.block);
  for (int k : bad) {
    bytes[static_cast<std::size_t>(k)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    r.margin[static_cast<std::size_t>(k)] = static_cast<int>(rng() % 100);
  }
  return r;
}

class Pairrepairtest : public Slotstest {
 protected:
  // Files a page that lost data blocks `lost` of the first groups; returns its slot.
  int Filepagewithout(const std::set<std::size_t>& lost) {
    const t_superblock sb = Superblock("pair.bin", static_cast<std::uint32_t>(stream_.size()), PAGESIZE,
                                      static_cast<std::uint32_t>(stream_.size()), 0, 1, R);
    slot_ = Startnextpage(sb);
    for (const auto& b : Pageblocks(stream_, PAGESIZE, R, 1, lost)) Addblock(b, slot_);
    return slot_;
  }
  std::vector<std::uint8_t> stream_ = Randombytes(PAGESIZE, 3);
  int slot_ = -1;
  std::mt19937 rng_{5};
};

TEST_F(Pairrepairtest, twoLostBlocksOfAGroupComeBack) {
  // Each read has 40 bad bytes, beyond what either can repair alone, but
  // they doubt different bytes: each takes the other's through the XOR.
  std::vector<int> first(40), second(40);
  std::iota(first.begin(), first.end(), 4);
  std::iota(second.begin(), second.end(), 50);
  const std::vector<t_doubtfulread> reads = {Failedread(Sealed(stream_, 6), first, rng_),
                                             Failedread(Sealed(stream_, 8), second, rng_)};
  ASSERT_GE(Filepagewithout({6, 8}), 0);
  EXPECT_EQ(Repairpairs(slot_, reads), 1);
  Finishpage(slot_, 0, 2, 0);
  const t_fproc& fp = fproc[slot_];
  EXPECT_EQ(fp.ndata, fp.nblock);
  EXPECT_EQ(fp.recoveredblocks, 2);
  EXPECT_TRUE(Slotstream(fp, stream_.size()) == stream_);
}

TEST_F(Pairrepairtest, readsThatDoNotFitGiveNothing) {
  std::vector<int> bad(40);
  std::iota(bad.begin(), bad.end(), 4);
  // Reads of other blocks, and of the lost ones when both doubt the same bytes.
  const std::vector<t_doubtfulread> others = {Failedread(Sealed(stream_, 1), bad, rng_),
                                              Failedread(Sealed(stream_, 12), bad, rng_)};
  const std::vector<t_doubtfulread> same = {Failedread(Sealed(stream_, 6), bad, rng_),
                                            Failedread(Sealed(stream_, 8), bad, rng_)};
  for (const auto* reads : {&others, &same}) {
    Reset();
    ASSERT_GE(Filepagewithout({6, 8}), 0);
    EXPECT_EQ(Repairpairs(slot_, *reads), 0);
    const t_fproc& fp = fproc[slot_];
    EXPECT_EQ(fp.datavalid[6], BLOCK_RECOVERY);
    EXPECT_EQ(fp.datavalid[8], BLOCK_RECOVERY);
  }
}

TEST_F(Pairrepairtest, onlyGroupsMissingExactlyTwo) {
  std::vector<int> bad(40);
  std::iota(bad.begin(), bad.end(), 4);
  std::vector<t_doubtfulread> reads;
  for (std::size_t i : {5, 6, 7}) reads.push_back(Failedread(Sealed(stream_, i), bad, rng_));
  ASSERT_GE(Filepagewithout({5, 6, 7}), 0);  // three lost: A XOR B is unknown
  EXPECT_EQ(Repairpairs(slot_, reads), 0);
  EXPECT_EQ(Repairpairs(-1, reads), 0);
  EXPECT_EQ(Repairpairs(4, reads), 0);  // a free slot
}

TEST(Groupxor, isTheXorOfTheWholeSealedGroup) {
  // Groups of odd and even size: sealing adds a constant that an even
  // number of blocks cancels.
  for (const int r : {4, 5}) {
    const std::vector<std::uint8_t> stream = Randombytes(static_cast<std::size_t>(r) * DATA_BYTES, 7);
    const std::uint32_t offset = 3 * static_cast<std::uint32_t>(r) * DATA_BYTES;
    t_data recovery{};
    recovery.addr = Recoveryaddr(offset, r);
    Initrecovery(recovery.data);
    t_data x{};
    auto xb = Blockbytes(x);
    const auto xorin = [&](const t_data& b) {
      const auto bb = Blockbytes(b);
      for (int p = 0; p < BLOCK_BYTES; p++) xb[static_cast<std::size_t>(p)] ^= bb[static_cast<std::size_t>(p)];
    };
    for (int i = 0; i < r; i++) {
      t_data b{};
      b.addr = offset + static_cast<std::uint32_t>(i) * DATA_BYTES;
      std::copy(stream.begin() + i * DATA_BYTES, stream.begin() + (i + 1) * DATA_BYTES, b.data);
      Xorblockdata(recovery.data, b.data);
      Sealblock(b);
      xorin(b);
    }
    Sealblock(recovery);
    xorin(recovery);
    const t_data expect = Groupxor(offset, r);
    EXPECT_EQ(std::memcmp(&x, &expect, BLOCK_BYTES), 0) << "groups of " << r;
  }
}

// The sealed recovery block of the group starting at data block `first`.
t_data Sealedrecovery(const std::vector<std::uint8_t>& stream, std::size_t first) {
  const t_block r = Recoveryblock(stream, first, R);
  t_data b{};
  b.addr = Recoveryaddr(r.addr, R);
  std::copy(r.data, r.data + DATA_BYTES, b.data);
  Sealblock(b);
  return b;
}

// `n` bad bytes from byte `from` on, wrapping past the address.
std::vector<int> Badbytes(int from, int n) {
  std::vector<int> bad;
  for (int k = 0; k < n; k++) bad.push_back(4 + (from + k) % (BLOCK_BYTES - 4));
  return bad;
}

TEST_F(Pairrepairtest, groupsThatLostMoreComeBackWhereTheReadsDoubtDifferentBytes) {
  struct t_case {
    std::vector<std::size_t> lost;  // data blocks of group 1 (blocks 5..9) lost
    bool recoverylost;
    int step;     // how far each read's 40 bad bytes lie from the last one's
    bool restored;
  };
  // Block by block (bad bytes far apart), all at once (near), and not at all
  // where the reads doubt the same bytes.
  const t_case cases[] = {{{5, 7}, true, 40, true},
                          {{5, 6, 8}, false, 40, true},
                          {{5, 6, 7}, true, 12, true},
                          {{5, 7}, true, 0, false},
                          {{5, 6, 7}, true, 0, false}};
  for (const t_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lost.size() << " lost, step " << c.step);
    Reset();
    std::vector<t_doubtfulread> reads;
    int k = 0;
    for (const std::size_t i : c.lost) reads.push_back(Failedread(Sealed(stream_, i), Badbytes(c.step * k++, 40), rng_));
    if (c.recoverylost) reads.push_back(Failedread(Sealedrecovery(stream_, 5), Badbytes(c.step * k++, 40), rng_));
    // A read of a block that no group lacks gives nothing.
    reads.push_back(Failedread(Sealed(stream_, 12), Badbytes(0, 40), rng_));
    const t_superblock sb = Superblock("group.bin", static_cast<std::uint32_t>(stream_.size()), PAGESIZE,
                                      static_cast<std::uint32_t>(stream_.size()), 0, 1, R);
    slot_ = Startnextpage(sb);
    ASSERT_GE(slot_, 0);
    const std::set<std::size_t> lost(c.lost.begin(), c.lost.end());
    for (const t_block& b : Pageblocks(stream_, PAGESIZE, R, 1, lost))
      if (!(c.recoverylost && b.recsize != 0 && b.addr == 5 * DATA_BYTES)) Addblock(b, slot_);
    const int stored = Repairgroups(slot_, reads);
    EXPECT_EQ(stored > 0, c.restored);
    Finishpage(slot_, 0, static_cast<int>(reads.size()), 0);
    const t_fproc& fp = fproc[slot_];
    EXPECT_EQ(fp.ndata == fp.nblock, c.restored);
    if (c.restored) {
      EXPECT_TRUE(Slotstream(fp, stream_.size()) == stream_);
    }
  }
  EXPECT_EQ(Repairgroups(-1, {}), 0);
}

}  // namespace
}  // namespace gs::test
