#pragma once
// The 128-byte block as it stands on paper, and the superblock that shares it.
// All integers are little-endian.
//
//   offset  size  t_data          superblock
//   0       4     addr            addr = 0xFFFFFFFF
//   4       90    data            4 datasize, 8 pagesize, 12 origsize, 16 mode,
//                                 17 attributes, 18 page, 20 modified (FILETIME),
//                                 28 filecrc, 30 name[64]
//   94      2     crc  = CRC-16/XMODEM(bytes 0..93) ^ 0x55AA
//   96      32    ecc  = Reed-Solomon parity over bytes 0..95 (pad 127)
//
// addr: 0xFFFFFFFF superblock; bits 28..31 == 0 data block at stream offset
// addr; otherwise a recovery block for the r = addr >> 28 data blocks starting
// at offset addr & 0x0FFFFFFF.
//
// name: bytes 0..30 file name (NUL-padded), 31 always 0, 32..47 salt and
// 48..63 initialisation vector when the stream is encrypted, else 0.
//
// Dot matrix: row i shows the little-endian word at bytes 4i..4i+3, XORed with
// 0x55555555 on even rows and 0xAAAAAAAA on odd rows; bit j is column j from
// the left, 1 = dot. An all-zero block prints as a checkerboard.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <bit>

namespace gs {

inline constexpr int BLOCK_BYTES = 128;
inline constexpr int DATA_BYTES = 90;
inline constexpr int ECC_BYTES = 32;
inline constexpr int BLOCK_DOTS = 32;
inline constexpr int CELL_DOTS = 35;
inline constexpr std::uint32_t SUPERBLOCK_ADDR = 0xFFFFFFFF;
inline constexpr int MODE_COMPRESSED = 0x01;
inline constexpr int MODE_ENCRYPTED = 0x02;
inline constexpr int NAME_BYTES = 64;
inline constexpr int FILENAME_CHARS = 31;
inline constexpr std::uint16_t BLOCK_CRC_XOR = 0x55AA;
inline constexpr std::uint32_t MAX_INPUT_BYTES = 0x0FFFFF80;  // keeps offsets below 2^28

struct t_data {
  std::uint32_t addr;
  std::uint8_t data[DATA_BYTES];
  std::uint16_t crc;
  std::uint8_t ecc[ECC_BYTES];
};
static_assert(sizeof(t_data) == BLOCK_BYTES, "t_data must match the paper layout");
static_assert(std::endian::native == std::endian::little, "the block layout is little-endian");

/// The superblock with its fields widened; `ngroup` is not on paper: it is the
/// group size of the last recovery block read on the page (0 when none).
struct t_superblock {
  std::uint32_t addr;
  std::uint32_t datasize;
  std::uint32_t pagesize;
  std::uint32_t origsize;
  int mode;
  std::uint16_t page;
  std::uint64_t modified;  // 100-ns intervals since 1601-01-01 UTC
  int attributes;
  int filecrc;
  std::uint8_t name[NAME_BYTES];
  int ngroup;
};

enum class Blockkind { data, recovery, superblock };

/// The 32 dot rows of a block, bit j of row i = column j (1 = dot).
using t_dotrows = std::array<std::uint32_t, BLOCK_DOTS>;

/// The 128 bytes of a block.
inline std::span<std::uint8_t, BLOCK_BYTES> Blockbytes(t_data& b) {
  return std::span<std::uint8_t, BLOCK_BYTES>(reinterpret_cast<std::uint8_t*>(&b), BLOCK_BYTES);
}
inline std::span<const std::uint8_t, BLOCK_BYTES> Blockbytes(const t_data& b) {
  return std::span<const std::uint8_t, BLOCK_BYTES>(reinterpret_cast<const std::uint8_t*>(&b), BLOCK_BYTES);
}

/// Sets crc from bytes 0..93, then ecc from bytes 0..95 (the CRC lies inside
/// the Reed-Solomon codeword, so the order matters).
void Sealblock(t_data& block);

/// Corrects a received block in place and checks its CRC. Returns the number
/// of corrected bytes (0..16) when the block is accepted, -1 when Reed-Solomon
/// gives up or the CRC does not match (a miscorrection).
int Checkblock(t_data& block);

/// Parity symbols an erasure reading must leave unused: a wrong reading has
/// to satisfy them as well, which makes a miscorrection far rarer than with a
/// blind reading of 16 errors, before the CRC is even asked.
inline constexpr int ERASURE_SPARE = 8;

/// Corrects a received block in place with the bytes at `erased` (indices
/// 0..127, no repeats, at most 32) marked as known-unreliable, and checks its
/// CRC. Accepted only when e errors found besides the erasures leave
/// 2e + erasures <= 32 - ERASURE_SPARE. Returns the number of bytes whose
/// value changed (0..32), or -1 (block unchanged) when rejected.
int Checkblockerasures(t_data& block, std::span<const int> erased);

/// Kind of an accepted block, from its address word.
constexpr Blockkind Classifyblock(std::uint32_t addr) {
  if (addr == SUPERBLOCK_ADDR) return Blockkind::superblock;
  if ((addr >> 28) == 0) return Blockkind::data;
  return Blockkind::recovery;
}
/// Data blocks in a recovery block's group.
constexpr int Groupsize(std::uint32_t addr) { return static_cast<int>(addr >> 28); }
/// Stream offset of a data block, or of a recovery block's first data block.
constexpr std::uint32_t Blockoffset(std::uint32_t addr) { return addr & 0x0FFFFFFF; }
/// Address word of the recovery block of `r` data blocks starting at `offset`.
constexpr std::uint32_t Recoveryaddr(std::uint32_t offset, int r) {
  return (static_cast<std::uint32_t>(r) << 28) | (offset & 0x0FFFFFFF);
}

/// Recovery data: start with Initrecovery, XOR every data field of the group
/// in with Xorblockdata. To rebuild the one missing data field of a group,
/// copy the recovery data, Xorblockdata the others in and Complementdata it.
void Initrecovery(std::span<std::uint8_t, DATA_BYTES> rec);
void Xorblockdata(std::span<std::uint8_t, DATA_BYTES> acc, std::span<const std::uint8_t, DATA_BYTES> data);
void Complementdata(std::span<std::uint8_t, DATA_BYTES> data);

/// Writes the superblock fields of `sb` (except ngroup) into `block`, with
/// addr 0xFFFFFFFF; name byte 31 is forced to 0. Does not seal.
void Packsuperblock(const t_superblock& sb, t_data& block);
/// Reads the superblock fields of `block`; ngroup is 0.
t_superblock Unpacksuperblock(const t_data& block);

/// Sets name bytes 0..30 to the first 31 characters of `filename`, NUL-padded,
/// and byte 31 to 0; bytes 32..63 are left alone.
void Setsuperblockname(t_superblock& sb, std::string_view filename);

/// The dot rows of a block, and back.
t_dotrows Blocktodots(const t_data& block);
t_data Dotstoblock(const t_dotrows& rows);

}  // namespace gs
