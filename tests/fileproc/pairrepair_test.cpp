// Group pair repair: two lost blocks of a group come back from their failed
// reads and the group's XOR; reads that do not fit give nothing.
#include "fileproc/pairrepair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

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

}  // namespace
}  // namespace gs::test
