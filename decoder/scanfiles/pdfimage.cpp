// PDF documents through poppler, read from their source as poppler asks.
//
// A first pass over a page with a device that draws nothing and reads no
// picture data finds its pictures (their declared size and where they are
// drawn) and whether anything else is drawn. A page that is one upright
// picture on blank paper (what a scanner makes, covering the page, and our
// own pages with their margins) gives that picture's own pixels, decoded
// from its stream into grey: nothing is drawn, and the blank margins, which
// hold nothing, are left out.
// Any other page is drawn in 8-bit grey by Splash at the resolution of its
// largest picture (so a scan still comes back pixel for pixel), or at 600
// pixels per inch without one.
//
// Both passes stop at a deadline and after a number of operators, so that a
// page of millions of strokes is refused ("toocomplex") instead of keeping
// the reader for hours; a page larger than its file can plausibly describe
// is refused before anything is allocated for it.

#include <GlobalParams.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <goo/gfile.h>
#include <splash/SplashBitmap.h>

#include <fcntl.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/scanfiles/pngfilter.h"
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
constexpr auto PDF_PAGETIME = std::chrono::seconds(20);

bool Ispdf(const t_scansource& file) {
  std::uint8_t head[5] = {};
  return file.Read(0, head) == 5 && std::string_view(reinterpret_cast<const char*>(head), 5) == "%PDF-";
}

// A whole document ends with its end-of-file mark (give or take a line end
// and some padding).
bool Hasend(const t_scansource& file) {
  constexpr std::string_view mark = "%%EOF";
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), 1024)));
  tail.resize(file.Read(file.Size() - tail.size(), tail));
  return std::search(tail.begin(), tail.end(), mark.begin(), mark.end(),
                     [](std::uint8_t b, char m) { return b == static_cast<std::uint8_t>(m); }) != tail.end();
}

// The deadline and the operator count of one pass over a page.
struct t_budget {
  std::chrono::steady_clock::time_point deadline;
  long operators = 0;
  bool exceeded = false;
  bool interrupted = false;
};

// Poppler asks after every ten operators or so.
bool Abortcheck(void* data) {
  auto* b = static_cast<t_budget*>(data);
  b->operators += 10;
  if (b->operators > maxpdfoperators || std::chrono::steady_clock::now() > b->deadline) b->exceeded = true;
  if (Scanreadinterrupted()) b->exceeded = b->interrupted = true;
  return b->exceeded;
}

t_scanerror Overbudget(const t_budget& b) { return b.interrupted ? t_scanerror::interrupted : t_scanerror::toocomplex; }

struct t_ppi {
  double x = 0, y = 0;
};

// The picture drawn over the largest area of the page, its pixels per inch
// along its own axes, and whether anything else is drawn. Draws nothing and
// reads no picture data.
class Picturemeter : public OutputDev {
 public:
  t_ppi ppi;
  double pixels = 0;  // of the largest picture
  int pictures = 0;
  bool other = false;   // something besides pictures is drawn
  bool shapes = false;  // something besides pictures and text: what dots could be drawn as
  double matrix[6] = {};  // where the largest picture goes, in points

  bool upsideDown() override { return true; }
  bool useDrawChar() override { return true; }
  bool interpretType3Chars() override { return false; }
  bool needNonText() override { return true; }

  void stroke(GfxState*) override { other = shapes = true; }
  void clip(GfxState*) override { other = shapes = true; }
  void eoClip(GfxState*) override { other = shapes = true; }
  void clipToStrokePath(GfxState*) override { other = shapes = true; }
  void fill(GfxState*) override { other = shapes = true; }
  void eoFill(GfxState*) override { other = shapes = true; }
  void drawChar(GfxState*, double, double, double, double, double, double, CharCode, int, const Unicode*, int) override {
    other = true;
  }
  void drawImageMask(GfxState* state, Object*, Stream*, int width, int height, bool, bool, bool) override {
    Measure(state, width, height);
    other = shapes = true;  // a mask is drawn in the fill colour
  }
  void drawImage(GfxState* state, Object*, Stream*, int width, int height, GfxImageColorMap*, bool, const int* masks,
                 bool) override {
    Measure(state, width, height);
    if (masks != nullptr) other = true;
  }
  void drawMaskedImage(GfxState* state, Object*, Stream*, int width, int height, GfxImageColorMap*, bool, Stream*, int,
                       int, bool, bool) override {
    Measure(state, width, height);
    other = true;
  }
  void drawSoftMaskedImage(GfxState* state, Object*, Stream*, int width, int height, GfxImageColorMap*, bool, Stream*,
                           int, int, GfxImageColorMap*, bool) override {
    Measure(state, width, height);
    other = true;
  }

