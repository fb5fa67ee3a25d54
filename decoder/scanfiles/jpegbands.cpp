// JPEG pictures through libjpeg(-turbo), grey straight from the library, in
// bands of rows side by side where the picture allows. Errors leave by
// longjmp, so a function that sets a jump point holds no object with a
// destructor. A file that ends early is refused rather than read with grey
// filled in, and the library's own memory is capped by the size limit.

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "decoder/scanfiles/jpegbands.h"
#include "decoder/scanfiles/jpegentropy.h"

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

// The library's source: pieces of bytes one after another, then the
// buffers of a stream.
struct t_jpegsource {
  jpeg_source_mgr mgr;
  t_scanstream* stream = nullptr;
  std::span<const std::span<const std::uint8_t>> pieces;
  std::size_t next = 0;
};

void Nothing(j_decompress_ptr) {}

boolean Fillbuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<t_jpegsource*>(cinfo->src);
  std::span<const std::uint8_t> b;
  while (b.empty() && src->next < src->pieces.size()) b = src->pieces[src->next++];
  if (b.empty() && src->stream != nullptr) {
    b = src->stream->Buffered();
    src->stream->Consume(b.size());
  }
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

// A decompressor with its error handler and source; destroyed with it.
struct t_jpegrun {
  jpeg_decompress_struct cinfo{};
  t_jpegerror err{};
  t_jpegsource src{};
  t_jpegrun() {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = Fail;
    err.mgr.emit_message = Warn;
    src.mgr.init_source = Nothing;
    src.mgr.fill_input_buffer = Fillbuffer;
    src.mgr.skip_input_data = Skip;
    src.mgr.resync_to_restart = jpeg_resync_to_restart;
    src.mgr.term_source = Nothing;
  }
  ~t_jpegrun() { jpeg_destroy_decompress(&cinfo); }
  t_jpegrun(const t_jpegrun&) = delete;
  t_jpegrun& operator=(const t_jpegrun&) = delete;
  t_scanerror Failure() const { return err.ended ? t_scanerror::truncated : t_scanerror::unsupported; }
};

// Rows read at a time, straight into the page.
constexpr int ROWS_AT_ONCE = 16;

// Reads `rows` rows into the page from row `top` on (top first).
void Readrows(jpeg_decompress_struct& cinfo, t_scanpage& page, int top, int rows, bool& ok) {
  JSAMPROW at[ROWS_AT_ONCE];
  for (int y = 0; y < rows;) {
    const int n = std::min(ROWS_AT_ONCE, rows - y);
    for (int k = 0; k < n; k++) at[k] = Scanrow(page, top + y + k);
    const JDIMENSION got = jpeg_read_scanlines(&cinfo, at, static_cast<JDIMENSION>(n));
    if (got == 0) {
      ok = false;
      return;
    }
    y += static_cast<int>(got);
  }
}

// Grey from the picture's colour space, or false for one the decoder does
// not read.
bool Askgrey(jpeg_decompress_struct& cinfo) {
  if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_YCbCr &&
      cinfo.jpeg_color_space != JCS_RGB)
    return false;
  cinfo.out_color_space = JCS_GRAYSCALE;
  return true;
}

