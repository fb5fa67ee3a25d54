/*
 * Converts the recovery header to and from its fixed byte layout and does the sums that go with
 * it. Packing and unpacking use the same offsets, so a change to one needs the same change in the
 * other. Unpacking first checks the raw bytes, then the fields one by one, then the fields against
 * each other through Erasurestripes and Companionlength.
 */
#include "codec/recoveryheader.h"

#include <algorithm>
#include <cstring>

#include "codec/crc16.h"
#include "codec/erasure.h"

namespace gs {
namespace {

constexpr std::uint8_t MAGIC[4] = {'G', 'S', 'R', 'P'};
constexpr std::size_t CRC_AT = 144;

// Only the low 16 bits are stored; higher ones are dropped.
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Low half first: 0x11223344 becomes 44 33 22 11.
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
std::uint32_t Get16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

}  // namespace

void Packrecoveryheader(const t_recoveryheader& h, std::span<std::uint8_t, RECOVERY_HEADER_BYTES> out) {
  std::uint8_t* p = out.data();
  // Clears the reserved bytes too, which Unpackrecoveryheader requires to be zero.
  std::memset(p, 0, RECOVERY_HEADER_BYTES);
  std::memcpy(p, MAGIC, 4);
  p[4] = static_cast<std::uint8_t>(h.version);
  p[5] = static_cast<std::uint8_t>(h.code);
  p[6] = static_cast<std::uint8_t>(h.flags);
  p[7] = static_cast<std::uint8_t>(h.mode);
  Put16(p + 8, static_cast<std::uint32_t>(h.stripes));
  p[10] = static_cast<std::uint8_t>(h.attributes);
  Put32(p + 12, h.k);
  Put32(p + 16, h.m);
  Put32(p + 20, h.datasize);
  Put32(p + 24, h.pagesize);
  Put32(p + 28, h.origsize);
  Put32(p + 32, static_cast<std::uint32_t>(h.modified));
  Put32(p + 36, static_cast<std::uint32_t>(h.modified >> 32));
  Put16(p + 40, static_cast<std::uint32_t>(h.filecrc));
  Put32(p + 44, h.chunkbytes);
  std::memcpy(p + 48, h.digest.data(), SHA256_BYTES);
  std::memcpy(p + 80, h.name, NAME_BYTES);
  // Must come last, as it covers every byte before CRC_AT.
  Put16(p + CRC_AT, Crc16(std::span<const std::uint8_t>(p, CRC_AT)));
}

std::optional<t_recoveryheader> Unpackrecoveryheader(std::span<const std::uint8_t, RECOVERY_HEADER_BYTES> bytes) {
  const std::uint8_t* p = bytes.data();
  if (std::memcmp(p, MAGIC, 4) != 0 || Get16(p + CRC_AT) != Crc16(std::span<const std::uint8_t>(p, CRC_AT)))
    return std::nullopt;
  if (p[11] != 0 || Get16(p + 42) != 0 || std::any_of(p + CRC_AT + 2, p + RECOVERY_HEADER_BYTES, [](std::uint8_t b) { return b != 0; }))
    return std::nullopt;
  t_recoveryheader h;
  h.version = p[4];
  h.code = p[5];
  h.flags = p[6];
  h.mode = p[7];
  h.stripes = static_cast<int>(Get16(p + 8));
  h.attributes = p[10];
  h.k = Get32(p + 12);
  h.m = Get32(p + 16);
  h.datasize = Get32(p + 20);
  h.pagesize = Get32(p + 24);
  h.origsize = Get32(p + 28);
  h.modified = Get32(p + 32) | (std::uint64_t{Get32(p + 36)} << 32);
  h.filecrc = static_cast<int>(Get16(p + 40));
  h.chunkbytes = Get32(p + 44);
  std::memcpy(h.digest.data(), p + 48, SHA256_BYTES);
  std::memcpy(h.name, p + 80, NAME_BYTES);
  if (h.version != RECOVERY_VERSION || h.code != RECOVERY_CODE_CAUCHY || (h.flags & ~RECOVERY_DIGEST_OF_STREAM) != 0)
    return std::nullopt;
  // Zero sizes must be refused here, before pagesize divides below.
  if (h.pagesize == 0 || h.pagesize % DATA_BYTES != 0 || h.datasize == 0 || h.datasize > MAX_INPUT_BYTES ||
      h.chunkbytes == 0 || h.chunkbytes % DATA_BYTES != 0)
    return std::nullopt;
  // Rounds up, in 64 bits so that the sum can't wrap: 1000 bytes in pages of 450 make 1449 / 450 =
  // 3.
  const std::uint64_t pages = (std::uint64_t{h.datasize} + h.pagesize - 1) / h.pagesize;
  if (h.k != pages || h.m == 0 || h.m > ERASURE_MAX_CHUNKS * pages) return std::nullopt;
  if (h.stripes != Erasurestripes(static_cast<int>(h.k), static_cast<int>(h.m))) return std::nullopt;
  // Tries the smallest stride that holds header and chunk. Should that 32-bit sum wrap, the 64-bit
  // comparison in Companionlength refuses it.
  if (Companionlength(std::uint64_t{h.m} * h.pagesize, h.chunkbytes, h.chunkbytes + RECOVERY_HEADER_BYTES) == 0)
    return std::nullopt;
  return h;
}

std::uint64_t Companionlength(std::uint64_t paritybytes, std::uint32_t chunkbytes, std::uint32_t stride) {
  if (chunkbytes == 0 || paritybytes == 0 || std::uint64_t{stride} < std::uint64_t{chunkbytes} + RECOVERY_HEADER_BYTES)
    return 0;
  const std::uint64_t pages = (paritybytes + chunkbytes - 1) / chunkbytes;
  // Full strides for all pages but the last, which ends with its parity. For 1000 parity bytes,
  // chunkbytes 450 and stride 630: 2 * 630 + 180 + 100 = 1540.
  const std::uint64_t length = (pages - 1) * stride + RECOVERY_HEADER_BYTES + (paritybytes - (pages - 1) * chunkbytes);
  // The 15 leaves room for padding the stream to a multiple of 16.
  return length + 15 > MAX_INPUT_BYTES ? 0 : length;
}

std::string Companionname(std::string_view filename) {
  const std::size_t suffix = std::strlen(RECOVERY_SUFFIX);
  // The name is cut before the suffix goes on, so the suffix stays whole.
  std::string name(filename.substr(0, std::min(filename.size(), static_cast<std::size_t>(FILENAME_CHARS) - suffix)));
  return name + RECOVERY_SUFFIX;
}

int Recoverychunks(int k, int setting) {
  if (k <= 0) return 0;
  if (setting < 0) setting = k >= 3 ? 1 : 0;
  setting = std::min(setting, 10);
  // Adding 9 rounds up: 25 pages at setting 1 give 34 / 10 = 3. The product is formed in long long
  // to keep it from overflowing an int.
  return static_cast<int>((static_cast<long long>(k) * setting + 9) / 10);
}

}  // namespace gs
