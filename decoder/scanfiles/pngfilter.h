#pragma once
// PNG's row filters (RFC 2083, 6), which PNG pictures and a PDF's Flate
// pictures with a PNG predictor share.

#include <cstddef>
#include <cstdint>

namespace gs {

/// Undoes the filter `type` of one row of `n` bytes, `bpp` bytes a pixel:
/// `raw` as stored, `above` the row before unfiltered (zeros for the first),
/// into `out`. False for an unknown filter.
bool Unfilter(std::uint8_t type, const std::uint8_t* raw, const std::uint8_t* above, std::uint8_t* out, std::size_t n,
              std::size_t bpp);

}  // namespace gs