// One decompressor over the whole picture. Returns through `error`.
void Decodewhole(t_jpegrun& r, const t_scansource& file, t_scanstream& stream, t_scanpage& page, t_scanerror& error) {
  jpeg_decompress_struct& cinfo = r.cinfo;
  if (setjmp(r.err.jump) != 0) {
    error = r.Failure();
    return;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(maxscanbytes / 2);
  if (const std::span<const std::uint8_t> memory = file.Memory(); file.Fd() < 0) {
    jpeg_mem_src(&cinfo, memory.data(), static_cast<unsigned long>(memory.size()));
  } else {
    r.src.stream = &stream;
    cinfo.src = &r.src.mgr;
  }
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    error = t_scanerror::truncated;
    return;
  }
  if (!Acceptscansize(cinfo.image_width, cinfo.image_height) || !Askgrey(cinfo)) {
    error = t_scanerror::unsupported;
    return;
  }
  jpeg_start_decompress(&cinfo);
  Beginscanpage(page, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  bool ok = true;
  Readrows(cinfo, page, 0, page.height, ok);
  if (!ok) {
    error = t_scanerror::truncated;
    return;
  }
  page.rows = page.height;
  jpeg_finish_decompress(&cinfo);
}

t_scanerror Readwhole(const t_scansource& file, t_scanpage& page) {
  t_scanstream stream(file);
  t_scanerror error = t_scanerror::none;
  try {
    t_jpegrun r;
    Decodewhole(r, file, stream, page, error);
  } catch (const std::bad_alloc&) {
    error = t_scanerror::nomemory;
  }
  return error;
}

// How a picture is cut: its scan's layout, where its parts lie.
struct t_cut {
  t_scanblocks scan;
  std::size_t entropy = 0;    // offset of the scan's data
  std::size_t sofheight = 0;  // offset of the frame's height
  int width = 0, height = 0;
  int rowpixels = 8;          // pixel rows of a row of MCUs
  std::uint64_t mcurows = 0;
  unsigned restart = 0;       // MCUs between restart markers, 0: none
};

// The offset of the frame header's height in the header bytes, 0 if none.
std::size_t Frameheight(std::span<const std::uint8_t> head) {
  for (std::size_t at = 2; at + 4 <= head.size();) {
    if (head[at] != 0xFF) return 0;
    const std::uint8_t m = head[at + 1];
    if (m == 0xFF) {
      at++;
      continue;
    }
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return at + 5 + 2 <= head.size() ? at + 5 : 0;
    at += 2 + (std::size_t{head[at + 2]} << 8 | head[at + 3]);
  }
  return 0;
}

void Copytable(const JHUFF_TBL* t, t_hufftable& table) {
  std::memcpy(table.bits.data(), t->bits, table.bits.size());
  std::memcpy(table.values.data(), t->huffval, table.values.size());
}

// Reads the header of `bytes`: false when the picture is not one that can
// be cut, with `error` set when it is not one at all.
bool Readcut(t_jpegrun& r, std::span<const std::uint8_t> bytes, t_cut& cut, t_scanerror& error) {
  jpeg_decompress_struct& cinfo = r.cinfo;
  if (setjmp(r.err.jump) != 0) {
    error = r.Failure();
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    error = t_scanerror::truncated;
    return false;
  }
  if (!Acceptscansize(cinfo.image_width, cinfo.image_height) || !Askgrey(cinfo)) {
    error = t_scanerror::unsupported;
    return false;
  }
  const int n = cinfo.num_components;
  if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8 || cinfo.comps_in_scan != n ||
      (n != 1 && n != 3))
    return false;
  // Every component the grey is made of at the full rows: the library then
  // needs no rows of the next band to finish a band's last.
  int maxh = 1, maxv = 1;
  for (int c = 0; c < n; c++) {
    maxh = std::max(maxh, cinfo.comp_info[c].h_samp_factor);
    maxv = std::max(maxv, cinfo.comp_info[c].v_samp_factor);
  }
  for (int c = 0; c < n; c++) {
    const jpeg_component_info& ci = cinfo.comp_info[c];
    const bool full = ci.h_samp_factor == maxh && ci.v_samp_factor == maxv;
    if ((cinfo.jpeg_color_space == JCS_RGB || c == 0) && !full) return false;
  }
  t_scanblocks& s = cut.scan;
  s.components = n;
  s.blocks = 0;
  for (int i = 0; i < n; i++) {
    const jpeg_component_info* ci = cinfo.cur_comp_info[i];
    // The scan's header may name any table up to 15; the library refuses
    // those later, and so does one decompressor then.
    if (ci->dc_tbl_no < 0 || ci->dc_tbl_no >= NUM_HUFF_TBLS || ci->ac_tbl_no < 0 || ci->ac_tbl_no >= NUM_HUFF_TBLS)
      return false;
    const JHUFF_TBL* dc = cinfo.dc_huff_tbl_ptrs[ci->dc_tbl_no];
    const JHUFF_TBL* ac = cinfo.ac_huff_tbl_ptrs[ci->ac_tbl_no];
    if (dc == nullptr || ac == nullptr) return false;
    s.dctable[static_cast<std::size_t>(i)] = ci->dc_tbl_no;
    s.actable[static_cast<std::size_t>(i)] = ci->ac_tbl_no;
    Copytable(dc, s.dc[static_cast<std::size_t>(ci->dc_tbl_no)]);
    Copytable(ac, s.ac[static_cast<std::size_t>(ci->ac_tbl_no)]);
    const int blocks = n == 1 ? 1 : ci->h_samp_factor * ci->v_samp_factor;
    for (int b = 0; b < blocks; b++) {
      if (s.blocks >= static_cast<int>(s.component.size())) return false;
      s.component[static_cast<std::size_t>(s.blocks++)] = i;
    }
  }
  cut.width = static_cast<int>(cinfo.image_width);
  cut.height = static_cast<int>(cinfo.image_height);
  cut.rowpixels = 8 * maxv;
  cut.mcurows = (cinfo.image_height + static_cast<unsigned>(cut.rowpixels) - 1) / static_cast<unsigned>(cut.rowpixels);
  if (n == 1) {
    // One block an MCU, blocks row by row: a row of output rows is as many
    // rows of blocks as the component's vertical sampling, the last maybe fewer.
    const std::uint64_t across = (cinfo.image_width + 7u) / 8u;
    s.mcusperrow = across * static_cast<unsigned>(maxv);
    s.mcus = across * ((cinfo.image_height + 7u) / 8u);
  } else {
    s.mcusperrow = (cinfo.image_width + 8u * static_cast<unsigned>(maxh) - 1) / (8u * static_cast<unsigned>(maxh));
    s.mcus = s.mcusperrow * cut.mcurows;
  }
  cut.restart = cinfo.restart_interval;
  cut.entropy = static_cast<std::size_t>(cinfo.src->next_input_byte - bytes.data());
  cut.sofheight = Frameheight(bytes.first(cut.entropy));
  return cut.sofheight != 0;
}

