// TIFF pictures through libtiff, read from memory, one directory per page.
// libtiff's RGBA interface turns every layout (bilevel fax, grey, palette,
// RGB, YCbCr with JPEG, planes, tiles) into colour; it is asked for a band
// of rows at a time, so a page never needs more than one band of colour.

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

constexpr std::uint64_t BAND_BYTES = std::uint64_t{16} << 20;  // colour rows decoded at a time

struct t_tiffsource {
  std::span<const std::uint8_t> file;
  toff_t at = 0;
};

tsize_t Readproc(thandle_t h, tdata_t out, tsize_t size) {
  auto* src = static_cast<t_tiffsource*>(h);
  if (size <= 0 || src->at >= src->file.size()) return 0;
  const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), src->file.size() - src->at);
  std::memcpy(out, src->file.data() + src->at, n);
  src->at += n;
  return static_cast<tsize_t>(n);
}

tsize_t Writeproc(thandle_t, tdata_t, tsize_t) { return -1; }

toff_t Seekproc(thandle_t h, toff_t offset, int whence) {
  auto* src = static_cast<t_tiffsource*>(h);
  toff_t base = whence == SEEK_CUR ? src->at : whence == SEEK_END ? src->file.size() : 0;
  if (offset > ~toff_t{0} - base) return ~toff_t{0};
  src->at = base + offset;
  return src->at;
}

int Closeproc(thandle_t) { return 0; }
toff_t Sizeproc(thandle_t h) { return static_cast<t_tiffsource*>(h)->file.size(); }

int Mapproc(thandle_t h, tdata_t* base, toff_t* size) {
  auto* src = static_cast<t_tiffsource*>(h);
  *base = const_cast<std::uint8_t*>(src->file.data());
  *size = src->file.size();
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
  return t_tiff(TIFFClientOpenExt("scan", "rm", &src, Readproc, Writeproc, Seekproc, Closeproc, Sizeproc, Mapproc,
                                  Unmapproc, options.get()));
}

// The offset of the first directory, 0 when the header names none.
std::uint64_t Firstdirectory(std::span<const std::uint8_t> file) {
  const bool little = file[0] == 'I';
  auto get = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; i++) v |= std::uint64_t{file[at + (little ? i : n - 1 - i)]} << (8 * i);
    return v;
  };
  if (get(2, 2) == 43) return file.size() >= 16 ? get(8, 8) : 0;  // BigTIFF
  return get(4, 4);
}

bool Istiff(std::span<const std::uint8_t> file) {
  if (file.size() < 8) return false;
  return (file[0] == 'I' && file[1] == 'I' && (file[2] == 42 || file[2] == 43) && file[3] == 0) ||
         (file[0] == 'M' && file[1] == 'M' && file[2] == 0 && (file[3] == 42 || file[3] == 43));
}

// The header names a first page, and it lies inside the file (libtiff writes
// the directory after the pictures: a cut file loses it).
t_scanerror Checkheader(std::span<const std::uint8_t> file) {
  if (!Istiff(file)) return t_scanerror::unsupported;
  const std::uint64_t first = Firstdirectory(file);
  if (first == 0) return t_scanerror::nopages;
  return first < file.size() ? t_scanerror::none : t_scanerror::truncated;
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

t_scanerror Counttiffpages(std::span<const std::uint8_t> file, int& pages) {
  pages = 0;
  if (const t_scanerror e = Checkheader(file); e != t_scanerror::none) return e;
  t_tiffsource src{file};
  t_tiff tif = Opentiff(src);
  if (!tif) return t_scanerror::unsupported;
  pages = static_cast<int>(TIFFNumberOfDirectories(tif.get()));
  return pages > 0 ? t_scanerror::none : t_scanerror::nopages;
}

t_scanerror Readtiffpage(std::span<const std::uint8_t> file, int index, t_scanpage& page) {
  if (const t_scanerror e = Checkheader(file); e != t_scanerror::none) return e;
  t_tiffsource src{file};
  t_tiff tif = Opentiff(src);
  if (!tif || index < 0 || TIFFSetDirectory(tif.get(), static_cast<tdir_t>(index)) == 0)
    return t_scanerror::unsupported;
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  if (!Acceptscansize(width, height)) return t_scanerror::unsupported;
  if (!Stripsinside(tif.get(), file.size())) return t_scanerror::truncated;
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

}  // namespace gs
