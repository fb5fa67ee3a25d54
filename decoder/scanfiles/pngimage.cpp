// PNG pictures through libpng, read as a stream. libpng reports errors by
// longjmp, so the function that sets the jump point holds no object with a
// destructor; the buffers live in the caller.

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "decoder/scanfiles/dibimage.h"
#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

// Deflate gives at most 1032 bytes for one of input: a file that declares
// more pixels than its size can hold ends before its picture does.
constexpr std::uint64_t DEFLATE_MAXRATIO = 1032;

struct t_pngsource {
  t_scanstream stream;
  std::uint64_t size;
  bool ended = false;  // a read went past the end of the file
};

void Readbytes(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<t_pngsource*>(png_get_io_ptr(png));
  if (!src->stream.Read(std::span<std::uint8_t>(out, length))) {
    src->ended = true;
    png_error(png, "end of file");
  }
}

[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Ignore(png_structp, png_const_charp) {}

// What the decoding function works on; the buffers belong to its caller.
struct t_pngrows {
  png_structp png;
  png_infop info;
  t_scanpage* page;
  std::vector<std::uint8_t>* row;       // one transformed row
  std::vector<std::uint8_t>* whole;     // all transformed rows, for interlaced pictures
  t_scanerror error;
};

// One row after the reader's transforms (8 bits per sample, grey or RGB, each
// with or without alpha) to grey.
void Togrey(const std::uint8_t* in, int channels, std::size_t width, std::uint8_t* out) {
  for (std::size_t x = 0; x < width; x++, in += channels) {
    unsigned v = channels >= 3 ? Greyofrgb(in[0], in[1], in[2]) : in[0];
    if (channels == 2 || channels == 4) {
      // On white paper.
      const unsigned a = in[channels - 1];
      v = (v * a + 255 * (255 - a) + 127) / 255;
    }
    out[x] = static_cast<std::uint8_t>(v);
  }
}

// Returns through `r.error`; a longjmp from libpng lands on the jump point.
void Decode(t_pngrows& r) {
  if (setjmp(png_jmpbuf(r.png)) != 0) {
    if (r.error == t_scanerror::none) r.error = t_scanerror::unsupported;
    return;
  }
  png_read_info(r.png, r.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(r.png, r.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  if (!Acceptscansize(width, height)) {
    r.error = t_scanerror::unsupported;
    return;
  }
  const std::uint64_t packed =
      (static_cast<std::uint64_t>(width) * png_get_channels(r.png, r.info) * static_cast<unsigned>(depth) + 7) / 8 + 1;
  auto* src = static_cast<t_pngsource*>(png_get_io_ptr(r.png));
  if (packed * height > DEFLATE_MAXRATIO * src->size) {
    r.error = t_scanerror::truncated;
    return;
  }
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  const int passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  const int channels = png_get_channels(r.png, r.info);
  const std::size_t rowbytes = png_get_rowbytes(r.png, r.info);
  if (rowbytes != static_cast<std::size_t>(width) * static_cast<std::size_t>(channels)) {
    r.error = t_scanerror::unsupported;
    return;
  }
  Beginscanpage(*r.page, static_cast<int>(width), static_cast<int>(height));
  if (passes == 1) {
    r.row->resize(rowbytes);
    for (std::uint8_t* out = Nextscanrow(*r.page); out != nullptr; out = Nextscanrow(*r.page)) {
      png_read_row(r.png, r.row->data(), nullptr);
      Togrey(r.row->data(), channels, width, out);
    }
  } else {
    // Interlaced rows fill in over several passes: all of them are needed
    // at once, which the size limit bounds.
    if (static_cast<std::uint64_t>(rowbytes) * height > maxscanbytes) {
      r.error = t_scanerror::unsupported;
      return;
    }
    r.whole->resize(rowbytes * height);
    for (int pass = 0; pass < passes; pass++)
      for (png_uint_32 y = 0; y < height; y++) png_read_row(r.png, r.whole->data() + y * rowbytes, nullptr);
    for (png_uint_32 y = 0; y < height; y++) Togrey(r.whole->data() + y * rowbytes, channels, width, Nextscanrow(*r.page));
  }
}

}  // namespace

t_scanerror Readpngpage(const t_scansource& file, t_scanpage& page) {
  std::array<std::uint8_t, 8> head{};
  if (file.Read(0, head) < 8 || png_sig_cmp(head.data(), 0, 8) != 0) return t_scanerror::unsupported;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
  if (png == nullptr) return t_scanerror::nomemory;
  png_infop info = png_create_info_struct(png);
  t_pngsource src{t_scanstream(file), file.Size()};
  std::vector<std::uint8_t> row, whole;
  t_pngrows r{png, info, &page, &row, &whole, t_scanerror::none};
  if (info == nullptr) {
    r.error = t_scanerror::nomemory;
  } else {
    png_set_read_fn(png, &src, Readbytes);
    png_set_user_limits(png, BMP_MAXSIZE, BMP_MAXSIZE);
    try {
      Decode(r);
    } catch (const std::bad_alloc&) {
      r.error = t_scanerror::nomemory;
    }
    if (src.ended) r.error = t_scanerror::truncated;
  }
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  if (r.error != t_scanerror::none) return r.error;
  return Endscanpage(page) ? t_scanerror::none : t_scanerror::truncated;
}

}  // namespace gs