// Where a band's data begins: the bit, and the DC values leading into it.
struct t_bandstart {
  std::uint64_t row = 0;  // of MCUs
  std::uint64_t bit = 0;  // in the scan's data
  std::array<std::int64_t, MAX_SCANCOMPONENTS> dc{};
};

// Band starts where restart intervals begin rows: after the marker that
// ends an interval numbered 7 modulo 8, so that the band's markers count
// from 0 as the library expects. False for markers out of order.
bool Restartstarts(const t_cut& cut, std::span<const std::uint8_t> data, int bands, std::vector<t_bandstart>& starts) {
  std::vector<t_bandstart> all;
  std::uint64_t interval = 0;
  for (std::size_t p = 0; p + 1 < data.size();) {
    const void* ff = std::memchr(data.data() + p, 0xFF, data.size() - p - 1);
    if (ff == nullptr) break;
    p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - data.data());
    const std::uint8_t m = data[p + 1];
    if (m == 0 || m == 0xFF) {
      p += m == 0 ? 2 : 1;
      continue;
    }
    if (m < JPEG_RST0 || m > JPEG_RST0 + 7) break;
    if (m != JPEG_RST0 + (interval & 7)) return false;
    interval++;
    const std::uint64_t mcu = interval * cut.restart;
    if (interval % 8 == 0 && mcu % cut.scan.mcusperrow == 0) {
      t_bandstart s;
      s.row = mcu / cut.scan.mcusperrow;
      s.bit = (p + 2) * 8;
      all.push_back(s);
    }
    p += 2;
  }
  starts.assign(1, t_bandstart{});
  for (int i = 1; i < bands; i++) {
    const std::uint64_t want = cut.mcurows * static_cast<std::uint64_t>(i) / static_cast<std::uint64_t>(bands);
    for (const t_bandstart& s : all) {
      if (s.row >= want && s.row > starts.back().row && s.row < cut.mcurows) {
        starts.push_back(s);
        break;
      }
    }
  }
  return true;
}

