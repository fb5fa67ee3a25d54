/*
 * Converts blocks between their fields, their sealed bytes and their dot rows. On the way to paper
 * a t_data is filled, by Packsuperblock for a superblock, then sealed and turned into rows; on the
 * way back Dotstoblock comes first, and Checkblock or Checkblockerasures must accept the block
 * before its fields mean anything. The recovery helpers touch data fields only, so a recovery
 * block still needs its address and a seal.
 */
#include "codec/block.h"

#include <algorithm>
#include <cstring>

#include "codec/crc16.h"
#include "codec/ecc.h"

namespace gs {
namespace {

constexpr int CRC_END = 4 + DATA_BYTES;  // the CRC covers bytes 0..93

// Copying with memcpy allows offsets that are not aligned for the type, such as the 8-byte time at
// block offset 20.
template <typename T>
void Put(std::uint8_t* at, T v) {
  std::memcpy(at, &v, sizeof v);
}
template <typename T>
T Get(const std::uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

void Sealblock(t_data& block) {
  auto bytes = Blockbytes(block);
  block.crc = static_cast<std::uint16_t>(Crc16(bytes.first<CRC_END>()) ^ BLOCK_CRC_XOR);
  Encode8(bytes.data(), block.ecc, ECC_PAD);
}

int Checkblock(t_data& block) {
  auto bytes = Blockbytes(block);
  const int corrected = Decode8(bytes.data(), nullptr, 0, ECC_PAD);
  if (corrected < 0) return -1;
  // The CRC is tested after correction, since the stored CRC may itself have been repaired. On a
  // mismatch the block is not put back as it was.
  if ((Crc16(bytes.first<CRC_END>()) ^ BLOCK_CRC_XOR) != block.crc) return -1;
  return corrected;
}

// Starting from 0xFF stores the complement of the XOR. For data bytes 0x12 and 0x34 the recovery
// byte is 0xD9; XOR with 0x34 gives 0xED, whose complement is the missing 0x12.
void Initrecovery(std::span<std::uint8_t, DATA_BYTES> rec) { std::fill(rec.begin(), rec.end(), std::uint8_t{0xFF}); }

void Xorblockdata(std::span<std::uint8_t, DATA_BYTES> acc, std::span<const std::uint8_t, DATA_BYTES> data) {
  for (int i = 0; i < DATA_BYTES; i++) acc[i] ^= data[i];
}

void Complementdata(std::span<std::uint8_t, DATA_BYTES> data) {
  for (auto& b : data) b = static_cast<std::uint8_t>(~b);
}

void Packsuperblock(const t_superblock& sb, t_data& block) {
  block.addr = SUPERBLOCK_ADDR;
  std::uint8_t* p = block.data;
  Put<std::uint32_t>(p + 0, sb.datasize);
  Put<std::uint32_t>(p + 4, sb.pagesize);
  Put<std::uint32_t>(p + 8, sb.origsize);
  p[12] = static_cast<std::uint8_t>(sb.mode);
  p[13] = static_cast<std::uint8_t>(sb.attributes);
  Put<std::uint16_t>(p + 14, sb.page);
  Put<std::uint64_t>(p + 16, sb.modified);
  Put<std::uint16_t>(p + 24, static_cast<std::uint16_t>(sb.filecrc));
  std::memcpy(p + 26, sb.name, NAME_BYTES);
  p[26 + FILENAME_CHARS] = 0;
}

t_superblock Unpacksuperblock(const t_data& block) {
  t_superblock sb{};
  const std::uint8_t* p = block.data;
  sb.addr = block.addr;
  sb.datasize = Get<std::uint32_t>(p + 0);
  sb.pagesize = Get<std::uint32_t>(p + 4);
  sb.origsize = Get<std::uint32_t>(p + 8);
  sb.mode = p[12];
  sb.attributes = p[13];
  sb.page = Get<std::uint16_t>(p + 14);
  sb.modified = Get<std::uint64_t>(p + 16);
  sb.filecrc = Get<std::uint16_t>(p + 24);
  std::memcpy(sb.name, p + 26, NAME_BYTES);
  sb.ngroup = 0;
  return sb;
}

void Setsuperblockname(t_superblock& sb, std::string_view filename) {
  // Cuts by bytes, so a multi-byte character at the limit can be split.
  const std::size_t n = std::min<std::size_t>(filename.size(), FILENAME_CHARS);
  std::memset(sb.name, 0, FILENAME_CHARS + 1);
  std::memcpy(sb.name, filename.data(), n);
}

t_dotrows Blocktodots(const t_data& block) {
  const auto bytes = Blockbytes(block);
  t_dotrows rows{};
  for (int i = 0; i < BLOCK_DOTS; i++) {
    rows[i] = Get<std::uint32_t>(bytes.data() + 4 * i) ^ ((i & 1) ? 0xAAAAAAAAu : 0x55555555u);
  }
  return rows;
}

int Checkblockerasures(t_data& block, std::span<const int> erased) {
  const int count = static_cast<int>(erased.size());
  if (count > ECC_ROOTS - ERASURE_SPARE) return -1;
  int positions[ECC_ROOTS];
  for (int i = 0; i < count; i++) {
    if (erased[i] < 0 || erased[i] >= BLOCK_BYTES) return -1;
    // The decoder counts positions in the padded codeword: with a pad of 127, block byte 5 is
    // position 132.
    positions[i] = erased[i] + ECC_PAD;
  }
  // Kept to undo a rejected correction and to count the changed bytes.
  const t_data before = block;
  auto bytes = Blockbytes(block);
  // Every erasure is a root of the locator, so the roots beyond them are the
  // errors the decoder found on its own.
  const int roots = Decode8(bytes.data(), positions, count, ECC_PAD);
  // With 32 roots and 20 erasures, 22 roots found mean 2 further errors, and 4 + 20 = 24 just
  // fits; 23 roots give 26 and are rejected.
  const bool fits = roots >= count && 2 * (roots - count) + count <= ECC_ROOTS - ERASURE_SPARE;
  if (!fits || (Crc16(bytes.first<CRC_END>()) ^ BLOCK_CRC_XOR) != block.crc) {
    block = before;
    return -1;
  }
  const auto was = Blockbytes(before);
  int changed = 0;
  // Compares values because an erased byte may have been read correctly and then does not count.
  for (int i = 0; i < BLOCK_BYTES; i++) changed += bytes[i] != was[i];
  return changed;
}

t_data Dotstoblock(const t_dotrows& rows) {
  t_data block{};
  auto bytes = Blockbytes(block);
  for (int i = 0; i < BLOCK_DOTS; i++) {
    // XOR with the same row mask undoes Blocktodots.
    Put<std::uint32_t>(bytes.data() + 4 * i, rows[i] ^ ((i & 1) ? 0xAAAAAAAAu : 0x55555555u));
  }
  return block;
}

}  // namespace gs
