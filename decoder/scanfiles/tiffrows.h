#pragma once
// The 8-bit grey rows of a TIFF strip into a page: samples stored as
// differences from the left (the horizontal predictor) summed back, and
// grey flipped where 0 is white, in the one pass that writes the row.

#include <cstddef>
#include <cstdint>

namespace gs {

/// Row `in` of `n` samples into `out`, each XOR `flip` (0 or 255).
void Fliprow(const std::uint8_t* in, std::uint8_t* out, std::size_t n, std::uint8_t flip);

/// Row `in` of `n` differences into `out`: each sample the sum mod 256 of
/// the differences up to it, XOR `flip`.
void Sumrow(const std::uint8_t* in, std::uint8_t* out, std::size_t n, std::uint8_t flip);

}  // namespace gs