// Bytes a walk goes on into the next piece, to meet that piece's guess.
constexpr std::size_t WALK_OVERRUN = 16 << 10;

// A piece's walk joined to the true walk: from `from` on, its MCU starts
// are the scan's from MCU `base` on, its DC sums off by `off`.
struct t_joined {
  t_mcuwalk walk;
  std::size_t from = 0;
  std::uint64_t base = 0;
  std::array<std::int64_t, MAX_SCANCOMPONENTS> off{};
  bool joined = false;
};

// Band starts of a picture without restart markers: its data walked in
// pieces side by side, each piece but the first from a guess, the pieces
// joined where a true walk meets a guess's MCU start (or walked again from
// the true walk's end where it does not). False when the walk fails.
bool Walkstarts(const t_cut& cut, std::span<const std::uint8_t> data, int bands, std::vector<t_bandstart>& starts) {
  const t_scanblocks& scan = cut.scan;
  const auto comps = static_cast<std::size_t>(scan.components);
  const auto pieces = static_cast<std::size_t>(bands);
  std::vector<std::uint64_t> begin(pieces + 1, data.size());
  for (std::size_t k = 0; k < pieces; k++) {
    std::size_t o = data.size() * k / pieces;
    if (o > 0 && o < data.size() && data[o - 1] == 0xFF && data[o] == 0) o++;
    begin[k] = o;
  }
  std::vector<t_joined> walks(pieces);
  std::atomic<bool> nomemory{false};
  Runscantasks(bands, [&](int k, int) {
    const auto i = static_cast<std::size_t>(k);
    const std::uint64_t stop = i + 1 < pieces ? (begin[i + 1] + WALK_OVERRUN) * 8 : ~std::uint64_t{0};
    try {
      Walkmcus(scan, data, begin[i] * 8, stop, scan.mcus, k > 0, walks[i].walk);
    } catch (const std::bad_alloc&) {
      nomemory = true;
    }
  });
  if (nomemory) throw std::bad_alloc();
  walks[0].joined = walks[0].walk.complete;
  if (!walks[0].joined) return false;
  std::size_t last = 0;  // the last piece joined
  for (std::size_t k = 1; k < pieces; k++) {
    t_joined& t = walks[last];
    const std::uint64_t reached = t.base + (t.walk.at.size() - 1 - t.from);
    if (reached >= scan.mcus) break;
    t_joined& s = walks[k];
    std::size_t i = 0, j = t.from;
    while (i < s.walk.at.size() && j < t.walk.at.size() && s.walk.at[i] != t.walk.at[j])
      s.walk.at[i] < t.walk.at[j] ? i++ : j++;
    if (i < s.walk.at.size() && j < t.walk.at.size()) {
      s.from = i;
      s.base = t.base + (j - t.from);
      for (std::size_t c = 0; c < comps; c++) s.off[c] = t.walk.dc[j * comps + c] + t.off[c] - s.walk.dc[i * comps + c];
    } else {
      // No meeting: this piece walked again from where the true walk ended.
      const std::uint64_t stop = k + 1 < pieces ? (begin[k + 1] + WALK_OVERRUN) * 8 : ~std::uint64_t{0};
      Walkmcus(scan, data, t.walk.at.back(), stop, scan.mcus - reached, false, s.walk);
      if (!s.walk.complete) return false;
      s.from = 0;
      s.base = reached;
      for (std::size_t c = 0; c < comps; c++) s.off[c] = t.walk.dc[(t.walk.at.size() - 1) * comps + c] + t.off[c];
    }
    s.joined = true;
    last = k;
  }
  starts.assign(1, t_bandstart{});
  for (int b = 1; b < bands; b++) {
    const std::uint64_t row = cut.mcurows * static_cast<std::uint64_t>(b) / static_cast<std::uint64_t>(bands);
    const std::uint64_t mcu = row * scan.mcusperrow;
    if (row <= starts.back().row) continue;
    for (const t_joined& w : walks) {
      if (!w.joined || mcu < w.base || mcu - w.base >= w.walk.at.size() - w.from) continue;
      const std::size_t e = w.from + static_cast<std::size_t>(mcu - w.base);
      t_bandstart s;
      s.row = row;
      s.bit = w.walk.at[e];
      for (std::size_t c = 0; c < comps; c++) s.dc[c] = w.walk.dc[e * comps + c] + w.off[c];
      starts.push_back(s);
      break;
    }
    if (starts.back().row != row) return false;
  }
  return true;
}

