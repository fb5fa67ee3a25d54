#pragma once
// PNG's row filters (RFC 2083, 6), which PNG pictures and a PDF's Flate
// pictures with a PNG predictor share, and the running sum of a row that
// the Sub filter and TIFF's horizontal predictor both undo.

#include <cstddef>
#include <cstdint>

namespace gs {

/// Undoes the filter `type` of one row of `n` bytes, `bpp` bytes a pixel:
/// `raw` as stored, `above` the row before unfiltered (zeros for the first),
/// into `out`. False for an unknown filter.
bool Unfilter(std::uint8_t type, const std::uint8_t* raw, const std::uint8_t* above, std::uint8_t* out, std::size_t n,
              std::size_t bpp);

/// out[i] = raw[i] + out[i - 1] modulo 256, from out[0] = raw[0]: a row of
/// one-byte differences summed. `out` may be `raw`.
void Addleft(const std::uint8_t* raw, std::uint8_t* out, std::size_t n);

}  // namespace gs
