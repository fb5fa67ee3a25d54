// PNG pictures through libspng (faster than libpng here by a third), read as
// a stream, row by row straight into the grey page: 8-bit grey rows as they
// are, every other kind as RGBA with its transparency, on white paper.
// What scanners write most, 8-bit grey without transparency nor interlace,
// is inflated by ISA-L instead (a quarter of zlib's time, which is most of
// libspng's) and unfiltered here; such a file that is amiss in any way goes
// to libspng all the same, which says what is wrong with it.

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "decoder/scanfiles/dibimage.h"
#include "decoder/scanfiles/pngfilter.h"
#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

// Deflate gives at most 1032 bytes for one of input: a file that declares
// more pixels than its size can hold ends before its picture does.
constexpr std::uint64_t DEFLATE_MAXRATIO = 1032;
// The largest chunk read, beyond which a file is refused: a scan's pictures
// come in chunks of a few kilobytes.
constexpr std::size_t PNG_MAXCHUNK = std::size_t{64} << 20;

struct t_pngsource {
  t_scanstream stream;
  bool ended = false;  // a read went past the end of the file
};

int Readbytes(spng_ctx*, void* user, void* out, std::size_t length) {
  auto* src = static_cast<t_pngsource*>(user);
  if (!src->stream.Read(std::span<std::uint8_t>(static_cast<std::uint8_t*>(out), length))) {
    src->ended = true;
    return SPNG_IO_EOF;
  }
  return 0;
}

struct t_spngfree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// RGBA pixels to grey on white paper.
void Rgbatogrey(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  for (std::size_t x = 0; x < width; x++, in += 4) {
    const unsigned v = Greyofrgb(in[0], in[1], in[2]), a = in[3];
    out[x] = static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
  }
}

t_scanerror Decode(spng_ctx* ctx, std::uint64_t filesize, t_scanpage& page) {
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx, &ihdr) != 0) return t_scanerror::unsupported;
  const std::uint32_t width = ihdr.width, height = ihdr.height;
  if (!Acceptscansize(width, height)) return t_scanerror::unsupported;
  const unsigned channels = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR         ? 3
                            : ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                            : ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                                                                                 : 1;
  const std::uint64_t packed = (std::uint64_t{width} * channels * ihdr.bit_depth + 7) / 8 + 1;
  if (packed * height > DEFLATE_MAXRATIO * filesize) return t_scanerror::truncated;
  spng_trns trns{};
  const bool grey8 = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth == 8 &&
                     spng_get_trns(ctx, &trns) != 0;
  const int format = grey8 ? SPNG_FMT_G8 : SPNG_FMT_RGBA8;
  const std::size_t w = width;
  if (ihdr.interlace_method != SPNG_INTERLACE_NONE) {
    // Interlaced rows fill in over several passes: all of them are needed at
    // once, which the size limit bounds.
    std::size_t size = 0;
    if (spng_decoded_image_size(ctx, format, &size) != 0) return t_scanerror::unsupported;
    if (size > maxscanbytes) return t_scanerror::unsupported;
    std::vector<std::uint8_t> whole(size);
    if (spng_decode_image(ctx, whole.data(), whole.size(), format, SPNG_DECODE_TRNS) != 0)
      return t_scanerror::unsupported;
    Beginscanpage(page, static_cast<int>(width), static_cast<int>(height));
    const std::size_t rowbytes = size / height;
    for (std::uint32_t y = 0; y < height; y++) {
      const std::uint8_t* in = whole.data() + y * rowbytes;
      std::uint8_t* out = Nextscanrow(page);
      if (grey8) {
        std::copy(in, in + w, out);
      } else {
        Rgbatogrey(in, w, out);
      }
    }
    return t_scanerror::none;
  }
  if (spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
    return t_scanerror::unsupported;
  std::vector<std::uint8_t> rgba(grey8 ? 0 : 4 * w);
  Beginscanpage(page, static_cast<int>(width), static_cast<int>(height));
  for (std::uint8_t* out = Nextscanrow(page); out != nullptr; out = Nextscanrow(page)) {
    const int e = grey8 ? spng_decode_row(ctx, out, w) : spng_decode_row(ctx, rgba.data(), rgba.size());
    if (e != 0 && !(e == SPNG_EOI && page.rows == page.height)) return t_scanerror::unsupported;
    if (!grey8) Rgbatogrey(rgba.data(), w, out);
  }
  return t_scanerror::none;
}

// The bytes of a chunk's data in the file.
struct t_pngrange {
  std::uint64_t at = 0, length = 0;
};

std::uint32_t Big32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// The chunks of a plain grey file, walked once from the signature to IEND:
// its header's size, and where its image data lies (IDAT chunks in a row).
// False for any other kind of file, a CRC that does not match in a chunk
// the picture needs, or a file that ends first.
bool Walkplaingrey(const t_scansource& file, std::uint32_t& width, std::uint32_t& height,
                   std::vector<t_pngrange>& data) {
  std::uint64_t at = 8;
  bool first = true, dataended = false;
  for (;;) {
    std::array<std::uint8_t, 8> head{};
    if (file.Read(at, head) < head.size()) return false;
    const std::uint64_t length = Big32(head.data());
    if (length > PNG_MAXCHUNK || at + 12 + length > file.Size()) return false;
    const std::uint8_t* type = head.data() + 4;
    auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (first != is("IHDR")) return false;
    if (is("IHDR")) {
      std::array<std::uint8_t, 4 + 13 + 4> ihdr{};  // type, data, CRC
      if (length != 13 || file.Read(at + 4, ihdr) < ihdr.size()) return false;
      if (crc32_gzip_refl(0, ihdr.data(), 17) != Big32(ihdr.data() + 17)) return false;
      const std::uint8_t* d = ihdr.data() + 4;
      width = Big32(d);
      height = Big32(d + 4);
      // 8 bits, grey, deflate, the one filter method, no interlace.
      if (d[8] != 8 || d[9] != 0 || d[10] != 0 || d[11] != 0 || d[12] != 0) return false;
    } else if (is("IDAT")) {
      if (dataended) return false;
      data.push_back({at + 8, length});
    } else if (is("IEND")) {
      return !data.empty();
    } else if (is("tRNS") || (type[0] & 0x20) == 0) {
      // Transparency, or a critical chunk this reader does not know.
      return false;
    } else {
      dataended = !data.empty();
    }
    first = false;
    at += 12 + length;
  }
}

