#pragma once
// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.

#include <cstdint>
#include <span>

namespace gs {

/// CRC-16/XMODEM of `bytes`; 0 for an empty range.
/// Check values: "123456789" gives 0x31C3, "abc" gives 0x9DD6.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

}  // namespace gs
