#pragma once
// Solving the lost bytes of a group's blocks together. Every block is a
// Reed-Solomon codeword, and the XOR of the group's blocks is known: both
// are linear over GF(256), so the bytes no single block can repair may still
// follow from all of them at once, by Gaussian elimination.

#include <array>
#include <span>

#include "codec/block.h"

namespace gs {

/// A block of the group with the bytes not known.
struct t_groupblock {
  t_data block;
  std::array<bool, BLOCK_BYTES> unknown;
};

/// Unknown bytes solved for, at most.
inline constexpr int MAX_GROUP_UNKNOWNS = 320;

/// Fills in the unknown bytes of `blocks` so that each is a codeword (pad
/// 127) and their XOR is `sum`. Succeeds only when these fix every unknown
/// byte, the known bytes agree with them on at least ERASURE_SPARE more
/// independent checks beyond what the unknowns take, and every block then
/// passes its CRC. Returns false, `blocks` unchanged, otherwise, and when
/// there are no unknowns or more than MAX_GROUP_UNKNOWNS.
bool Solvegroup(std::span<t_groupblock> blocks, const t_data& sum);

}  // namespace gs
