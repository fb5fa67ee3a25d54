#pragma once
// The entropy-coded data of a sequential Huffman JPEG scan, walked without
// making pixels: where each MCU begins and the DC sums up to it. Walks may
// begin anywhere, even inside a code; a walk begun at a guess falls into step
// with the true one within a few codes, so that pieces of the data can be
// walked side by side and joined where their MCU starts meet. A band of rows
// can then be handed to the library as a picture of its own: a made-up row of
// MCUs first, which carries the DC values in and brings the band's first bit
// onto its place in a byte, then the band's bytes as they are.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace gs {

/// A Huffman table as a DHT segment holds it.
struct t_hufftable {
  std::array<std::uint8_t, 17> bits{};  // bits[n]: codes of n bits
  std::array<std::uint8_t, 256> values{};
};

/// What the walk needs of a scan: the tables of each block of an MCU.
struct t_scanblocks {
  int components = 1;
  int blocks = 1;                        // blocks in an MCU
  std::array<int, 10> component{};       // of each block of an MCU
  std::array<int, 4> dctable{}, actable{};  // of each component
  std::array<t_hufftable, 4> dc, ac;      // tables by number
  std::uint64_t mcus = 0;                // MCUs in the scan
  std::uint64_t mcusperrow = 0;          // in a row of the library's output rows
};

inline constexpr int MAX_SCANCOMPONENTS = 4;

/// MCU starts met by a walk: bit positions in the data (byte * 8 + bit,
/// from the most significant), and per start the sums of each component's
/// DC differences from the walk's beginning up to that MCU.
struct t_mcuwalk {
  std::vector<std::uint64_t> at;
  std::vector<std::int64_t> dc;  // components values per start
  std::uint64_t first = 0;       // index in the scan of at[0] (when known)
  bool complete = false;         // reached `stop` or the scan's last MCU
};

/// Walks from bit `start` of `data` (the scan's bytes, markers included)
/// while MCU starts lie before bit `stop`, at most `most` MCUs. A guessed
/// start (`guess`) that meets a code no table has, or a marker, begins again
/// one byte later; a true one stops there with `complete` false.
void Walkmcus(const t_scanblocks& scan, std::span<const std::uint8_t> data, std::uint64_t start, std::uint64_t stop,
              std::uint64_t most, bool guess, t_mcuwalk& walk);

/// The made-up row of MCUs that leaves the DC values at `dc` (one per
/// component) and ends `bit` bits into a byte (0..7), as bytes with 0xFF
/// stuffed; the last byte holds only its first `bit` bits when `bit` is not
/// 0. False when the tables cannot say it.
bool Writeleadrow(const t_scanblocks& scan, std::span<const std::int64_t> dc, int bit, std::vector<std::uint8_t>& out);

}  // namespace gs