// Reads a plain grey file (see Walkplaingrey) into the page: true when it
// did, false for libspng to read it instead.
bool Readplaingrey(const t_scansource& file, t_scanpage& page) {
  std::uint32_t width = 0, height = 0;
  std::vector<t_pngrange> data;
  if (!Walkplaingrey(file, width, height, data) || !Acceptscansize(width, height)) return false;
  const std::size_t w = width, rowbytes = w + 1;
  if (std::uint64_t{rowbytes} * height > DEFLATE_MAXRATIO * file.Size()) return false;
  // Rows inflated a band at a time, and the file's data a piece at a time,
  // its CRCs checked as it comes.
  constexpr std::size_t BAND = std::size_t{256} << 10, PIECE = std::size_t{256} << 10;
  const std::size_t bandrows = std::max<std::size_t>(1, BAND / rowbytes);
  std::vector<std::uint8_t> band(bandrows * rowbytes), piece(PIECE), zeros(w, 0);
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_ZLIB;
  std::size_t range = 0;
  std::uint64_t taken = 0;  // bytes of data[range] given to the inflater
  std::uint32_t crc = 0;
  // Gives the inflater the next piece of the image data; false at its end,
  // or when a chunk's CRC does not match.
  auto feed = [&]() -> bool {
    static constexpr std::array<std::uint8_t, 4> IDAT = {'I', 'D', 'A', 'T'};
    while (range < data.size()) {
      const t_pngrange& r = data[range];
      if (taken == 0) crc = crc32_gzip_refl(0, IDAT.data(), IDAT.size());
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, r.length - taken));
      if (n > 0) {
        if (file.Read(r.at + taken, std::span<std::uint8_t>(piece.data(), n)) < n) return false;
        crc = crc32_gzip_refl(crc, piece.data(), n);
        taken += n;
      }
      if (taken == r.length) {
        std::array<std::uint8_t, 4> stored{};
        if (file.Read(r.at + r.length, stored) < stored.size() || Big32(stored.data()) != crc) return false;
        range++;
        taken = 0;
      }
      if (n > 0) {
        state->next_in = piece.data();
        state->avail_in = static_cast<std::uint32_t>(n);
        return true;
      }
    }
    return false;
  };
  Beginscanpage(page, static_cast<int>(width), static_cast<int>(height));
  const std::uint8_t* above = zeros.data();
  for (std::size_t y = 0; y < height;) {
    const std::size_t n = std::min<std::size_t>(bandrows, height - y);
    state->next_out = band.data();
    state->avail_out = static_cast<std::uint32_t>(n * rowbytes);
    while (state->avail_out > 0) {
      if (state->avail_in == 0 && !feed()) return false;
      const std::uint32_t before = state->avail_out, in = state->avail_in;
      if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return false;
      if (state->block_state == ISAL_BLOCK_FINISH && state->avail_out > 0) return false;  // the stream ended early
      if (state->avail_out == before && state->avail_in == in) return false;
    }
    for (std::size_t k = 0; k < n; k++, y++) {
      const std::uint8_t* row = band.data() + k * rowbytes;
      std::uint8_t* out = Nextscanrow(page);
      if (!Unfilter(row[0], row + 1, above, out, w, 1)) return false;
      above = out;
    }
  }
  return true;
}

}  // namespace

t_scanerror Readpngpage(const t_scansource& file, t_scanpage& page) {
  std::array<std::uint8_t, 8> head{};
  static constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.Read(0, head) < 8 || head != signature) return t_scanerror::unsupported;
  try {
    if (Readplaingrey(file, page) && Endscanpage(page)) return t_scanerror::none;
  } catch (const std::bad_alloc&) {
  }
  page = t_scanpage{};
  std::unique_ptr<spng_ctx, t_spngfree> ctx(spng_ctx_new(0));
  if (!ctx) return t_scanerror::nomemory;
  t_pngsource src{t_scanstream(file)};
  spng_set_png_stream(ctx.get(), Readbytes, &src);
  spng_set_image_limits(ctx.get(), BMP_MAXSIZE, BMP_MAXSIZE);
  spng_set_chunk_limits(ctx.get(), PNG_MAXCHUNK, PNG_MAXCHUNK);
  t_scanerror error = t_scanerror::nomemory;
  try {
    error = Decode(ctx.get(), file.Size(), page);
  } catch (const std::bad_alloc&) {
  }
  if (src.ended) return t_scanerror::truncated;
  if (error != t_scanerror::none) return error;
  return Endscanpage(page) ? t_scanerror::none : t_scanerror::truncated;
}

}  // namespace gs
