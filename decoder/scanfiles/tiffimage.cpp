// TIFF pictures through libtiff, one directory per page. The chain of
// directories is walked once when the file is opened; a page is then read
// from its own directory's offset, in a handle of its own, so that pages may
// be read in any order and side by side.
// libtiff's RGBA interface turns every layout (bilevel fax, grey, palette,
// RGB, YCbCr with JPEG, planes, tiles) into colour; it is asked for a band
// of rows at a time, so a page never needs more than one band of colour.
// Pages of grey or bilevel strips are read strip by strip instead, side by
// side, their LZW strips by our own decoder (tifflzw.h) and the rest by
// libtiff.

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <span>
#include <vector>

#include "decoder/scanfiles/pngfilter.h"
#include "decoder/scanfiles/scanreaders.h"
#include "decoder/scanfiles/tifflzw.h"

namespace gs {
namespace {

constexpr std::uint64_t BAND_BYTES = std::uint64_t{16} << 20;  // colour rows decoded at a time

struct t_tiffsource {
  const t_scansource* file;
  toff_t at = 0;
};

tsize_t Readproc(thandle_t h, tdata_t out, tsize_t size) {
  auto* src = static_cast<t_tiffsource*>(h);
  if (size <= 0) return 0;
  const std::size_t n =
      src->file->Read(src->at, std::span<std::uint8_t>(static_cast<std::uint8_t*>(out), static_cast<std::size_t>(size)));
  src->at += n;
  return static_cast<tsize_t>(n);
}

tsize_t Writeproc(thandle_t, tdata_t, tsize_t) { return -1; }

toff_t Seekproc(thandle_t h, toff_t offset, int whence) {
  auto* src = static_cast<t_tiffsource*>(h);
  toff_t base = whence == SEEK_CUR ? src->at : whence == SEEK_END ? src->file->Size() : 0;
  if (offset > ~toff_t{0} - base) return ~toff_t{0};
  src->at = base + offset;
  return src->at;
}

int Closeproc(thandle_t) { return 0; }
toff_t Sizeproc(thandle_t h) { return static_cast<t_tiffsource*>(h)->file->Size(); }

// Bytes in memory are lent to libtiff as they are; a file is read.
int Mapproc(thandle_t h, tdata_t* base, toff_t* size) {
  auto* src = static_cast<t_tiffsource*>(h);
  const std::span<const std::uint8_t> memory = src->file->Memory();
  if (src->file->Fd() >= 0) return 0;
  *base = const_cast<std::uint8_t*>(memory.data());
  *size = memory.size();
  return 1;
}
void Unmapproc(thandle_t, tdata_t, toff_t) {}

// Messages stay inside: the status line says what went wrong.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct t_tiffclose {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using t_tiff = std::unique_ptr<TIFF, t_tiffclose>;

struct t_optionsfree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

t_tiff Opentiff(t_tiffsource& src) {
  std::unique_ptr<TIFFOpenOptions, t_optionsfree> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
  // One strip of a page may be the whole page; a quarter of the largest
  // grey image still holds an A4 page at 1200 ppi in 8 bits.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(maxscanbytes / 4));
  return t_tiff(TIFFClientOpenExt("scan", "rh", &src, Readproc, Writeproc, Seekproc, Closeproc, Sizeproc, Mapproc,
                                  Unmapproc, options.get()));
}

// More pages than any scan has; a chain that goes on is refused.
constexpr std::size_t TIFF_MAXPAGES = 100000;

// A number of `n` bytes at `at`, in the file's byte order; false when the
// file ends first.
bool Getnumber(const t_scansource& file, bool little, std::uint64_t at, int n, std::uint64_t& v) {
  std::uint8_t b[8] = {};
  if (file.Read(at, std::span<std::uint8_t>(b, static_cast<std::size_t>(n))) < static_cast<std::size_t>(n))
    return false;
  v = 0;
  for (int i = 0; i < n; i++) v |= std::uint64_t{b[little ? i : n - 1 - i]} << (8 * i);
  return true;
}

// The offsets of every directory, walked once down the chain: the header's,
// then each one's next (classic: a 2-byte count of 12-byte entries and a
// 4-byte next offset; BigTIFF: 8, 20 and 8). The header names a first page,
// and it lies inside the file (libtiff writes the directory after the
// pictures: a cut file loses it); a later directory beyond the end, or one
// met again, ends the chain.
t_scanerror Walkdirectories(const t_scansource& file, std::vector<std::uint64_t>& offsets) {
  offsets.clear();
  std::uint8_t head[4] = {};
  if (file.Read(0, head) < 4 || file.Size() < 8) return t_scanerror::unsupported;
  const bool little = head[0] == 'I';
  std::uint64_t version = 0, first = 0;
  Getnumber(file, little, 2, 2, version);
  const bool big = version == 43;
  if (!(head[0] == head[1] && (head[0] == 'I' || head[0] == 'M') && (version == 42 || big)))
    return t_scanerror::unsupported;
  if (!Getnumber(file, little, big ? 8 : 4, big ? 8 : 4, first)) return t_scanerror::truncated;
  if (first == 0) return t_scanerror::nopages;
  if (first >= file.Size()) return t_scanerror::truncated;
  const int countbytes = big ? 8 : 2, entrybytes = big ? 20 : 12, nextbytes = big ? 8 : 4;
  std::set<std::uint64_t> seen;
  for (std::uint64_t at = first; at != 0 && at < file.Size() && offsets.size() < TIFF_MAXPAGES;) {
    if (!seen.insert(at).second) break;
    offsets.push_back(at);
    std::uint64_t entries = 0;
    if (!Getnumber(file, little, at, countbytes, entries) || entries > 0xFFFF) break;
    if (!Getnumber(file, little, at + countbytes + entries * entrybytes, nextbytes, at)) break;
  }
  return t_scanerror::none;
}

// True when every strip or tile of the current page lies inside the file.
bool Stripsinside(TIFF* tif, std::uint64_t filesize) {
  const std::uint32_t n = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (std::uint32_t i = 0; i < n; i++) {
    int err = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
    const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &err);
    if (err != 0 || offset > filesize || bytes > filesize - offset) return false;
  }
  return true;
}

struct t_rgbaend {
  void operator()(TIFFRGBAImage* img) const { TIFFRGBAImageEnd(img); }
};

}  // namespace

