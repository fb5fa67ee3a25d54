#pragma once
// Group pair repair: a group of the page that lost two data blocks, A and B,
// still knows A XOR B (its recovery block XOR its good members). A byte that
// one failed reading of A doubts but the reading of B is sure of is taken
// from B through that XOR, and A is decoded again with the bytes still in
// doubt as erasures. Once A passes, the recovery block rebuilds B.

#include <array>
#include <cstdint>
#include <span>

#include "codec/block.h"

namespace gs {

/// The likeliest reading of a cell that could not be read, and per byte how
/// far its least certain dot lay from the threshold (larger = surer).
struct t_doubtfulread {
  t_data block;
  std::array<int, BLOCK_BYTES> margin;
};

/// The least certain bytes of a read that count as doubtful.
inline constexpr int DOUBTFUL_BYTES = 32;

/// The margin below which a byte of `r` is doubtful: that of its
/// DOUBTFUL_BYTES-th least certain byte. The larger, the surer the read.
int Doubtlimit(const t_doubtfulread& r);

/// Reads of failed cells tried per page, at most, and pairs of them tried
/// per page, the likeliest first (those whose address bytes read right).
inline constexpr int MAX_PAIR_READS = 48;
inline constexpr int MAX_PAIR_TRIES = 12000;

/// For every group of the slot's current page (as Addblock left it) with
/// exactly two data blocks missing and its recovery data present, tries the
/// failed reads in pairs as those two blocks. Each block it repairs passed
/// Reed-Solomon within the erasure budget and the CRC, with the group's
/// address; it is stored as a data block and counted as recovered. Call
/// before Finishpage, which then rebuilds the group's other block.
/// Returns the number of blocks repaired; 0 for a bad or free slot.
int Repairpairs(int slot, std::span<const t_doubtfulread> reads);

}  // namespace gs
