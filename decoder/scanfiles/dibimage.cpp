/*
 * Turns an uncompressed 8- or 24-bit packed DIB in memory into one grey byte per pixel, keeping
 * the row order and dropping the row padding. Dibtogrey reads the header, applies the limits and
 * checks that the pixels fit before it allocates; Convertdib then builds the grey table once and
 * converts row by row. The stride and row helpers check nothing themselves, so the header must
 * have passed Acceptdibheader first.
 */
#include "decoder/scanfiles/dibimage.h"

#include <algorithm>

namespace gs {

std::uint64_t Dibpixelstart(const t_dibheader& hdr, std::uint32_t offset) {
  return offset != 0 ? offset : Dibpixeloffset(hdr);
}

bool Readdibheader(std::span<const std::uint8_t> dib, t_dibheader& hdr) {
  if (dib.size() < static_cast<std::size_t>(BMP_INFOHEADER)) return false;
  hdr.size = Dible32(dib, 0);
  hdr.width = static_cast<std::int32_t>(Dible32(dib, 4));
  // The signed cast keeps a top-down height negative, so it fails the minimum in Acceptdibheader.
  hdr.height = static_cast<std::int32_t>(Dible32(dib, 8));
  hdr.planes = Dible16(dib, 12);
  hdr.bitcount = Dible16(dib, 14);
  hdr.compression = Dible32(dib, 16);
  hdr.sizeimage = Dible32(dib, 20);
  hdr.clrused = Dible32(dib, 32);
  return true;
}

bool Acceptdibheader(const t_dibheader& hdr) {
  if (hdr.size != BMP_INFOHEADER || hdr.planes != 1) return false;
  if (hdr.bitcount != 8 && hdr.bitcount != 24) return false;
  if (hdr.bitcount == 24 && hdr.clrused != 0) return false;
  if (hdr.compression != 0) return false;
  if (hdr.width < BMP_MINSIZE || hdr.width > BMP_MAXSIZE) return false;
  return hdr.height >= BMP_MINSIZE && hdr.height <= BMP_MAXSIZE;
}

std::uint64_t Dibstride(const t_dibheader& hdr) {
  std::uint64_t row = static_cast<std::uint64_t>(hdr.width) * (hdr.bitcount / 8u);
  // Rounds up to a multiple of 4: 130 pixels at 24 bits take 390 bytes, so the stride is 392.
  return (row + 3) & ~std::uint64_t{3};
}

std::uint64_t Dibpixeloffset(const t_dibheader& hdr) {
  // Widened to 64 bits so that a huge clrused cannot wrap the product below.
  std::uint64_t colours = hdr.clrused;
  if (colours == 0 && hdr.bitcount == 8) colours = 256;
  return BMP_INFOHEADER + 4 * colours;
}

bool Dibgreytable(std::span<const std::uint8_t> dib, const t_dibheader& hdr, std::array<std::uint8_t, 256>& table) {
  // The table stays untouched for 24 bits; Dibgreyrow does not read it then.
  if (hdr.bitcount != 8) return true;
  if (hdr.clrused == 0) {
    for (int i = 0; i < 256; i++) table[i] = static_cast<std::uint8_t>(i);
    return true;
  }
  // An index is one byte, so entries past 256 could not be reached.
  std::size_t n = std::min<std::uint32_t>(hdr.clrused, 256);
  if (BMP_INFOHEADER + 4 * n > dib.size()) return false;
  // An index without a colour entry is paper: it must not read as a dot.
  table.fill(255);
  for (std::size_t i = 0; i < n; i++) {
    const std::uint8_t* c = &dib[BMP_INFOHEADER + 4 * i];
    // Entries are four bytes; the fourth is ignored.
    table[i] = static_cast<std::uint8_t>((c[0] + c[1] + c[2]) / 3);
  }
  return true;
}

void Dibgreyrow(const t_dibheader& hdr, const std::array<std::uint8_t, 256>& table, const std::uint8_t* row,
             std::uint8_t* grey) {
  const std::size_t w = static_cast<std::size_t>(hdr.width);
  if (hdr.bitcount == 8) {
    for (std::size_t x = 0; x < w; x++) grey[x] = table[row[x]];
  } else {
    for (std::size_t x = 0; x < w; x++, row += 3) grey[x] = static_cast<std::uint8_t>((row[0] + row[1] + row[2]) / 3);
  }
}

namespace {

// Converts an accepted packed DIB to the grey rows at `out`; false, writing
// nothing, when the colour table or the pixel array lies beyond the DIB.
bool Convertdib(std::span<const std::uint8_t> dib, std::uint32_t offset, const t_dibheader& hdr, std::uint8_t* out) {
  const std::size_t w = static_cast<std::size_t>(hdr.width);
  const std::size_t h = static_cast<std::size_t>(hdr.height);
  const std::uint64_t stride = Dibstride(hdr);
  const std::uint64_t start = Dibpixelstart(hdr, offset);
  // Summed in 64 bits: a large offset plus the pixel array can exceed 32.
  if (start + stride * h > dib.size()) return false;
  std::array<std::uint8_t, 256> table{};
  if (!Dibgreytable(dib, hdr, table)) return false;
  for (std::size_t y = 0; y < h; y++) Dibgreyrow(hdr, table, dib.data() + start + y * stride, out + y * w);
  return true;
}


}  // namespace

bool Dibtogrey(std::span<const std::uint8_t> dib, std::uint32_t offset, t_greypixels& grey) {
  grey.clear();
  t_dibheader hdr{};
  if (!Readdibheader(dib, hdr) || !Acceptdibheader(hdr)) return false;
  const std::uint64_t stride = Dibstride(hdr);
  // Checked before the resize, so a short DIB claiming 32768 x 32768 does not cost a gigabyte.
  if (Dibpixelstart(hdr, offset) + stride * static_cast<std::uint64_t>(hdr.height) > dib.size()) return false;
  grey.resize(static_cast<std::size_t>(hdr.width) * static_cast<std::size_t>(hdr.height));
  // The pixels are known to fit, so only a colour table beyond the DIB fails here; the unfilled
  // buffer is then emptied.
  if (!Convertdib(dib, offset, hdr, grey.data())) {
    grey.clear();
    return false;
  }
  return true;
}

}  // namespace gs