namespace {

t_scanerror Readdirectory(const t_scansource& file, std::uint64_t offset, t_scanpage& page);

class t_tiffdocument final : public t_scandocument {
 public:
  t_tiffdocument(std::shared_ptr<const t_scansource> file, std::vector<std::uint64_t> offsets)
      : file_(std::move(file)), offsets_(std::move(offsets)) {}
  int Pages() const override { return static_cast<int>(offsets_.size()); }
  t_scanerror Readpage(int index, t_scanpage& page) override {
    if (index < 0 || index >= Pages()) return t_scanerror::unsupported;
    return Readdirectory(*file_, offsets_[static_cast<std::size_t>(index)], page);
  }

 private:
  std::shared_ptr<const t_scansource> file_;
  std::vector<std::uint64_t> offsets_;
};

}  // namespace

t_scanerror Opentiffdocument(std::shared_ptr<const t_scansource> file, std::unique_ptr<t_scandocument>& doc) {
  doc.reset();
  std::vector<std::uint64_t> offsets;
  if (const t_scanerror e = Walkdirectories(*file, offsets); e != t_scanerror::none) return e;
  if (offsets.empty()) return t_scanerror::nopages;
  doc = std::make_unique<t_tiffdocument>(std::move(file), std::move(offsets));
  return t_scanerror::none;
}

