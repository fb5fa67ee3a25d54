// PNG pictures through libspng (faster than libpng here by a third), read as
// a stream, row by row straight into the grey page: 8-bit grey rows as they
// are, every other kind as RGBA with its transparency, on white paper.

#include <spng.h>

#include <array>
#include <memory>
#include <new>
#include <vector>

#include "decoder/scanfiles/dibimage.h"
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

}  // namespace

t_scanerror Readpngpage(const t_scansource& file, t_scanpage& page) {
  std::array<std::uint8_t, 8> head{};
  static constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.Read(0, head) < 8 || head != signature) return t_scanerror::unsupported;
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