// One band as a picture of its own: the header with the band's height, the
// made-up lead row when the band needs one, the band's bytes on (in memory,
// or read from `from` on in the file).
struct t_band {
  std::vector<std::uint8_t> head, lead;
  std::array<std::span<const std::uint8_t>, 3> pieces;
  std::uint64_t from = 0;
  int top = 0, rows = 0, leadrows = 0;
};

bool Makeband(const t_cut& cut, std::span<const std::uint8_t> bytes, const t_bandstart& start, int top, int rows,
              t_band& band) {
  const std::span<const std::uint8_t> data = bytes.subspan(cut.entropy);
  const std::size_t byte = static_cast<std::size_t>(start.bit / 8);
  const int bit = static_cast<int>(start.bit % 8);
  if (byte >= data.size()) return false;
  const bool lead =
      bit != 0 || std::any_of(start.dc.begin(), start.dc.end(), [](std::int64_t v) { return v != 0; });
  std::size_t rest = byte;
  if (lead) {
    if (!Writeleadrow(cut.scan, std::span<const std::int64_t>(start.dc.data(), start.dc.size()), bit, band.lead))
      return false;
    if (bit != 0) {
      // The band's first byte shares the lead row's last.
      const auto merged = static_cast<std::uint8_t>(band.lead.back() | (data[byte] & (0xFF >> bit)));
      band.lead.back() = merged;
      if (merged == 0xFF) band.lead.push_back(0);
      rest = byte + (data[byte] == 0xFF ? 2 : 1);
    }
  }
  band.leadrows = lead ? cut.rowpixels : 0;
  band.top = top;
  band.rows = rows;
  band.head.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut.entropy));
  const int height = band.leadrows + rows;
  band.head[cut.sofheight] = static_cast<std::uint8_t>(height >> 8);
  band.head[cut.sofheight + 1] = static_cast<std::uint8_t>(height);
  band.pieces = {band.head, band.lead, data.subspan(std::min(rest, data.size()))};
  band.from = cut.entropy + rest;
  return true;
}

// Decodes one band into its rows of the page. Returns through `error`.
void Decodeband(t_jpegrun& r, const t_band& band, t_scanstream* stream, int width, std::vector<std::uint8_t>& scratch,
                t_scanpage& page, t_scanerror& error) {
  jpeg_decompress_struct& cinfo = r.cinfo;
  if (setjmp(r.err.jump) != 0) {
    error = r.Failure();
    return;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(maxscanbytes / 2);
  r.src.pieces = band.pieces;
  if (stream != nullptr) r.src.pieces = std::span(band.pieces).first(2);
  r.src.stream = stream;
  cinfo.src = &r.src.mgr;
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !Askgrey(cinfo)) {
    error = t_scanerror::unsupported;
    return;
  }
  jpeg_start_decompress(&cinfo);
  if (static_cast<int>(cinfo.output_width) != width || cinfo.output_components != 1) {
    error = t_scanerror::unsupported;
    return;
  }
  for (int y = 0; y < band.leadrows; y++) {
    JSAMPROW at = scratch.data();
    if (jpeg_read_scanlines(&cinfo, &at, 1) != 1) {
      error = t_scanerror::truncated;
      return;
    }
  }
  bool ok = true;
  Readrows(cinfo, page, band.top, band.rows, ok);
  if (!ok) error = t_scanerror::truncated;
}

// The bands' starts, or none when the picture cannot be cut.
bool Planbands(const t_cut& cut, std::span<const std::uint8_t> bytes, int bands, std::vector<t_bandstart>& starts) {
  bands = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(bands), cut.mcurows / 2));
  if (bands < 2) return false;
  const std::span<const std::uint8_t> data = bytes.subspan(cut.entropy);
  const bool ok = cut.restart != 0 ? Restartstarts(cut, data, bands, starts) : Walkstarts(cut, data, bands, starts);
  return ok && starts.size() >= 2;
}

