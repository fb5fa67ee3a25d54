#pragma once
// Uncompressed 8-bit Windows bitmap files with a grey palette, the form in
// which pages are saved instead of printed.
//
//   offset  size  field
//   0       14    BITMAPFILEHEADER: "BM", file size, 2 x 16-bit 0, pixel offset 1078
//   14      40    BITMAPINFOHEADER: size 40, width, height (> 0: rows bottom-up),
//                 1 plane, 8 bits, no compression, image size 0, pixels per
//                 metre x and y, 256 colours used, 256 important
//   54      1024  palette: entry i = blue i, green i, red i, 0 (grey ramp)
//   1078          pixels, one byte each, bottom row first; a row is `width`
//                 bytes, so width is kept a multiple of 4

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "encoder/outputfile.h"

namespace gs {

inline constexpr int BMP_FILEHEADER_BYTES = 14;
inline constexpr int BMP_INFOHEADER_BYTES = 40;
inline constexpr int BMP_PALETTE_ENTRIES = 256;
inline constexpr int BMP_HEADER_BYTES = BMP_FILEHEADER_BYTES + BMP_INFOHEADER_BYTES + 4 * BMP_PALETTE_ENTRIES;

/// BITMAPINFOHEADER with its palette, fields as the format names them.
struct t_bitmapinfo {
  std::uint32_t size = BMP_INFOHEADER_BYTES;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bitcount = 8;
  std::uint32_t compression = 0;
  std::uint32_t sizeimage = 0;
  std::int32_t xpelspermeter = 0;
  std::int32_t ypelspermeter = 0;
  std::uint32_t clrused = BMP_PALETTE_ENTRIES;
  std::uint32_t clrimportant = BMP_PALETTE_ENTRIES;
  std::array<std::array<std::uint8_t, 4>, BMP_PALETTE_ENTRIES> palette{};  // blue, green, red, 0
};

/// A header for a `width` x `height` grey page with the grey-ramp palette and
/// 0 pixels per metre.
t_bitmapinfo Greybitmapinfo(int width, int height);

/// Pixels per metre for `ppi` pixels per inch, as the file stores them.
constexpr std::int32_t Pixelspermetre(int ppi) { return static_cast<std::int32_t>(std::int64_t{ppi} * 10000 / 254); }

/// The 1078 header bytes of a file holding `bmi` (its width, height and
/// resolution as given), file size 1078 + width x height.
std::array<std::uint8_t, BMP_HEADER_BYTES> Bitmapheaderbytes(const t_bitmapinfo& bmi);

/// How writing a page file ended, with errno when it failed for a reason the
/// system gave.
struct t_bitmapwritten {
  Outputresult result = Outputresult::ok;
  int error = 0;
};

/// Writes `bmi`'s headers followed by `pixels` (width x height bytes, bottom
/// row first) as the file `path`, through a temporary beside it that gets
/// the name only when complete. Refuses a link or anything else that is not
/// a regular file (notregular) and, unless `replace`, a file already there
/// (exists); cannotcreate when no temporary can be made, cannotwrite when a
/// write or the flush fails or `pixels` does not match `bmi`. On failure
/// nothing is left and what was under the name is untouched.
t_bitmapwritten Writebitmapfile(const char* path, const t_bitmapinfo& bmi, std::span<const std::uint8_t> pixels,
                                bool replace);

/// The file name of 0-based page `page` of `npages` for the output pattern
/// `pattern`: the pattern itself when there is one page or fewer, with
/// "_0001", "_0002" ... before the extension otherwise; a name without an
/// extension gets ".bmp". Only the last path component can hold the
/// extension, and a leading dot (".name") does not start one.
std::string Pagefilename(const char* pattern, int page, int npages);

/// The file name of the cover sheet's page for `pattern`: "-0000-cover"
/// before the extension (".bmp" when there is none), a name that sorts
/// before the pages' whether they are numbered or not.
std::string Coverfilename(const char* pattern);

}  // namespace gs
