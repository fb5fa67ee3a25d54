// PDF documents through poppler, read from memory. A page is rendered at the
// resolution of its largest picture (a scanned page is one picture covering
// the page, so the scan comes back pixel for pixel); a page of drawn dots
// only is rendered at 600 pixels per inch.
//
// The pictures are measured by a pass over the page with poppler's own
// document that reads no picture data: only their declared size and where
// they are drawn. Cairo then renders the page, through poppler's GLib
// interface, which draws a picture of the page's resolution pixel for pixel.
// A page larger than its file can plausibly describe is refused before it is
// drawn, so a picture that declares a huge size costs nothing.

#include <GlobalParams.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string_view>

#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

constexpr double PDF_POINTS = 72.0;   // points per inch
constexpr double PDF_DRAWNPPI = 600;  // resolution of a page without a picture
// Pixels a page may have for each byte of its file, beyond a floor that any
// drawn page may reach (A4 at 1200 ppi is 139 million pixels): a scan of
// dots does not compress better than this.
constexpr double PDF_PIXELSPERBYTE = 4096;
constexpr double PDF_ANYPAGEPIXELS = double(1 << 26);

bool Ispdf(std::span<const std::uint8_t> file) {
  return file.size() >= 5 && file[0] == '%' && file[1] == 'P' && file[2] == 'D' && file[3] == 'F' && file[4] == '-';
}

// A whole document ends with its end-of-file mark (give or take a line end
// and some padding).
bool Hasend(std::span<const std::uint8_t> file) {
  constexpr std::string_view mark = "%%EOF";
  const std::span<const std::uint8_t> tail = file.last(std::min<std::size_t>(file.size(), 1024));
  return std::search(tail.begin(), tail.end(), mark.begin(), mark.end(),
                     [](std::uint8_t b, char m) { return b == static_cast<std::uint8_t>(m); }) != tail.end();
}

void Quiet(ErrorCategory, Goffset, const char*) {}

// Poppler's own document over `file` (which must outlive it), for counting
// and measuring; null when it cannot be read, or is locked.
std::unique_ptr<PDFDoc> Opencore(std::span<const std::uint8_t> file) {
  if (!Ispdf(file)) return nullptr;
  if (!globalParams) globalParams = std::make_unique<GlobalParams>();
  // The status line says what went wrong.
  setErrorCallback(Quiet);
  auto* stream = new MemStream(reinterpret_cast<const char*>(file.data()), 0, static_cast<Goffset>(file.size()),
                               Object(objNull));
  auto doc = std::make_unique<PDFDoc>(stream);  // takes the stream
  if (!doc->isOk()) return nullptr;
  return doc;
}

struct t_unrefobject {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct t_unrefbytes {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
struct t_destroysurface {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct t_destroycontext {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using t_document = std::unique_ptr<PopplerDocument, t_unrefobject>;
using t_pdfpage = std::unique_ptr<PopplerPage, t_unrefobject>;
using t_surface = std::unique_ptr<cairo_surface_t, t_destroysurface>;

// The rendering document over `file`, which must outlive it.
t_document Openrendering(std::span<const std::uint8_t> file) {
  std::unique_ptr<GBytes, t_unrefbytes> bytes(g_bytes_new_static(file.data(), file.size()));
  GError* error = nullptr;
  t_document doc(poppler_document_new_from_bytes(bytes.get(), nullptr, &error));
  if (error != nullptr) g_error_free(error);
  return doc;
}

struct t_ppi {
  double x = 0, y = 0;
};

// Finds the picture drawn over the largest area of the page and its pixels
// per inch along its own axes, from its declared size and the lengths of its
// edges on the page. Draws nothing and reads no picture data.
class Picturemeter : public OutputDev {
 public:
  t_ppi ppi;

  bool upsideDown() override { return true; }
  bool useDrawChar() override { return false; }
  bool interpretType3Chars() override { return false; }
  bool needNonText() override { return true; }

