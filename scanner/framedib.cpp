/*
 * Builds one DIB in memory from scanner frames delivered in pieces. Beginframe checks the
 * parameters and, on the first frame, lays out the picture; Addframebytes gathers bytes into
 * `line` and converts each full line into its row; Endframe fixes the height and notes which
 * separate colour is done. Takedib hands out the result once the last frame has ended. The state
 * lives in the caller's t_dibbuild, where rows stay top-down until Takedib flips them.
 */
#include "scanner/framedib.h"

#include <sane/sane.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace gs {
namespace {

constexpr int DIB_HEADER = 40;
constexpr std::size_t GREY_TABLE = 256 * 4;
constexpr std::size_t MAX_LINEBYTES = std::size_t{SCAN_MAXSIZE} * 6;  // 16-bit RGB
// Rows are added as they arrive; an announced height reserves at most this
// much up front, so a device that promises a huge picture and sends little
// costs little.
constexpr std::size_t MAX_RESERVE = std::size_t{64} << 20;

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

int Inchannels(int format) { return format == SANE_FRAME_RGB ? 3 : 1; }

bool Separatecolour(int format) {
  return format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
}

// Output channel of a separate colour frame in the B, G, R order of a DIB.
int Colourchannel(int format) { return format == SANE_FRAME_BLUE ? 0 : format == SANE_FRAME_GREEN ? 1 : 2; }

// Rounds up to whole bytes: 10 RGB pixels at depth 1 are 30 bits and need 4 bytes.
std::size_t Neededbytes(const t_saneframe& f) {
  const std::size_t bits = static_cast<std::size_t>(f.pixelsperline) * Inchannels(f.format) * f.depth;
  return (bits + 7) / 8;
}

bool Acceptframe(const t_saneframe& f) {
  if (f.format != SANE_FRAME_GRAY && f.format != SANE_FRAME_RGB && !Separatecolour(f.format)) return false;
  if (f.depth != 1 && f.depth != 8 && f.depth != 16) return false;
  if (f.pixelsperline <= 0 || f.pixelsperline > SCAN_MAXSIZE) return false;
  if (f.lines == 0 || f.lines < -1 || f.lines > SCAN_MAXSIZE) return false;
  if (f.bytesperline <= 0 || static_cast<std::size_t>(f.bytesperline) > MAX_LINEBYTES) return false;
  // Keeps Sample within the line buffer, which Beginframe sizes to bytesperline. The range checks
  // above must come first, since a negative width would turn huge in the cast.
  return static_cast<std::size_t>(f.bytesperline) >= Neededbytes(f);
}

// Sample `s` of a line at depth `Depth`, as 8 bits.
template <int Depth>
std::uint8_t Sample(const std::uint8_t* in, std::size_t s, bool grey) {
  if constexpr (Depth == 8) {
    return in[s];
  } else if constexpr (Depth == 16) {
    std::uint16_t v;
    std::memcpy(&v, in + 2 * s, sizeof v);
    return static_cast<std::uint8_t>(v >> 8);
  } else {
    // The first sample of a byte is its top bit: sample 10 sits in byte 1 and is shifted right by
    // 5.
    const bool set = ((in[s >> 3] >> (7 - (s & 7))) & 1) != 0;
    // Line art: a set bit is a black dot; in colour it is the full channel.
    return static_cast<std::uint8_t>(set != grey ? 255 : 0);
  }
}

template <int Depth>
void Convertsamples(const t_dibbuild& b, const std::uint8_t* in, std::uint8_t* out) {
  const std::size_t w = static_cast<std::size_t>(b.width);
  switch (b.frame.format) {
    case SANE_FRAME_RGB:
      for (std::size_t x = 0; x < w; x++) {
        out[3 * x + 2] = Sample<Depth>(in, 3 * x, false);
        out[3 * x + 1] = Sample<Depth>(in, 3 * x + 1, false);
        out[3 * x] = Sample<Depth>(in, 3 * x + 2, false);
      }
      break;
    case SANE_FRAME_GRAY:
      if constexpr (Depth == 8) {
        std::memcpy(out, in, w);
      } else {
        for (std::size_t x = 0; x < w; x++) out[x] = Sample<Depth>(in, x, true);
      }
      break;
    default:
      // Writes only every third byte, so the colours that earlier frames put into the row survive.
      for (std::size_t x = 0; x < w; x++) out[3 * x + b.channel] = Sample<Depth>(in, x, false);
  }
}

// Converts the line in b.line into the output row at `out`.
void Convertline(t_dibbuild& b, std::uint8_t* out) {
  if (b.frame.depth == 8) {
    Convertsamples<8>(b, b.line.data(), out);
  } else if (b.frame.depth == 16) {
    Convertsamples<16>(b, b.line.data(), out);
  } else {
    Convertsamples<1>(b, b.line.data(), out);
  }
}

bool Finishline(t_dibbuild& b) {
  const std::size_t row = static_cast<std::size_t>(b.rows);
  const std::size_t end = b.pixelstart + (row + 1) * b.stride;
  if (b.dib.size() < end) {
    // Only the first frame of a picture adds rows; later ones fill them.
    if (b.channelsdone != 0) return false;
    // Resizing zeroes the new row, so its padding and the colours not yet delivered read as 0. It
    // may also move the buffer, which is why the row's address is taken only afterwards.
    b.dib.resize(end);
  }
  Convertline(b, b.dib.data() + b.pixelstart + row * b.stride);
  b.rows++;
  b.linefill = 0;
  return true;
}

void Writeheader(t_dibbuild& b) {
  std::uint8_t* h = b.dib.data();
  const bool plausible = b.dpi > 0 && b.dpi <= 100000;
  const std::uint32_t ppm = plausible ? static_cast<std::uint32_t>(b.dpi * 39.3701 + 0.5) : 0;
  Put32(h, DIB_HEADER);
  Put32(h + 4, static_cast<std::uint32_t>(b.width));
  Put32(h + 8, static_cast<std::uint32_t>(b.height));
  Put16(h + 12, 1);
  Put16(h + 14, b.outchannels == 1 ? 8 : 24);
  Put32(h + 16, 0);
  // The largest picture, 98304 bytes a row by 32768 rows, comes to 3221225472 bytes and still fits
  // 32 bits.
  Put32(h + 20, static_cast<std::uint32_t>(b.stride * static_cast<std::size_t>(b.height)));
  Put32(h + 24, ppm);
  Put32(h + 28, ppm);
  Put32(h + 32, b.outchannels == 1 ? 256 : 0);
  Put32(h + 36, 0);
  if (b.outchannels == 1) {
    for (std::uint32_t i = 0; i < 256; i++) {
      std::uint8_t* c = h + DIB_HEADER + 4 * i;
      c[0] = c[1] = c[2] = static_cast<std::uint8_t>(i);
      c[3] = 0;
    }
  }
}

}  // namespace