 private:
  double largest_ = 0;

  // The picture's unit square goes to the page through the current matrix:
  // its columns are the picture's edges, in points at 72 per inch.
  void Measure(GfxState* state, int width, int height) {
    pictures++;
    const double* m = state->getCTM();
    const double across = std::hypot(m[0], m[1]), down = std::hypot(m[2], m[3]);
    const double area = std::fabs(m[0] * m[3] - m[1] * m[2]);
    if (!(area > largest_) || !(across > 0) || !(down > 0) || width <= 0 || height <= 0) return;
    largest_ = area;
    std::copy(m, m + 6, matrix);
    pixels = double(width) * double(height);
    ppi = {width / across * PDF_POINTS, height / down * PDF_POINTS};
    // A picture turned by a right angle has its edges along the other axes.
    if (std::fabs(m[0]) < std::fabs(m[1])) std::swap(ppi.x, ppi.y);
  }
};

void Quiet(ErrorCategory, Goffset, const char*) {}

// Displays a blank page of a document in memory. The first page displayed in
// a process makes what poppler then shares between every page drawn (its
// colour profiles), without a lock: pages first displayed on two threads at
// once made them twice and freed them twice. Done once, before any document
// is opened.
void Displayblankpage() {
  const std::string objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"};
  std::string pdf = "%PDF-1.4\n", xref = "xref\n0 4\n0000000000 65535 f \n";
  for (std::size_t i = 0; i < std::size(objects); i++) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", pdf.size());
    xref += line;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xrefat = pdf.size();
  pdf += xref + "trailer << /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xrefat) + "\n%%EOF\n";
  PDFDoc doc(new MemStream(pdf.data(), 0, static_cast<Goffset>(pdf.size()), Object(objNull)));  // takes the stream
  Picturemeter meter;
  if (doc.isOk() && doc.getNumPages() == 1) doc.displayPage(&meter, 1, PDF_POINTS, PDF_POINTS, 0, false, true, false);
}

// Poppler's document over the source, and the file poppler reads it by.
struct t_pdfhandle {
  std::unique_ptr<GooFile> file;
  std::unique_ptr<PDFDoc> doc;
};

// Null when the document cannot be read, or is locked.
std::unique_ptr<t_pdfhandle> Openhandle(const t_scansource& source) {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    // The status line says what went wrong.
    setErrorCallback(Quiet);
    Displayblankpage();
  });
  auto h = std::make_unique<t_pdfhandle>();
  BaseStream* stream = nullptr;
  if (source.Fd() < 0) {
    const std::span<const std::uint8_t> m = source.Memory();
    stream = new MemStream(reinterpret_cast<const char*>(m.data()), 0, static_cast<Goffset>(m.size()), Object(objNull));
  } else {
    h->file = GooFile::open(::fcntl(source.Fd(), F_DUPFD_CLOEXEC, 0));
    if (!h->file) return nullptr;
    stream = new FileStream(h->file.get(), 0, false, static_cast<Goffset>(source.Size()), Object(objNull));
  }
  h->doc = std::make_unique<PDFDoc>(stream);  // takes the stream
  if (!h->doc->isOk()) return nullptr;
  return h;
}

// Takes the one picture of a page as grey rows, top row first, straight from
// its stream; the rows of a picture drawn upside down or mirrored are put
// the right way.
class Picturetaker : public OutputDev {
 public:
  Picturetaker(const t_scansource& file, bool encrypted, t_scanpage& page, bool flip, bool mirror)
      : file_(file), encrypted_(encrypted), page_(page), flip_(flip), mirror_(mirror) {}
  t_scanerror error = t_scanerror::unsupported;  // until the picture is taken

