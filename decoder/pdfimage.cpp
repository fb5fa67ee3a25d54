// PDF documents through poppler's GLib interface, read from memory. A page
// is rendered at the resolution of its largest picture (a scanned page is
// one picture covering the page, so the scan comes back pixel for pixel);
// a page of drawn dots only is rendered at 600 pixels per inch.

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string_view>

#include "decoder/scanreaders.h"

namespace gs {
namespace {

constexpr double PDF_POINTS = 72.0;   // points per inch
constexpr double PDF_DRAWNPPI = 600;  // resolution of a page without a picture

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
struct t_freemapping {
  void operator()(GList* l) const { poppler_page_free_image_mapping(l); }
};
using t_document = std::unique_ptr<PopplerDocument, t_unrefobject>;
using t_pdfpage = std::unique_ptr<PopplerPage, t_unrefobject>;
using t_surface = std::unique_ptr<cairo_surface_t, t_destroysurface>;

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

// The document over `file`, which must outlive it.
t_document Opendocument(std::span<const std::uint8_t> file) {
  if (!Ispdf(file)) return nullptr;
  std::unique_ptr<GBytes, t_unrefbytes> bytes(g_bytes_new_static(file.data(), file.size()));
  GError* error = nullptr;
  t_document doc(poppler_document_new_from_bytes(bytes.get(), nullptr, &error));
  if (error != nullptr) g_error_free(error);
  return doc;
}

struct t_ppi {
  double x = 0, y = 0;
};

// Pixels per inch of the page's largest picture along the page's axes, from
// its pixels and the area it is drawn on; 0 when the page has none. The areas
// come in whole points: one that covers the page within a point is taken as
// the page. A picture drawn turned by a right angle has its axes swapped, and
// the pairing whose two resolutions agree best is the one drawn.
t_ppi Pictureppi(PopplerPage* page, double wpt, double hpt) {
  std::unique_ptr<GList, t_freemapping> mapping(poppler_page_get_image_mapping(page));
  double best = 0;
  t_ppi ppi;
  for (GList* l = mapping.get(); l != nullptr; l = l->next) {
    const auto* m = static_cast<const PopplerImageMapping*>(l->data);
    double aw = std::fabs(m->area.x2 - m->area.x1), ah = std::fabs(m->area.y2 - m->area.y1);
    if (!(aw * ah > best) || !(aw > 0) || !(ah > 0)) continue;
    t_surface picture(poppler_page_get_image(page, m->image_id));
    if (!picture) continue;
    best = aw * ah;
    if (std::fabs(aw - wpt) <= 1 && std::fabs(ah - hpt) <= 1) aw = wpt, ah = hpt;
    const double pw = cairo_image_surface_get_width(picture.get()), ph = cairo_image_surface_get_height(picture.get());
    const t_ppi straight{pw / aw * PDF_POINTS, ph / ah * PDF_POINTS}, turned{ph / aw * PDF_POINTS, pw / ah * PDF_POINTS};
    auto spread = [](const t_ppi& p) { return std::fabs(std::log(p.x / p.y)); };
    ppi = spread(turned) < spread(straight) ? turned : straight;
  }
  return ppi;
}

}  // namespace

t_scanerror Countpdfpages(std::span<const std::uint8_t> file, int& pages) {
  t_document doc = Opendocument(file);
  pages = doc ? poppler_document_get_n_pages(doc.get()) : 0;
  if (!doc) return Ispdf(file) && !Hasend(file) ? t_scanerror::truncated : t_scanerror::unsupported;
  return pages > 0 ? t_scanerror::none : t_scanerror::nopages;
}

t_scanerror Readpdfpage(std::span<const std::uint8_t> file, int index, t_scanpage& page) {
  t_document doc = Opendocument(file);
  if (!doc) return t_scanerror::unsupported;
  const int pages = poppler_document_get_n_pages(doc.get());
  if (pages <= 0) return t_scanerror::nopages;
  if (index < 0 || index >= pages) return t_scanerror::unsupported;
  t_pdfpage p(poppler_document_get_page(doc.get(), index));
  if (!p) return t_scanerror::unsupported;
  double wpt = 0, hpt = 0;
  poppler_page_get_size(p.get(), &wpt, &hpt);
  t_ppi ppi = Pictureppi(p.get(), wpt, hpt);
  if (!(ppi.x > 0 && ppi.y > 0)) ppi = {PDF_DRAWNPPI, PDF_DRAWNPPI};
  const double w = std::round(wpt * ppi.x / PDF_POINTS), h = std::round(hpt * ppi.y / PDF_POINTS);
  // The colour picture takes four bytes a pixel: it too stays inside the limit.
  if (!(w >= 0 && h >= 0 && w * h * 4 <= double(maxscanbytes)) ||
      !Acceptscansize(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h)))
    return t_scanerror::unsupported;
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