  void drawImageMask(GfxState* state, Object*, Stream*, int width, int height, bool, bool, bool) override {
    Measure(state, width, height);
  }
  void drawImage(GfxState* state, Object*, Stream*, int width, int height, GfxImageColorMap*, bool, const int*,
                 bool) override {
    Measure(state, width, height);
  }
  void drawMaskedImage(GfxState* state, Object*, Stream*, int width, int height, GfxImageColorMap*, bool, Stream*, int,
                       int, bool, bool) override {
    Measure(state, width, height);
  }
  void drawSoftMaskedImage(GfxState* state, Object*, Stream*, int width, int height, GfxImageColorMap*, bool, Stream*,
                           int, int, GfxImageColorMap*, bool) override {
    Measure(state, width, height);
  }

 private:
  double largest_ = 0;

  // The picture's unit square goes to the page through the current matrix:
  // its columns are the picture's edges, in points at 72 per inch.
  void Measure(GfxState* state, int width, int height) {
    const double* m = state->getCTM();
    const double across = std::hypot(m[0], m[1]), down = std::hypot(m[2], m[3]);
    const double area = std::fabs(m[0] * m[3] - m[1] * m[2]);
    if (!(area > largest_) || !(across > 0) || !(down > 0) || width <= 0 || height <= 0) return;
    largest_ = area;
    ppi = {width / across * PDF_POINTS, height / down * PDF_POINTS};
    // A picture turned by a right angle has its edges along the other axes.
    if (std::fabs(m[0]) < std::fabs(m[1])) std::swap(ppi.x, ppi.y);
  }
};

}  // namespace

t_scanerror Countpdfpages(std::span<const std::uint8_t> file, int& pages) {
  std::unique_ptr<PDFDoc> doc = Opencore(file);
  pages = doc ? doc->getNumPages() : 0;
  if (!doc) return Ispdf(file) && !Hasend(file) ? t_scanerror::truncated : t_scanerror::unsupported;
  return pages > 0 ? t_scanerror::none : t_scanerror::nopages;
}

t_scanerror Readpdfpage(std::span<const std::uint8_t> file, int index, t_scanpage& page) {
  std::unique_ptr<PDFDoc> core = Opencore(file);
  if (!core) return t_scanerror::unsupported;
  const int pages = core->getNumPages();
  if (pages <= 0) return t_scanerror::nopages;
  if (index < 0 || index >= pages) return t_scanerror::unsupported;
  Picturemeter meter;
  core->displayPage(&meter, index + 1, PDF_POINTS, PDF_POINTS, 0, false, true, false);
  core.reset();
  t_ppi ppi = meter.ppi;
  if (!(ppi.x > 0 && ppi.y > 0)) ppi = {PDF_DRAWNPPI, PDF_DRAWNPPI};

  t_document doc = Openrendering(file);
  t_pdfpage p(doc ? poppler_document_get_page(doc.get(), index) : nullptr);
  if (!p) return t_scanerror::unsupported;
  double wpt = 0, hpt = 0;
  poppler_page_get_size(p.get(), &wpt, &hpt);
  const double w = std::round(wpt * ppi.x / PDF_POINTS), h = std::round(hpt * ppi.y / PDF_POINTS);
  if (!(w >= 0 && h >= 0) || !Acceptscansize(static_cast<std::int64_t>(std::min(w, 1e9)),
                                              static_cast<std::int64_t>(std::min(h, 1e9))))
    return t_scanerror::unsupported;
  if (w * h > std::max(PDF_ANYPAGEPIXELS, PDF_PIXELSPERBYTE * double(file.size()))) return t_scanerror::truncated;
  // The colour picture takes four bytes a pixel: it too stays inside the limit.
  if (w * h * 4 > double(maxscanbytes)) return t_scanerror::unsupported;
  const int width = static_cast<int>(w), height = static_cast<int>(h);
  t_surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return t_scanerror::nomemory;
  {
    std::unique_ptr<cairo_t, t_destroycontext> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), w / wpt, h / hpt);
    poppler_page_render(p.get(), cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return t_scanerror::unsupported;
  }
  cairo_surface_flush(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
  try {
    Beginscanpage(page, width, height);
    for (int y = 0; y < height; y++) {
      const auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
      std::uint8_t* out = Nextscanrow(page);
      for (int x = 0; x < width; x++) out[x] = Greyofrgb(in[x] >> 16 & 0xFF, in[x] >> 8 & 0xFF, in[x] & 0xFF);
    }
  } catch (const std::bad_alloc&) {
    return t_scanerror::nomemory;
  }
  return Endscanpage(page) ? t_scanerror::none : t_scanerror::truncated;
}

}  // namespace gs
