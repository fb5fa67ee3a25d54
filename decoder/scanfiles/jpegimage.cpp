// JPEG pictures through libjpeg(-turbo), read from memory or as a stream. Errors leave by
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

// The file as the library's source: buffers of the stream, handed over whole.
struct t_jpegsource {
  jpeg_source_mgr mgr;
  t_scanstream* stream;
};

void Nothing(j_decompress_ptr) {}

boolean Fillbuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<t_jpegsource*>(cinfo->src);
  const std::span<const std::uint8_t> b = src->stream->Buffered();
  // The end: an end-of-image marker, after which the library warns that the
  // data ended (and Warn refuses the picture).
  static const JOCTET end[2] = {0xFF, JPEG_EOI};
  if (b.empty()) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->mgr.next_input_byte = end;
    src->mgr.bytes_in_buffer = 2;
    return TRUE;
  }
  src->mgr.next_input_byte = b.data();
  src->mgr.bytes_in_buffer = b.size();
  src->stream->Consume(b.size());
  return TRUE;
}

void Skip(j_decompress_ptr cinfo, long n) {
  auto* src = reinterpret_cast<t_jpegsource*>(cinfo->src);
  while (n > static_cast<long>(src->mgr.bytes_in_buffer)) {
    n -= static_cast<long>(src->mgr.bytes_in_buffer);
    src->mgr.bytes_in_buffer = 0;
    Fillbuffer(cinfo);
  }
  if (n > 0) {
    src->mgr.next_input_byte += n;
    src->mgr.bytes_in_buffer -= static_cast<std::size_t>(n);
  }
}

struct t_jpegrows {
  jpeg_decompress_struct* cinfo;
  const t_scansource* file;
  t_jpegsource* source;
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
  if (const std::span<const std::uint8_t> memory = r.file->Memory(); r.file->Fd() < 0) {
    jpeg_mem_src(&cinfo, memory.data(), static_cast<unsigned long>(memory.size()));
  } else {
    r.source->mgr.init_source = Nothing;
    r.source->mgr.fill_input_buffer = Fillbuffer;
    r.source->mgr.skip_input_data = Skip;
    r.source->mgr.resync_to_restart = jpeg_resync_to_restart;
    r.source->mgr.term_source = Nothing;
    cinfo.src = &r.source->mgr;
  }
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

t_scanerror Readjpegpage(const t_scansource& file, t_scanpage& page) {
  std::uint8_t head[3] = {};
  if (file.Read(0, head) < 3 || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF) return t_scanerror::unsupported;
  jpeg_decompress_struct cinfo{};
  t_jpegerror err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = Fail;
  err.mgr.emit_message = Warn;
  std::vector<std::uint8_t> row;
  t_scanstream stream(file);
  t_jpegsource source{{}, &stream};
  t_jpegrows r{&cinfo, &file, &source, &page, &row, t_scanerror::none};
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
