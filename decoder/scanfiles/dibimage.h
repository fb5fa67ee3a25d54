#pragma once
// Device-independent bitmaps (a BMP file's picture after its file header):
// the header, its limits and its conversion to the grey image.
//
// Accepted pictures (BITMAPINFOHEADER, uncompressed, bottom-up):
//   offset size field          accepted
//   0      4    biSize         40
//   4      4    biWidth        128..32768
//   8      4    biHeight       128..32768 (negative = top-down: refused)
//   12     2    biPlanes       1
//   14     2    biBitCount     8 or 24
//   16     4    biCompression  0
//   32     4    biClrUsed      0 when biBitCount is 24
//
// Rows start at 4-byte boundaries; the grey image keeps the DIB's row order
// (row 0 = bottom row of the picture) without padding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "decoder/scanfiles/greypixels.h"

namespace gs {

inline constexpr int BMP_FILEHEADER = 14;  // "BM", size, reserved, pixel offset
inline constexpr int BMP_INFOHEADER = 40;  // BITMAPINFOHEADER
inline constexpr int BMP_MINSIZE = 128;    // smallest accepted width and height
inline constexpr int BMP_MAXSIZE = 32768;  // largest accepted width and height

/// Little-endian fields of a bitmap's headers; `at` + 2 (4) must lie inside `b`.
inline std::uint16_t Dible16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::uint32_t Dible32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

/// The fields of a BITMAPINFOHEADER that the reader looks at.
struct t_dibheader {
  std::uint32_t size;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t planes;
  std::uint16_t bitcount;
  std::uint32_t compression;
  std::uint32_t sizeimage;
  std::uint32_t clrused;
};

/// Reads the header at the start of `dib`. Returns false when fewer than 40
/// bytes are given.
bool Readdibheader(std::span<const std::uint8_t> dib, t_dibheader& hdr);

/// True when the header describes a picture the decoder accepts (table above).
bool Acceptdibheader(const t_dibheader& hdr);

/// Bytes of one pixel row in the DIB: width x 1 or x 3, rounded up to 4.
std::uint64_t Dibstride(const t_dibheader& hdr);

/// Offset of the pixel array from the start of the header when the caller
/// gives none: 40 + 4 x biClrUsed, or 40 + 1024 for 8 bits with biClrUsed 0.
std::uint64_t Dibpixeloffset(const t_dibheader& hdr);

/// Converts an accepted packed DIB to the grey image (sizex x sizey bytes,
/// 0 black, 255 white). `offset` is the pixel array's position from the start
/// of the header, or 0 for "right after the colour table". Returns false, and
/// leaves `grey` empty, when the colour table or the pixel array does not lie
/// inside `dib` or the header is not accepted. Throws std::bad_alloc when the
/// grey image cannot be allocated.
bool Dibtogrey(std::span<const std::uint8_t> dib, std::uint32_t offset, t_greypixels& grey);

/// Where the pixel array starts: `offset` when it is given, else right after
/// the colour table.
std::uint64_t Dibpixelstart(const t_dibheader& hdr, std::uint32_t offset);

/// The grey level of each colour index of an 8-bit picture (identity without
/// a table) from the DIB's first bytes; false when the table lies beyond them.
bool Dibgreytable(std::span<const std::uint8_t> dib, const t_dibheader& hdr, std::array<std::uint8_t, 256>& table);

/// One pixel row of an accepted picture to grey.
void Dibgreyrow(const t_dibheader& hdr, const std::array<std::uint8_t, 256>& table, const std::uint8_t* row,
                std::uint8_t* grey);

}  // namespace gs