namespace {

// A handle on the file at one directory, with its own read position.
struct t_tiffhandle {
  t_tiffsource src;
  t_tiff tif;
};

std::unique_ptr<t_tiffhandle> Openhandle(const t_scansource& file, std::uint64_t offset) {
  auto h = std::make_unique<t_tiffhandle>();
  h->src.file = &file;
  h->tif = Opentiff(h->src);
  if (!h->tif || TIFFSetSubDirectory(h->tif.get(), offset) == 0) return nullptr;
  return h;
}

// True for pages of one grey or bilevel sample a pixel in strips, top row
// first: what scanners and fax programs write, read strip by strip.
bool Plainstrips(TIFF* tif) {
  std::uint16_t samples = 0, bits = 0, photometric = 0, planar = 0, orientation = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 0) return false;
  return !TIFFIsTiled(tif) && samples == 1 && (bits == 8 || bits == 1) && planar == PLANARCONFIG_CONTIG &&
         orientation == ORIENTATION_TOPLEFT &&
         (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
}

// How a page's strips are stored, for reading the LZW ones without libtiff.
struct t_stripcoding {
  bool ownlzw = false;       // LZW that Decodetifflzw reads, with no predictor or (8 bits) Predictor 2
  bool differences = false;  // Predictor 2: each row's samples stored as differences from the left
  std::vector<std::uint64_t> offset, bytes;  // of each strip
};

t_stripcoding Stripcoding(TIFF* tif, std::uint16_t bits, std::uint32_t strips) {
  t_stripcoding c;
  std::uint16_t compression = 0, fillorder = 0, predictor = 0;
  std::uint32_t perstrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillorder);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perstrip);
  if (compression != COMPRESSION_LZW || fillorder != FILLORDER_MSB2LSB || perstrip == 0 ||
      TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor) == 0)
    return c;
  if (!(predictor == PREDICTOR_NONE || (predictor == PREDICTOR_HORIZONTAL && bits == 8))) return c;
  // libtiff cuts a strip of over 1 MiB to 10 times the strip's samples and
  // 4 KiB: one beyond that stays with libtiff, which cuts it and says so.
  const std::uint64_t most = std::uint64_t{1} << 20, stripsize = static_cast<std::uint64_t>(TIFFStripSize(tif));
  for (std::uint32_t s = 0; s < strips; s++) {
    int err = 0;
    const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, s, &err);
    c.offset.push_back(TIFFGetStrileOffsetWithErr(tif, s, &err));
    c.bytes.push_back(err == 0 && (bytes <= most || (bytes - 4096) / 10 <= stripsize) ? bytes : 0);
  }
  c.ownlzw = true;
  c.differences = predictor == PREDICTOR_HORIZONTAL;
  return c;
}

// Decodes strip `s` of `c` into `out` (`want` bytes of it) when it is LZW
// that Decodetifflzw reads; `raw` holds its bytes when the file is not in
// memory.
bool Readownstrip(const t_scansource& file, const t_stripcoding& c, std::uint32_t s, std::vector<std::uint8_t>& raw,
                  std::span<std::uint8_t> out, std::size_t want) {
  if (!c.ownlzw || c.bytes[s] == 0 || c.offset[s] > file.Size() || c.bytes[s] > file.Size() - c.offset[s]) return false;
  const std::size_t n = static_cast<std::size_t>(c.bytes[s]);
  std::span<const std::uint8_t> bytes = file.Memory();
  if (!bytes.empty()) {
    bytes = bytes.subspan(static_cast<std::size_t>(c.offset[s]), n);
  } else {
    raw.resize(n);
    if (file.Read(c.offset[s], raw) < n) return false;
    bytes = raw;
  }
  return Decodetifflzw(bytes, out, want);
}

// out[x] = 255 - in[x], sixteen at a time; `out` may be `in`.
void Invertrow(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  using t_bytes = std::uint8_t __attribute__((vector_size(16)));
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    t_bytes v;
    std::memcpy(&v, in + x, sizeof v);
    v = ~v;
    std::memcpy(out + x, &v, sizeof v);
  }
  for (; x < n; x++) out[x] = static_cast<std::uint8_t>(~in[x]);
}

