// JPEG pictures through libjpeg(-turbo), read from memory. Errors leave by
// longjmp, so the function that sets the jump point holds no object with a
// destructor. A file that ends early is refused rather than read with grey
// filled in, and the library's own memory is capped by the size limit.

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <new>
#include <vector>

#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

struct t_jpegerror {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool ended;  // the data ended before the picture
};

[[noreturn]] void Fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<t_jpegerror*>(cinfo->err)->jump, 1); }

void Warn(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<t_jpegerror*>(cinfo->err);
  // The data ends, or its next marker comes, before the picture does: the
  // library would fill the rest with grey.
  if (level < 0 && (err->mgr.msg_code == JWRN_JPEG_EOF || err->mgr.msg_code == JWRN_HIT_MARKER)) {
    err->ended = true;
    std::longjmp(err->jump, 1);
  }
}

struct t_jpegrows {
  jpeg_decompress_struct* cinfo;
  std::span<const std::uint8_t> file;
  t_scanpage* page;
  std::vector<std::uint8_t>* row;
  t_scanerror error;
};

// Returns through `r.error`.
void Decode(t_jpegrows& r) {
  jpeg_decompress_struct& cinfo = *r.cinfo;
  if (setjmp(reinterpret_cast<t_jpegerror*>(cinfo.err)->jump) != 0) {
    r.error = reinterpret_cast<t_jpegerror*>(cinfo.err)->ended ? t_scanerror::truncated : t_scanerror::unsupported;
    return;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(maxscanbytes / 2);
  jpeg_mem_src(&cinfo, r.file.data(), static_cast<unsigned long>(r.file.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    r.error = t_scanerror::truncated;
    return;
  }
  if (!Acceptscansize(cinfo.image_width, cinfo.image_height)) {
    r.error = t_scanerror::unsupported;
    return;
  }
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
    cinfo.out_color_space = JCS_GRAYSCALE;
  } else if (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) {
    cinfo.out_color_space = JCS_RGB;
  } else {
    r.error = t_scanerror::unsupported;
    return;
  }
  jpeg_start_decompress(&cinfo);
  const std::size_t width = cinfo.output_width;
  const int channels = cinfo.output_components;
  r.row->resize(width * static_cast<std::size_t>(channels));
  Beginscanpage(*r.page, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  for (std::uint8_t* out = Nextscanrow(*r.page); out != nullptr; out = Nextscanrow(*r.page)) {
    JSAMPROW in = r.row->data();
    if (jpeg_read_scanlines(&cinfo, &in, 1) != 1) {
      r.error = t_scanerror::truncated;
      return;
    }
    if (channels == 1) {
      std::copy(in, in + width, out);
    } else {
      for (std::size_t x = 0; x < width; x++, in += 3) out[x] = Greyofrgb(in[0], in[1], in[2]);
    }
  }
  jpeg_finish_decompress(&cinfo);
}

}  // namespace

t_scanerror Readjpegpage(std::span<const std::uint8_t> file, t_scanpage& page) {
  if (file.size() < 3 || file[0] != 0xFF || file[1] != 0xD8 || file[2] != 0xFF) return t_scanerror::unsupported;
  jpeg_decompress_struct cinfo{};
  t_jpegerror err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = Fail;
  err.mgr.emit_message = Warn;
  std::vector<std::uint8_t> row;
  t_jpegrows r{&cinfo, file, &page, &row, t_scanerror::none};
  try {
    Decode(r);
  } catch (const std::bad_alloc&) {
    r.error = t_scanerror::nomemory;
  }
  jpeg_destroy_decompress(&cinfo);
  if (r.error != t_scanerror::none) return r.error;
  return Endscanpage(page) ? t_scanerror::none : t_scanerror::truncated;
}

}  // namespace gs
