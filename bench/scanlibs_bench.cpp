// The libraries weighed for reading scans, on one full 600 ppi page on one
// core, to grey pixels: PNG through the reader (libspng), libpng and libspng;
// JPEG (quality 92) through the reader in 1 to 8 bands on the shared workers,
// beside libjpeg's plain grey decode; our own PDF page through the reader
// (its picture from the raw stream), drawn by poppler's Splash in grey, drawn
// by MuPDF in grey, and its picture decoded by MuPDF; TIFF (LZW) through the
// reader on one worker and on all, beside libtiff's strips. Prints
// milliseconds per page (wall time: the bands' and the TIFF reader's are the
// whole page's); the readers' own cases (Reader) beside the libraries' plain
// decoding.
// With --decode FILE it instead prints the milliseconds (median of five) of
// the library's bare decode of a PNG, TIFF (its first page) or JPEG file on
// one core, for bench/scanformats.sh.
#include <benchmark/benchmark.h>
#include <png.h>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <spng.h>
#include <tiffio.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/workerpool.h"
#include "decoder/scanfiles/jpegbands.h"
#include "decoder/scanfiles/scanformat.h"
#include "decoder/scanfiles/scanreaders.h"

namespace {

namespace fs = std::filesystem;

// Times several decoders on the same page, which Made builds once in a temporary folder that lasts
// until the program exits. Most cases load the file's bytes before the timed loop and decode them
// anew on each pass; the poppler, MuPDF and libtiff cases open the file by its path inside the
// loop, so that opening is timed too. A case that lacks its page or fails to decode reports an
// error instead of a time. With --decode, main bypasses the benchmark library and times Bare on a
// given file.
const fs::path& Workdir() {
  struct t_dir {
    fs::path path;
    t_dir() {
      std::string t = (fs::temp_directory_path() / "gs-scanlibs-bench-XXXXXX").string();
      // Without the folder no case can run, so the program ends here.
      if (mkdtemp(t.data()) == nullptr) std::abort();
      path = t;
    }
    // Runs at normal exit, when the static object is destroyed, and removes all the generated
    // pages.
    ~t_dir() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const t_dir dir;
  return dir.path;
}

// One full page of random bytes at 600 ppi as page.bmp, page.png and page.pdf.
bool Made() {
  // The static keeps the first result, so the pages are built once and a failure is remembered:
  // later cases skip at once instead of trying again.
  static const bool made = [] {
    const std::string d = Workdir().string();
    // The && chain stops at the first command that fails. The PDF is encoded from the same one.bin
    // as the bitmap, while the PNG, JPEG and TIFF are converted from page.bmp and so show the same
    // pixels, but for the JPEG's losses.
    const std::string cmd = "cd '" + d + "' && head -c 170096 /dev/urandom >one.bin && '" GS_CLI
                            "' encode one.bin --ppi 600 --compression 0 -o page.bmp >/dev/null && '" GS_CLI
                            "' encode one.bin --ppi 600 --compression 0 --pdf page.pdf >/dev/null && "
                            "convert page.bmp -define png:compression-level=6 page.png && convert page.bmp -quality 92 page.jpg && "
                            "convert page.bmp -compress LZW page.tif";
    return std::system(cmd.c_str()) == 0;
  }();
  return made;
}

// An unreadable file gives an empty vector, which is left for the decoder to refuse.
std::vector<std::uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_PngReader(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  const std::vector<std::uint8_t> png = Bytes(Workdir() / "page.png");
  for (auto _ : state) {
    gs::t_scanpage page;
    if (gs::Readpngpage(*gs::t_scansource::Frommemory(png), page) != gs::t_scanerror::none)
      return state.SkipWithError("not read");
    benchmark::DoNotOptimize(page.grey.data());
  }
}
BENCHMARK(BM_PngReader)->Unit(benchmark::kMillisecond);

void BM_PngLibpng(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  const std::vector<std::uint8_t> png = Bytes(Workdir() / "page.png");
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return state.SkipWithError("not read");
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it: one byte
    // per pixel for 8-bit grey. The header read above has filled in the width and height.
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps. This call also releases what the first one
    // allocated, so no separate free is needed.
    if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) return state.SkipWithError("not read");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PngLibpng)->Unit(benchmark::kMillisecond);

void BM_PngLibspng(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  const std::vector<std::uint8_t> png = Bytes(Workdir() / "page.png");
  for (auto _ : state) {
    // A context decodes one picture, so each pass needs a new one.
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    std::size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_G8, &size);
    std::vector<std::uint8_t> out(size);
    if (spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_G8, 0) != 0) {
      // The early return leaves the loop, so the context is freed here as well as at the end of a
      // good pass.
      spng_ctx_free(ctx);
      return state.SkipWithError("not read");
    }
    benchmark::DoNotOptimize(out.data());
    spng_ctx_free(ctx);
  }
}
BENCHMARK(BM_PngLibspng)->Unit(benchmark::kMillisecond);

