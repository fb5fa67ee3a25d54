#pragma once
// Erasures finer than a byte: when a reading knows which dots it cannot
// see, only those bits of the block are unknown, and the block's parity
// checks, linear over GF(2) bit by bit, fix up to 192 of them.

#include <array>
#include <cstdint>

#include "codec/block.h"

namespace gs {

/// The unknown bits of a block: bit k of entry p is bit k of byte p.
using t_bitmask = std::array<std::uint8_t, BLOCK_BYTES>;

/// Unknown bits solved for at most: the checks of ERASURE_SPARE parity
/// bytes stay over to catch a wrong bit among the known ones.
inline constexpr int MAX_UNKNOWN_BITS = 8 * (ECC_BYTES - ERASURE_SPARE);

/// Sets the unknown bits of `block` so that it is a codeword and passes
/// its CRC. Returns the number of bytes changed, or -1 with the block
/// unchanged when no bit is unknown or more than MAX_UNKNOWN_BITS are, the
/// known bits do not fix them all, or they disagree with the checks left
/// over or with the CRC.
int Solvebits(t_data& block, const t_bitmask& unknown);

}  // namespace gs
