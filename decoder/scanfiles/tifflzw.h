#pragma once
// TIFF's LZW strips decoded straight into a strip buffer: codes of 9 to 12
// bits, most significant bit first, Clear 256 and EndOfInformation 257, the
// code width growing one code early as TIFF writers do. Each code's string
// is kept as where it already stands in the output, so a code costs one
// short copy. Only what is plainly valid is decoded; the rest (old-style
// LZW, a code beyond the table, a strip that ends too soon) is left to
// libtiff, whose messages the reader keeps.

#include <cstddef>
#include <cstdint>
#include <span>

namespace gs {

/// Bytes the output must hold beyond the strip: the copies go 32 and 16
/// bytes at a time.
inline constexpr std::size_t TIFFLZW_SLACK = 32;

/// Decodes the strip `raw` into the first `want` bytes of `out`, which
/// holds at least want + TIFFLZW_SLACK bytes (those past `want` are
/// scratch). True when all `want` bytes were decoded from a stream that
/// begins with a Clear code and holds only valid codes up to them; false
/// otherwise, `out` then left in any state.
bool Decodetifflzw(std::span<const std::uint8_t> raw, std::span<std::uint8_t> out, std::size_t want);

}  // namespace gs