bool Beginframe(t_dibbuild& b, const t_saneframe& f) {
  if (b.inframe || b.lastseen || !Acceptframe(f)) return false;
  const bool separate = Separatecolour(f.format);
  // Width 0 marks a builder without a picture; Acceptframe refuses zero widths, so a started
  // picture cannot look like one.
  if (b.width == 0) {
    b.width = f.pixelsperline;
    b.depth = f.depth;
    b.outchannels = f.format == SANE_FRAME_GRAY ? 1 : 3;
    const std::size_t rowbytes = static_cast<std::size_t>(b.width) * b.outchannels;
    // Rounds up to a multiple of 4: 5 colour pixels take 15 bytes and get a stride of 16.
    b.stride = (rowbytes + 3) & ~std::size_t{3};
    b.pixelstart = DIB_HEADER + (b.outchannels == 1 ? GREY_TABLE : 0);
    try {
      // Only makes room for the header and grey table. Writeheader fills them at the end, because
      // the height may be unknown until then.
      b.dib.assign(b.pixelstart, 0);
      if (f.lines > 0) b.dib.reserve(std::min(b.pixelstart + b.stride * static_cast<std::size_t>(f.lines),
                                              MAX_RESERVE));
    } catch (const std::bad_alloc&) {
      b = t_dibbuild{};
      return false;
    }
  } else {
    // Only separate colour frames continue a picture, each colour once, all
    // of one size and depth.
    if (!separate || b.outchannels != 3 || b.channelsdone == 0) return false;
    if ((b.channelsdone >> Colourchannel(f.format) & 1) != 0) return false;
    if (f.pixelsperline != b.width || f.depth != b.depth) return false;
    if (f.lines != -1 && f.lines != b.height) return false;
  }
  try {
    b.line.assign(static_cast<std::size_t>(f.bytesperline), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  b.frame = f;
  b.inframe = true;
  b.channel = separate ? Colourchannel(f.format) : 0;
  b.rows = 0;
  b.linefill = 0;
  return true;
}

bool Addframebytes(t_dibbuild& b, std::span<const std::uint8_t> bytes) {
  if (!b.inframe) return false;
  // A frame that announces no height is held to that of an earlier frame: if red gave 100 rows,
  // bytes for a 101st green row make the call fail.
  const int limit = b.frame.lines > 0 ? b.frame.lines : b.height > 0 ? b.height : SCAN_MAXSIZE;
  const std::size_t bpl = b.line.size();
  while (!bytes.empty()) {
    if (b.rows >= limit) return b.frame.lines > 0;  // the announced lines are in: the rest is ignored
    // With 100-byte lines and 30 bytes waiting, a chunk of 200 is taken as 70, 100 and 30; the
    // last 30 wait in `line` for the next call.
    const std::size_t take = std::min(bpl - b.linefill, bytes.size());
    std::copy_n(bytes.data(), take, b.line.data() + b.linefill);
    b.linefill += take;
    bytes = bytes.subspan(take);
    if (b.linefill == bpl) {
      try {
        if (!Finishline(b)) return false;
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
  }
  return true;
}

bool Endframe(t_dibbuild& b) {
  if (!b.inframe) return false;
  b.inframe = false;
  b.linefill = 0;
  const int expected = b.frame.lines > 0 ? b.frame.lines : b.height;
  // For a first frame of unknown height `expected` is -1, so any row count but 0 passes and
  // becomes the picture's height.
  if (b.rows == 0 || (expected > 0 && b.rows != expected)) return false;
  b.height = b.rows;
  // An RGB or grey frame leaves the mask at 0, which Dibcomplete reads as a picture that needs no
  // other colours.
  if (b.outchannels == 3 && Separatecolour(b.frame.format)) b.channelsdone |= 1u << b.channel;
  if (b.frame.last) b.lastseen = true;
  return true;
}

bool Dibcomplete(const t_dibbuild& b) {
  if (!b.lastseen || b.inframe || b.height <= 0) return false;
  const bool separate = b.channelsdone != 0;
  // 7 is the bits of blue, green and red together (1 + 2 + 4); a last frame that ends with one
  // colour absent leaves the picture incomplete.
  return !separate || b.channelsdone == 7;
}

std::vector<std::uint8_t> Takedib(t_dibbuild& b) {
  if (!Dibcomplete(b)) return {};
  // Rows came top-down; a DIB stores the bottom row first.
  std::uint8_t* pixels = b.dib.data() + b.pixelstart;
  // Dibcomplete guarantees at least one row, so the subtraction cannot wrap. With 3 rows, 0 and 2
  // change places and the middle one stays.
  for (std::size_t top = 0, bottom = static_cast<std::size_t>(b.height) - 1; top < bottom; top++, bottom--) {
    std::swap_ranges(pixels + top * b.stride, pixels + (top + 1) * b.stride, pixels + bottom * b.stride);
  }
  Writeheader(b);
  std::vector<std::uint8_t> dib = std::move(b.dib);
  b = t_dibbuild{};
  return dib;
}

}  // namespace gs