  bool upsideDown() override { return true; }
  bool useDrawChar() override { return false; }
  bool interpretType3Chars() override { return false; }
  bool needNonText() override { return true; }

  void drawImage(GfxState*, Object*, Stream* str, int width, int height, GfxImageColorMap* colours, bool, const int*,
                 bool) override {
    if (taken_) return;
    taken_ = true;
    try {
      error = Takeraw(str, width, height, colours);
      if (error == t_scanerror::unsupported) error = Take(str, width, height, colours);
    } catch (const std::bad_alloc&) {
      error = t_scanerror::nomemory;
    }
  }

 private:
  const t_scansource& file_;
  bool encrypted_;
  t_scanpage& page_;
  bool flip_, mirror_;
  bool taken_ = false;

  // The picture's own bytes in the file, when no cipher or other filter
  // stands between them and its one filter.
  // A PNG predictor (10..15: a filter byte before each row) is taken when it
  // describes the picture's own rows; any other parameter is not.
  bool Rawbytes(Stream* str, int width, int comps, bool& predicted, std::vector<std::uint8_t>& raw) {
    BaseStream* base = str->getBaseStream();
    if (encrypted_ || base == nullptr || str->getNextStream() != base) return false;
    Object parms = str->getDict() != nullptr ? str->getDict()->lookup("DecodeParms") : Object(objNull);
    predicted = false;
    if (parms.isDict() && str->getKind() == strFlate) {
      auto number = [&](const char* key, int otherwise) {
        Object v = parms.dictLookup(key);
        return v.isInt() ? v.getInt() : otherwise;
      };
      const int predictor = number("Predictor", 1);
      if (predictor != 1 && (predictor < 10 || predictor > 15 || number("Colors", 1) != comps ||
                             number("BitsPerComponent", 8) != 8 || number("Columns", 1) != width))
        return false;
      predicted = predictor >= 10;
    } else if (!parms.isNull()) {
      return false;
    }
    const Goffset start = base->getStart(), length = base->getLength();
    if (start < 0 || length <= 0 || static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(length) > file_.Size())
      return false;
    raw.resize(static_cast<std::size_t>(length));
    return file_.Read(static_cast<std::uint64_t>(start), raw) == raw.size();
  }

  // True for grey or RGB samples of 8 bits taken as they are.
  static bool Plaincolours(GfxImageColorMap* colours) {
    const int comps = colours->getNumPixelComps();
    if (colours->getBits() != 8 || (comps != 1 && comps != 3)) return false;
    const GfxColorSpaceMode mode = colours->getColorSpace()->getMode();
    if (mode != csDeviceGray && mode != csDeviceRGB && mode != csICCBased) return false;
    for (int i = 0; i < comps; i++)
      if (colours->getDecodeLow(i) != 0 || colours->getDecodeHigh(i) != 1) return false;
    return true;
  }

  // Flate and DCT pictures of plain grey or RGB samples decoded by the
  // readers' own libraries, from the raw bytes: "unsupported" for any other.
  t_scanerror Takeraw(Stream* str, int width, int height, GfxImageColorMap* colours) {
    const StreamKind kind = str->getKind();
    if ((kind != strFlate && kind != strDCT) || !Plaincolours(colours) || !Acceptscansize(width, height))
      return t_scanerror::unsupported;
    std::vector<std::uint8_t> raw;
    bool predicted = false;
    if (!Rawbytes(str, width, colours->getNumPixelComps(), predicted, raw)) return t_scanerror::unsupported;
    if (kind == strDCT) {
      const t_scanerror e = Readjpegpage(*t_scansource::Frommemory(raw), page_);
      if (e != t_scanerror::none) return e == t_scanerror::truncated ? e : t_scanerror::unsupported;
      if (page_.width != width || page_.height != height) return t_scanerror::unsupported;
      Orient();
      return t_scanerror::none;
    }
    return Inflate(raw, width, height, colours->getNumPixelComps(), predicted);
  }