void BM_JpegReaderBands(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  const std::vector<std::uint8_t> jpeg = Bytes(Workdir() / "page.jpg");
  // The reader's bands run through Runshared during this case; the nullptr after the loop takes
  // that setting back for the cases that follow.
  gs::Setscanworkers(gs::Runshared);
  for (auto _ : state) {
    gs::t_scanpage page;
    if (gs::Readjpegbands(*gs::t_scansource::Frommemory(jpeg), page, static_cast<int>(state.range(0))) !=
        gs::t_scanerror::none)
      return state.SkipWithError("not read");
    benchmark::DoNotOptimize(page.grey.data());
  }
  gs::Setscanworkers(nullptr);
}
// The argument is the number of bands. Wall time is used because the default CPU time covers the
// main thread and would miss work done on the others.
BENCHMARK(BM_JpegReaderBands)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// libjpeg's own grey decode of a whole picture, one decompressor.
void Libjpeggrey(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  // The error manager must be in place before the decompressor is created, as creating it can
  // already report errors. The standard one ends the process on a fatal error, so returning from
  // this function means that the picture was decoded.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Goes between reading the header, which sets the default output colour space, and starting the
  // decompressor, which fixes it. For the usual YCbCr picture, grey output is just the Y channel.
  cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  // The output size is valid only once decompression has started. Grey takes one byte per pixel.
  std::vector<std::uint8_t> out(std::size_t{cinfo.output_width} * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // output_scanline is the next row to come and jpeg_read_scanlines moves it on, so it serves as
    // the loop's counter. With 1000 pixels a row, scanline 3 is written from offset 3000.
    JSAMPROW row = out.data() + std::size_t{cinfo.output_scanline} * cinfo.output_width;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // Valid only after the last row has been read, which the loop ensures.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(out.data());
}

void BM_JpegLibjpeg(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  const std::vector<std::uint8_t> jpeg = Bytes(Workdir() / "page.jpg");
  for (auto _ : state) {
    Libjpeggrey(jpeg);
  }
}
BENCHMARK(BM_JpegLibjpeg)->Unit(benchmark::kMillisecond);

void BM_PdfReader(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  const std::vector<std::uint8_t> pdf = Bytes(Workdir() / "page.pdf");
  for (auto _ : state) {
    std::unique_ptr<gs::t_scandocument> doc;
    gs::t_scanpage page;
    // The || stops at a failed opening, so doc is used only once it has been set. Pages count from
    // 0 here, but from 1 in poppler's displayPage.
    if (gs::Openpdfdocument(gs::t_scansource::Frommemory(pdf), doc) != gs::t_scanerror::none ||
        doc->Readpage(0, page) != gs::t_scanerror::none)
      return state.SkipWithError("not read");
    benchmark::DoNotOptimize(page.grey.data());
  }
}
BENCHMARK(BM_PdfReader)->Unit(benchmark::kMillisecond);

void BM_PdfPopplerSplashGrey(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  for (auto _ : state) {
    PDFDoc doc(std::make_unique<GooString>((Workdir() / "page.pdf").string()));
    SplashColor paper = {255, 255, 255, 0};
    // Mono8 is one grey byte per pixel; the row padding of 1 adds no bytes between rows, and the
    // paper is white.
    SplashOutputDev out(splashModeMono8, 1, false, paper);
    out.startDoc(&doc);
    // Both resolutions are 600, the ppi at which the page was made, so it is drawn at its own
    // scale.
    doc.displayPage(&out, 1, 600, 600, 0, false, true, false);
    benchmark::DoNotOptimize(out.getBitmap()->getDataPtr());
  }
}
BENCHMARK(BM_PdfPopplerSplashGrey)->Unit(benchmark::kMillisecond);

void BM_PdfMupdfDrawnGrey(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
  // MuPDF can open a PDF only after its handlers are registered; once per context is enough.
  fz_register_document_handlers(ctx);
  const std::string path = (Workdir() / "page.pdf").string();
  for (auto _ : state) {
    fz_document* doc = fz_open_document(ctx, path.c_str());
    fz_page* page = fz_load_page(ctx, doc, 0);
    // PDF units are 1/72 inch, so the scale is 600/72: 72 units, one inch, become 600 pixels. The
    // last 0 asks for no alpha channel, which leaves one byte per pixel.
    fz_pixmap* pix = fz_new_pixmap_from_page(ctx, page, fz_scale(600.0f / 72, 600.0f / 72), fz_device_gray(ctx), 0);
    benchmark::DoNotOptimize(fz_pixmap_samples(ctx, pix));
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
  }
  fz_drop_context(ctx);
}
BENCHMARK(BM_PdfMupdfDrawnGrey)->Unit(benchmark::kMillisecond);

// A device that decodes the first picture drawn, at its own pixels.
struct t_picturedevice {
  // Must stay the first member: MuPDF handles the device as an fz_device, and the casts to
  // t_picturedevice rely on both having the same address.
  fz_device super;
  // Null until a picture has been taken. The benchmark owns it and drops it, not the device.
  fz_pixmap* pixmap;
};

void Takeimage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix, float, fz_color_params) {
  auto* d = reinterpret_cast<t_picturedevice*>(dev);
  // Later pictures on the page are ignored. With no area and no matrix given, the picture is
  // decoded whole at its full size, whatever size it has on the page.
  if (d->pixmap == nullptr) d->pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
}