// A page's row layout, for storing the rows of its strips.
struct t_rowlayout {
  std::size_t width = 0, rowbytes = 0;
  bool onebit = false;
  bool inverted = false;  // 0 is white
};

// Stores `rows` rows of a strip from `in` as the page's rows from `top` on.
void Storerows(t_scanpage& page, const t_rowlayout& l, const std::uint8_t* in, std::uint32_t top, std::uint32_t rows,
               bool differences) {
  const std::size_t w = l.width;
  for (std::uint32_t k = 0; k < rows; k++, in += l.rowbytes) {
    std::uint8_t* out = Scanrow(page, static_cast<int>(top + k));
    if (l.onebit) {
      for (std::size_t x = 0; x < w; x++) {
        const bool set = (in[x / 8] >> (7 - x % 8) & 1) != 0;
        out[x] = set == l.inverted ? 0 : 255;
      }
    } else if (differences) {
      Addleft(in, out, w);
      if (l.inverted) Invertrow(out, out, w);
    } else if (l.inverted) {
      Invertrow(in, out, w);
    } else {
      std::memcpy(out, in, w);
    }
  }
}

// Reads a page of plain strips, groups of strips side by side on the
// program's workers. LZW strips are decoded here; any other strip, or one
// that is not plainly valid, is read by libtiff, each group in a handle of
// its own.
t_scanerror Readstrips(const t_scansource& file, std::uint64_t offset, std::unique_ptr<t_tiffhandle> first,
                       std::uint32_t width, std::uint32_t height, t_scanpage& page) {
  TIFF* tif = first->tif.get();
  std::uint16_t bits = 8, photometric = 0;
  std::uint32_t perstrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perstrip);
  perstrip = std::clamp<std::uint32_t>(perstrip, 1, height);
  const std::uint32_t strips = (height + perstrip - 1) / perstrip;
  if (TIFFNumberOfStrips(tif) < strips) return t_scanerror::truncated;
  t_rowlayout layout;
  layout.width = width;
  layout.onebit = bits == 1;
  layout.rowbytes = layout.onebit ? (layout.width + 7) / 8 : layout.width;
  // 0 is black: a grey 0 is, and so is a bilevel 1 where 1 is black.
  layout.inverted = photometric == PHOTOMETRIC_MINISWHITE;
  const t_stripcoding coding = Stripcoding(tif, bits, strips);
  Beginscanpage(page, static_cast<int>(width), static_cast<int>(height));
  std::mutex lock;
  std::vector<std::unique_ptr<t_tiffhandle>> idle;
  idle.push_back(std::move(first));
  std::atomic<int> failure{0};  // a t_scanerror
  const int groups = static_cast<int>(std::min<std::uint32_t>(strips, 64));
  auto readgroup = [&](int group, int) {
    std::unique_ptr<t_tiffhandle> h;
    // A handle for libtiff's strips, taken when the first one comes.
    auto handle = [&]() -> TIFF* {
      if (!h) {
        std::lock_guard<std::mutex> guard(lock);
        if (!idle.empty()) {
          h = std::move(idle.back());
          idle.pop_back();
        }
      }
      if (!h) h = Openhandle(file, offset);
      return h ? h->tif.get() : nullptr;
    };
    try {
      // Not zeroed: every strip is written before its rows are taken.
      t_greypixels buffer(static_cast<std::size_t>(perstrip) * layout.rowbytes + TIFFLZW_SLACK);
      std::vector<std::uint8_t> raw;
      const std::uint32_t from = static_cast<std::uint32_t>(std::uint64_t{strips} * group / groups);
      const std::uint32_t to = static_cast<std::uint32_t>(std::uint64_t{strips} * (group + 1) / groups);
      for (std::uint32_t s = from; s < to && failure == 0; s++) {
        const std::uint32_t rows = std::min(perstrip, height - s * perstrip);
        const std::size_t want = rows * layout.rowbytes;
        const bool own = Readownstrip(file, coding, s, raw, buffer, want);
        if (!own) {
          TIFF* t = handle();
          if (t == nullptr) {
            failure = static_cast<int>(t_scanerror::unsupported);
            break;
          }
          const tmsize_t got =
              TIFFReadEncodedStrip(t, s, buffer.data(), static_cast<tmsize_t>(buffer.size() - TIFFLZW_SLACK));
          if (got < static_cast<tmsize_t>(want)) {
            failure = static_cast<int>(t_scanerror::truncated);
            break;
          }
        }
        Storerows(page, layout, buffer.data(), s * perstrip, rows, own && coding.differences);
      }
    } catch (const std::bad_alloc&) {
      failure = static_cast<int>(t_scanerror::nomemory);
    }
    std::lock_guard<std::mutex> guard(lock);
    if (h) idle.push_back(std::move(h));
  };
  Runscantasks(groups, readgroup);
  if (failure != 0) return static_cast<t_scanerror>(failure.load());
  page.rows = page.height;
  return t_scanerror::none;
}