  // Puts the rows of a picture read top row first the way it is drawn.
  void Orient() {
    const auto w = static_cast<std::size_t>(page_.width);
    if (flip_)
      for (int top = 0, bottom = page_.height - 1; top < bottom; top++, bottom--)
        std::swap_ranges(Scanrow(page_, top), Scanrow(page_, top) + w, Scanrow(page_, bottom));
    if (mirror_)
      for (int y = 0; y < page_.height; y++) std::reverse(Scanrow(page_, y), Scanrow(page_, y) + w);
  }

  // Inflates a zlib stream of `comps` samples a pixel straight into the page;
  // `predicted` rows each start with a PNG filter byte.
  t_scanerror Inflate(std::vector<std::uint8_t>& raw, int width, int height, int comps, bool predicted) {
    const auto w = static_cast<std::size_t>(width);
    const std::size_t samples = w * static_cast<std::size_t>(comps);
    const std::size_t rowbytes = samples + (predicted ? 1 : 0);
    std::vector<std::uint8_t> above(predicted ? samples : 0, 0), current(predicted ? samples : 0);
    const std::size_t bandrows = std::max<std::size_t>(1, (std::size_t{1} << 20) / rowbytes);
    std::vector<std::uint8_t> band(bandrows * rowbytes);
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_ZLIB;
    state->next_in = raw.data();
    state->avail_in = static_cast<std::uint32_t>(std::min<std::size_t>(raw.size(), 0xFFFFFFFFu));
    Beginscanpage(page_, width, height);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height);) {
      const std::size_t n = std::min(bandrows, static_cast<std::size_t>(height) - y);
      state->next_out = band.data();
      state->avail_out = static_cast<std::uint32_t>(n * rowbytes);
      while (state->avail_out > 0) {
        const std::uint32_t before = state->avail_out, in = state->avail_in;
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return t_scanerror::truncated;
        if (state->avail_out == before && state->avail_in == in) return t_scanerror::truncated;
      }
      for (std::size_t k = 0; k < n; k++, y++) {
        const int fromtop = static_cast<int>(y);
        std::uint8_t* out = Scanrow(page_, flip_ ? height - 1 - fromtop : fromtop);
        const std::uint8_t* row = band.data() + k * rowbytes;
        if (predicted) {
          if (!Unfilter(row[0], row + 1, above.data(), current.data(), samples, static_cast<std::size_t>(comps)))
            return t_scanerror::unsupported;
          std::swap(above, current);
          row = above.data();
        }
        if (comps == 1) {
          std::copy(row, row + w, out);
        } else {
          for (std::size_t x = 0; x < w; x++) out[x] = Greyofrgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
        if (mirror_) std::reverse(out, out + w);
      }
    }
    page_.rows = height;
    return t_scanerror::none;
  }

  t_scanerror Take(Stream* str, int width, int height, GfxImageColorMap* colours) {
    const int comps = colours->getNumPixelComps();
    const int bits = colours->getBits();
    if (!Acceptscansize(width, height) || (bits != 1 && bits != 2 && bits != 4 && bits != 8) || comps < 1 ||
        comps > 4 || (comps != 1 && !colours->useRGBLine()))
      return t_scanerror::unsupported;
    const auto w = static_cast<std::size_t>(width);
    const std::size_t rowbytes = (w * static_cast<std::size_t>(comps) * static_cast<std::size_t>(bits) + 7) / 8;
    std::vector<std::uint8_t> packed(rowbytes), samples(bits == 8 ? 0 : w * static_cast<std::size_t>(comps));
    std::vector<std::uint8_t> rgb(comps == 1 ? 0 : w * 3);
    str->reset();
    Beginscanpage(page_, width, height);
    for (; page_.rows < height; page_.rows++) {
      // A picture drawn upside down gives the bottom row first.
      std::uint8_t* out = Scanrow(page_, flip_ ? height - 1 - page_.rows : page_.rows);
      if (str->doGetChars(static_cast<int>(rowbytes), packed.data()) != static_cast<int>(rowbytes)) {
        str->close();
        return t_scanerror::truncated;
      }
      unsigned char* in = packed.data();
      if (bits != 8) {
        // One byte a sample, as the colour map takes them.
        const unsigned mask = (1u << bits) - 1;
        for (std::size_t i = 0; i < samples.size(); i++) {
          const std::size_t bit = i * static_cast<std::size_t>(bits);
          samples[i] = static_cast<std::uint8_t>(packed[bit / 8] >> (8 - bits - bit % 8) & mask);
        }
        in = samples.data();
      }
      if (comps == 1) {
        colours->getGrayLine(in, out, width);
      } else {
        colours->getRGBLine(in, rgb.data(), width);
        for (std::size_t x = 0; x < w; x++) out[x] = Greyofrgb(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
      }
      if (mirror_) std::reverse(out, out + width);
    }
    str->close();
    return t_scanerror::none;
  }
};