void BM_PdfMupdfPicture(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
  fz_register_document_handlers(ctx);
  const std::string path = (Workdir() / "page.pdf").string();
  for (auto _ : state) {
    fz_document* doc = fz_open_document(ctx, path.c_str());
    fz_page* page = fz_load_page(ctx, doc, 0);
    auto* dev = reinterpret_cast<t_picturedevice*>(fz_new_device_of_size(ctx, sizeof(t_picturedevice)));
    // The other callbacks stay null and MuPDF passes over them, so text and paths cost no drawing.
    dev->super.fill_image = Takeimage;
    dev->pixmap = nullptr;
    fz_run_page(ctx, page, &dev->super, fz_identity, nullptr);
    // MuPDF expects a device to be closed before it is dropped.
    fz_close_device(ctx, &dev->super);
    if (dev->pixmap == nullptr) state.SkipWithError("no picture");
    else benchmark::DoNotOptimize(fz_pixmap_samples(ctx, dev->pixmap));
    fz_drop_pixmap(ctx, dev->pixmap);
    fz_drop_device(ctx, &dev->super);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    // The store can keep decoded pictures; emptying it makes the next pass decode again instead of
    // finding the last result.
    fz_empty_store(ctx);
  }
  fz_drop_context(ctx);
}
BENCHMARK(BM_PdfMupdfPicture)->Unit(benchmark::kMillisecond);

// The library's bare decode of `bytes` (or of the file `path`) to grey or
// its own samples; false when it cannot.
bool Bare(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The text after the last dot picks the library and must match exactly: scan.tif is read, while
  // scan.tiff or scan.TIF falls through to false.
  const std::string ext = path.substr(path.find_last_of('.') + 1);
  if (ext == "png") {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    std::size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_G8, &size);
    std::vector<std::uint8_t> out(size);
    // The result is kept so that the context is freed on success and failure alike.
    const bool ok = spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_G8, 0) == 0;
    spng_ctx_free(ctx);
    return ok;
  }
  if (ext == "tif") {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return false;
    // Sized for a full strip. The last one may be shorter, so only the bytes actually returned are
    // appended below.
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(TIFFStripSize(tif)));
    std::vector<std::uint8_t> out;
    bool ok = true;
    for (std::uint32_t s = 0; s < TIFFNumberOfStrips(tif) && ok; s++) {
      const tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
      // libtiff returns -1 on an error; that or an empty strip ends the loop with false.
      ok = got > 0;
      if (ok) out.insert(out.end(), strip.begin(), strip.begin() + got);
    }
    TIFFClose(tif);
    benchmark::DoNotOptimize(out.data());
    return ok;
  }
  if (ext == "jpg") {
    Libjpeggrey(bytes);
    return true;
  }
  return false;
}

// TIFF (LZW, horizontal predictor, as ImageMagick writes it) through the
// reader on 1 worker or all (0), beside libtiff's strips on one core.
void BM_TiffReader(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  const std::vector<std::uint8_t> tif = Bytes(Workdir() / "page.tif");
  gs::Setworkerthreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Starts as a failure, so a reader that never calls back is not taken for a success.
    gs::t_scanerror e = gs::t_scanerror::unsupported;
    gs::Readdocumentpages(gs::Opentiffdocument, tif, 1, [&](gs::t_scanerror r, const gs::t_scanpage& page) {
      e = r;
      benchmark::DoNotOptimize(page.grey.data());
    });
    if (e != gs::t_scanerror::none) return state.SkipWithError("not read");
  }
  // Back to 0, all workers, after the one-worker run.
  gs::Setworkerthreads(0);
}
BENCHMARK(BM_TiffReader)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TiffLibtiff(benchmark::State& state) {
  if (!Made()) return state.SkipWithError("no page");
  const std::string path = (Workdir() / "page.tif").string();
  for (auto _ : state) {
    // The TIFF branch works from the path alone, so the bytes can stay empty.
    if (!Bare(path, {})) return state.SkipWithError("not read");
  }
}
BENCHMARK(BM_TiffLibtiff)->Unit(benchmark::kMillisecond);

int Decodeonce(const std::string& path) {
  // Loaded before the clock starts, so PNG and JPEG times leave out the disk; a TIFF is read from
  // its path within the timed call.
  const std::vector<std::uint8_t> bytes = Bytes(path);
  std::vector<double> ms;
  for (int i = 0; i < 5; i++) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!Bare(path, bytes)) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  // The middle of the five sorted times: 12, 10, 30, 11 and 13 ms print 12.0, so one slow pass
  // does not shift the result.
  std::printf("%.1f\n", ms[2]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before the benchmark library sees the arguments, since it would report --decode as
  // unrecognized.
  if (argc == 3 && std::string(argv[1]) == "--decode") return Decodeonce(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
