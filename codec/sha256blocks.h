#pragma once
// The SHA-256 compression of whole 64-byte blocks, with the processor's SHA
// instructions where it has them and in plain code otherwise.

#include <array>
#include <cstddef>
#include <cstdint>

namespace gs {

/// Feeds `blocks` blocks of 64 bytes at `data` into the state `h`.
void Sha256blocks(std::array<std::uint32_t, 8>& h, const std::uint8_t* data, std::size_t blocks);
/// The same in plain code (what Sha256blocks does without the instructions).
void Sha256blocksportable(std::array<std::uint32_t, 8>& h, const std::uint8_t* data, std::size_t blocks);
/// True when Sha256blocks uses the processor's SHA instructions.
bool Sha256hasinstructions();

}  // namespace gs
