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
/// DOUBTFUL_BYTES-th least certain byte, and at least 1 (a byte of margin 0
/// is always doubtful). The larger, the surer the read.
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

/// The XOR of all r + 1 sealed blocks of the group of `r` data blocks that
/// starts at stream offset `offset`, its recovery block included: its data
/// XOR is all ones, its address XOR known, and the CRC and parity of a block
/// are linear in the block's bytes but for a constant.
t_data Groupxor(std::uint32_t offset, int r);

/// For every whole group of the slot's current page that lacks two or more
/// of its r + 1 blocks (its recovery block counted), takes the failed reads
/// whose address bytes match those blocks and repairs them in turn: a byte
/// that one read doubts is taken through the group's XOR where the reads of
/// all other lacking blocks are sure of it, and the read decoded with the
/// bytes still in doubt as erasures. Each block repaired is known whole for
/// the next; the last lacking one follows from the XOR. Each block stored
/// passed Reed-Solomon within the erasure budget and the CRC, with the
/// group's address. Repaired data blocks count as recovered. Call after
/// Repairpairs, before Finishpage. Returns the blocks stored (recovery
/// blocks included); 0 for a bad or free slot.
int Repairgroups(int slot, std::span<const t_doubtfulread> reads);

}  // namespace gs