// True when the picture's matrix `m` (points, y down) is upright or upside
// down (no turn or slant) and the picture lies on the page of `w` x `h`
// points: on paper that shows nothing else, the picture is the page's whole
// content.
bool Uprightonpage(const double* m, double w, double h, bool& flip, bool& mirror) {
  const double tolerance = 0.01 * std::max(w, h);
  if (std::fabs(m[1]) > 1e-6 * std::fabs(m[0]) || std::fabs(m[2]) > 1e-6 * std::fabs(m[3])) return false;
  mirror = m[0] < 0;
  flip = m[3] > 0;  // row 0 at the bottom of the page
  const double x0 = std::min(m[4], m[4] + m[0]), x1 = std::max(m[4], m[4] + m[0]);
  const double y0 = std::min(m[5], m[5] + m[3]), y1 = std::max(m[5], m[5] + m[3]);
  return x0 >= -tolerance && y0 >= -tolerance && x1 <= w + tolerance && y1 <= h + tolerance;
}

class t_pdfdocument final : public t_scandocument {
 public:
  t_pdfdocument(std::shared_ptr<const t_scansource> file, std::unique_ptr<t_pdfhandle> first, int pages)
      : file_(std::move(file)), pages_(pages) {
    idle_.push_back(std::move(first));
  }
  int Pages() const override { return pages_; }

  t_scanerror Readpage(int index, t_scanpage& page) override {
    if (index < 0 || index >= pages_) return t_scanerror::unsupported;
    std::unique_ptr<t_pdfhandle> h = Take();
    if (!h) return t_scanerror::unsupported;
    t_scanerror e = t_scanerror::nomemory;
    try {
      e = Read(*h->doc, index + 1, page);
    } catch (const std::bad_alloc&) {
    }
    Giveback(std::move(h));
    return e;
  }

