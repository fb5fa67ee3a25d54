#pragma once
// The recovery companion of a file: the parity chunks of an erasure code
// across the file's pages (erasure.h), kept as a file of its own in the page
// format. Chunk i of the data file is its stream bytes [i * pagesize,
// (i + 1) * pagesize), zero beyond the stream; the m parity chunks follow one
// another in the companion's parity bytes.
//
// Every page of the companion starts with the header, so that any one page
// tells what the pages belong to; then come the next `chunkbytes` parity
// bytes and zeros up to the companion's own pagesize (the stride). Companion
// page p (from 0) is stream bytes [p * stride, ...): the header, then parity
// bytes [p * chunkbytes, (p + 1) * chunkbytes), the last page only as far as
// the m * pagesize parity bytes go. With chunkbytes = pagesize, as the
// encoder makes them where the grid has room, each companion page carries
// exactly one parity chunk, so that a lost page costs one chunk. Its
// origsize is the exact length, its datasize that rounded up to 16; its mode
// is 0.
//
// The header, 180 bytes, little-endian:
//   0   4  magic "GSRP"
//   4   1  version (1)
//   5   1  code (1: Cauchy Reed-Solomon over GF(2^8), erasure.h)
//   6   1  flags: bit 0 = the digest is of the encrypted stream
//   7   1  mode of the data file
//   8   2  stripes
//   10  1  attributes of the data file
//   11  1  0
//   12  4  k, data chunks = pages of the data file
//   16  4  m, parity chunks
//   20  4  datasize    of the data file, as in its superblock
//   24  4  pagesize    of the data file
//   28  4  origsize    of the data file
//   32  8  modified    of the data file (FILETIME)
//   40  2  filecrc     of the data file
//   42  2  0
//   44  4  chunkbytes, parity bytes per companion page
//   48  32 SHA-256 of the restored file, or of the encrypted stream
//   80  64 name area of the data file (name, salt, vector)
//   144 2  CRC-16/XMODEM of bytes 0..143
//   146 34 0

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "codec/block.h"
#include "codec/sha256.h"

namespace gs {

inline constexpr std::uint32_t RECOVERY_HEADER_BYTES = 180;  // two blocks' data
inline constexpr int RECOVERY_VERSION = 1;
inline constexpr int RECOVERY_CODE_CAUCHY = 1;
inline constexpr int RECOVERY_DIGEST_OF_STREAM = 0x01;
inline constexpr const char* RECOVERY_SUFFIX = ".recovery";

struct t_recoveryheader {
  int version = RECOVERY_VERSION;
  int code = RECOVERY_CODE_CAUCHY;
  int flags = 0;
  int mode = 0;
  int stripes = 0;
  int attributes = 0;
  std::uint32_t k = 0, m = 0;
  std::uint32_t datasize = 0, pagesize = 0, origsize = 0;
  std::uint64_t modified = 0;
  int filecrc = 0;
  std::uint32_t chunkbytes = 0;
  t_sha256 digest{};
  std::uint8_t name[NAME_BYTES] = {};
};

/// The 180 header bytes of `h`, its CRC included.
void Packrecoveryheader(const t_recoveryheader& h, std::span<std::uint8_t, RECOVERY_HEADER_BYTES> out);

/// The header in `bytes`, when its magic, version, code, CRC and reserved
/// bytes are right and its numbers agree with one another: k pages of
/// pagesize carry datasize, the stripes are those of k and m, and chunkbytes
/// is a whole number of blocks. Nothing else is trusted.
std::optional<t_recoveryheader> Unpackrecoveryheader(std::span<const std::uint8_t, RECOVERY_HEADER_BYTES> bytes);

/// Length of the companion's stream (without the padding to 16) for pages
/// of `stride` bytes, or 0 when the numbers give no companion within the
/// format's limits (a stride below 180 + chunkbytes included).
std::uint64_t Companionlength(std::uint64_t paritybytes, std::uint32_t chunkbytes, std::uint32_t stride);

/// Companion stream offset of parity byte `q` (q < m * pagesize).
inline std::uint64_t Companionoffset(std::uint64_t q, std::uint32_t chunkbytes, std::uint32_t stride) {
  return q / chunkbytes * stride + RECOVERY_HEADER_BYTES + q % chunkbytes;
}

/// The companion's file name: the data file's name and ".recovery", the
/// name cut so that both fit 31 characters.
std::string Companionname(std::string_view filename);

/// Parity chunks for k data pages at `setting` recovery pages per 10 (0..10):
/// ceil(k x setting / 10). A negative setting is the default: 1 for files of
/// 3 pages or more, none for shorter ones.
int Recoverychunks(int k, int setting);

}  // namespace gs