// Reads the page in bands; false when a band could not be read (the
// picture is then read whole, which says why).
bool Readbands(const t_cut& c, const t_scansource& file, std::vector<std::uint8_t>& own, t_scanpage& page, int bands) {
  const std::span<const std::uint8_t> bytes = file.Fd() >= 0 ? std::span<const std::uint8_t>(own) : file.Memory();
  std::vector<t_bandstart> starts;
  if (!Planbands(c, bytes, bands, starts)) return false;
  std::vector<t_band> parts(starts.size());
  for (std::size_t i = 0; i < starts.size(); i++) {
    const int top = static_cast<int>(starts[i].row) * c.rowpixels;
    const int end = i + 1 < starts.size() ? static_cast<int>(starts[i + 1].row) * c.rowpixels : c.height;
    if (!Makeband(c, bytes, starts[i], top, end - top, parts[i])) return false;
  }
  // The file's bytes are read again by the bands, so that they and the
  // page are not held at once.
  if (file.Fd() >= 0) std::vector<std::uint8_t>().swap(own);
  Beginscanpage(page, c.width, c.height);
  std::atomic<bool> failed{false};
  Runscantasks(static_cast<int>(parts.size()), [&](int i, int) {
    t_scanerror e = t_scanerror::none;
    try {
      const t_band& band = parts[static_cast<std::size_t>(i)];
      std::vector<std::uint8_t> scratch(static_cast<std::size_t>(c.width));
      t_scanstream stream(file, band.from);
      t_jpegrun r;
      Decodeband(r, band, file.Fd() >= 0 ? &stream : nullptr, c.width, scratch, page, e);
    } catch (const std::bad_alloc&) {
      e = t_scanerror::nomemory;
    }
    if (e != t_scanerror::none) failed = true;
  });
  if (failed) return false;
  page.rows = page.height;
  return true;
}

// Header bytes read to see whether a picture can be cut.
constexpr std::size_t HEAD_BYTES = 1 << 20;

}  // namespace

t_scanerror Readjpegbands(const t_scansource& file, t_scanpage& page, int bands) {
  if (bands > 1) {
    try {
      std::vector<std::uint8_t> own(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), HEAD_BYTES)));
      own.resize(file.Read(0, own));
      t_cut c;
      t_scanerror e = t_scanerror::none;
      bool cuttable = false;
      {
        t_jpegrun r;
        cuttable = Readcut(r, own, c, e);
      }
      // The walk reads the file's bytes side by side, so they are held whole:
      // only as many as a real picture of its size has (two bytes a pixel:
      // dense dots at quality 92 take one in grey); a larger file is read
      // as a stream by one decompressor.
      const std::uint64_t most = c.entropy + std::uint64_t{2} * static_cast<std::uint64_t>(c.width) *
                                                 static_cast<std::uint64_t>(c.height);
      if (cuttable && file.Size() <= most) {
        if (file.Fd() >= 0) {
          const std::size_t have = own.size();
          own.resize(static_cast<std::size_t>(file.Size()));
          own.resize(have + file.Read(have, std::span<std::uint8_t>(own).subspan(have)));
        }
        if (Readbands(c, file, own, page, bands)) return t_scanerror::none;
      }
    } catch (const std::bad_alloc&) {
    }
  }
  // Anything the bands could not do, one decompressor does, and says why.
  return Readwhole(file, page);
}

int Jpegbandcount(std::span<const std::uint8_t> bytes, int bands) {
  t_cut c;
  t_scanerror e = t_scanerror::none;
  bool cuttable = false;
  {
    t_jpegrun r;
    cuttable = Readcut(r, bytes, c, e);
  }
  std::vector<t_bandstart> starts;
  if (!cuttable || !Planbands(c, bytes, bands, starts)) return 1;
  return static_cast<int>(starts.size());
}

}  // namespace gs