 private:
  // A handle of its own for each thread reading at the same time.
  std::unique_ptr<t_pdfhandle> Take() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!idle_.empty()) {
        std::unique_ptr<t_pdfhandle> h = std::move(idle_.back());
        idle_.pop_back();
        return h;
      }
    }
    return Openhandle(*file_);
  }
  void Giveback(std::unique_ptr<t_pdfhandle> h) {
    std::lock_guard<std::mutex> guard(lock_);
    idle_.push_back(std::move(h));
  }

  t_scanerror Read(PDFDoc& doc, int number, t_scanpage& page) {
    t_budget budget{std::chrono::steady_clock::now() + PDF_PAGETIME};
    Picturemeter meter;
    doc.displayPage(&meter, number, PDF_POINTS, PDF_POINTS, 0, false, true, false, Abortcheck, &budget);
    if (budget.exceeded) return Overbudget(budget);
    // A page of text only (a cover sheet, the format's description) holds no
    // dots: it is not drawn to be searched.
    if (meter.pictures == 0 && !meter.shapes) return t_scanerror::blank;
    const double wpt = doc.getPageCropWidth(number), hpt = doc.getPageCropHeight(number);
    const int rotate = doc.getPageRotate(number);
    const bool turned = rotate == 90 || rotate == 270;
    const double pagew = turned ? hpt : wpt, pageh = turned ? wpt : hpt;
    bool flip = false, mirror = false;
    const double plausible = std::max(PDF_ANYPAGEPIXELS, PDF_PIXELSPERBYTE * double(file_->Size()));
    if (meter.pictures == 1 && !meter.other && Uprightonpage(meter.matrix, pagew, pageh, flip, mirror)) {
      const double pixels = meter.pixels;
      if (pixels > double(maxscanbytes)) return t_scanerror::unsupported;
      if (pixels > plausible) return t_scanerror::truncated;
      Picturetaker taker(*file_, doc.isEncrypted(), page, flip, mirror);
      doc.displayPage(&taker, number, PDF_POINTS, PDF_POINTS, 0, false, true, false, Abortcheck, &budget);
      if (budget.interrupted) return t_scanerror::interrupted;
      if (taker.error == t_scanerror::truncated || taker.error == t_scanerror::nomemory ||
          taker.error == t_scanerror::none)
        return taker.error;
      // A picture whose colours the taker does not read is drawn instead.
    }
    t_ppi ppi = meter.ppi;
    if (!(ppi.x > 0 && ppi.y > 0)) ppi = {PDF_DRAWNPPI, PDF_DRAWNPPI};
    const double w = std::round(pagew * ppi.x / PDF_POINTS), h = std::round(pageh * ppi.y / PDF_POINTS);
    if (!(w >= 0 && h >= 0) || !Acceptscansize(static_cast<std::int64_t>(std::min(w, 1e9)),
                                                static_cast<std::int64_t>(std::min(h, 1e9))))
      return t_scanerror::unsupported;
    if (w * h > plausible) return t_scanerror::truncated;
    return Draw(doc, number, pagew, pageh, static_cast<int>(w), static_cast<int>(h), page);
  }

  // Draws the page in grey at `width` x `height` pixels on white paper.
  t_scanerror Draw(PDFDoc& doc, int number, double pagew, double pageh, int width, int height, t_scanpage& page) {
    SplashColor paper = {255, 255, 255, 0};
    SplashOutputDev out(splashModeMono8, 1, false, paper);
    out.startDoc(&doc);
    t_budget budget{std::chrono::steady_clock::now() + PDF_PAGETIME};
    doc.displayPage(&out, number, PDF_POINTS * width / pagew, PDF_POINTS * height / pageh, 0, false, true, false,
                    Abortcheck, &budget);
    if (budget.exceeded) return Overbudget(budget);
    SplashBitmap* bitmap = out.getBitmap();
    if (bitmap == nullptr || bitmap->getDataPtr() == nullptr) return t_scanerror::nomemory;
    const int bw = std::min(bitmap->getWidth(), width), bh = std::min(bitmap->getHeight(), height);
    const auto stride = static_cast<std::size_t>(bitmap->getRowSize());
    const unsigned char* data = bitmap->getDataPtr();
    Beginscanpage(page, width, height);
    for (int y = 0; y < height; y++) {
      std::uint8_t* row = Nextscanrow(page);
      std::fill(row, row + width, 255);
      if (y < bh) std::copy(data + static_cast<std::size_t>(y) * stride, data + static_cast<std::size_t>(y) * stride + bw, row);
    }
    return Endscanpage(page) ? t_scanerror::none : t_scanerror::truncated;
  }

  std::shared_ptr<const t_scansource> file_;
  int pages_;
  std::mutex lock_;
  std::vector<std::unique_ptr<t_pdfhandle>> idle_;
};

}  // namespace

t_scanerror Openpdfdocument(std::shared_ptr<const t_scansource> file, std::unique_ptr<t_scandocument>& doc) {
  doc.reset();
  if (!Ispdf(*file)) return t_scanerror::unsupported;
  // Without its end poppler would rebuild the cross-reference table from
  // every byte of the file, however large.
  if (!Hasend(*file)) return t_scanerror::truncated;
  std::unique_ptr<t_pdfhandle> h = Openhandle(*file);
  if (!h) return t_scanerror::unsupported;
  const int pages = h->doc->getNumPages();
  if (pages <= 0) return t_scanerror::nopages;
  doc = std::make_unique<t_pdfdocument>(std::move(file), std::move(h), pages);
  return t_scanerror::none;
}

}  // namespace gs