// Reads the page whose directory is at `offset`.
t_scanerror Readdirectory(const t_scansource& file, std::uint64_t offset, t_scanpage& page) {
  std::unique_ptr<t_tiffhandle> handle = Openhandle(file, offset);
  if (!handle) return t_scanerror::unsupported;
  const t_tiff& tif = handle->tif;
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  if (!Acceptscansize(width, height)) return t_scanerror::unsupported;
  if (!Stripsinside(tif.get(), file.Size())) return t_scanerror::truncated;
  if (Plainstrips(tif.get())) {
    try {
      return Readstrips(file, offset, std::move(handle), width, height, page);
    } catch (const std::bad_alloc&) {
      return t_scanerror::nomemory;
    }
  }
  char message[1024];
  if (TIFFRGBAImageOK(tif.get(), message) == 0) return t_scanerror::unsupported;
  TIFFRGBAImage img{};
  if (TIFFRGBAImageBegin(&img, tif.get(), 1, message) == 0) return t_scanerror::unsupported;
  std::unique_ptr<TIFFRGBAImage, t_rgbaend> end(&img);
  img.req_orientation = ORIENTATION_TOPLEFT;
  // Bands of whole strips or tiles where they fit, so each is decoded once.
  std::uint32_t unit = 0;
  if (TIFFIsTiled(tif.get()) ? TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &unit) == 0
                             : TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &unit) == 0)
    unit = 1;
  const std::uint64_t fit = std::max<std::uint64_t>(1, BAND_BYTES / (std::uint64_t{width} * 4));
  std::uint32_t band = static_cast<std::uint32_t>(std::min<std::uint64_t>(fit, height));
  if (unit > 0 && unit <= band) band = band / unit * unit;
  try {
    std::vector<std::uint32_t> rgba(std::size_t{width} * band);
    Beginscanpage(page, static_cast<int>(width), static_cast<int>(height));
    for (std::uint32_t y = 0; y < height; y += band) {
      const std::uint32_t rows = std::min(band, height - y);
      img.row_offset = static_cast<int>(y);
      img.col_offset = 0;
      if (TIFFRGBAImageGet(&img, rgba.data(), width, rows) == 0) return t_scanerror::unsupported;
      const std::uint32_t* in = rgba.data();
      for (std::uint32_t k = 0; k < rows; k++) {
        std::uint8_t* out = Nextscanrow(page);
        for (std::uint32_t x = 0; x < width; x++, in++) {
          const std::uint32_t p = *in;
          // The colour comes premultiplied by alpha: paper shows through.
          const unsigned v = Greyofrgb(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)) + 255u - TIFFGetA(p);
          out[x] = static_cast<std::uint8_t>(std::min(v, 255u));
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return t_scanerror::nomemory;
  }
  return Endscanpage(page) ? t_scanerror::none : t_scanerror::truncated;
}

}  // namespace
}  // namespace gs
