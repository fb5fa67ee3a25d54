#include "damagesim.h"

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "base/settings.h"
#include "codec/block.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"
#include "fileproc/fileproc.h"

namespace gs::test {

namespace {

namespace fs = std::filesystem;

// Uneven light: a bright spot left of the page fading to grey at the right.
#define GS_UNEVEN_LIGHT \
  "\\( +clone -sparse-color Barycentric '0,0 white {1.0w},{1.0h} gray72' \\) -compose multiply -composite "

const t_damage damages[] = {
    // A fold: a thin grey line across the page, and a second one along it.
    {"fold_diagonal", "-stroke gray45 -strokewidth {2p} -draw 'line 0,{0.1h} {1.0w},{0.8h}' -blur 0x0.7", nullptr,
     false, 0, BOTH},
    {"fold_cross",
     "-stroke gray50 -strokewidth {2p} -draw 'line 0,{0.47h} {1.0w},{0.5h}' -draw 'line {0.52w},0 {0.5w},{1.0h}' "
     "-blur 0x0.7",
     nullptr, false, 0, BOTH},
    // A coffee stain: opaque (the cells under it are gone) and translucent.
    // The large one covers two blocks of some groups: a second copy with the
    // stain elsewhere brings them back.
    {"stain_opaque", "-stroke none -fill gray15 -draw 'circle {0.45w},{0.4h} {0.53w},{0.4h}'", nullptr, false, 0,
     BOTH},
    {"stain_large", "-stroke none -fill gray15 -draw 'circle {0.4w},{0.35h} {0.62w},{0.35h}'",
     "-stroke none -fill gray15 -draw 'circle {0.6w},{0.7h} {0.82w},{0.7h}'", false, 0, BOTH},
    {"stain_translucent", "-stroke none -fill 'rgba(90,50,0,0.45)' -draw 'circle {0.45w},{0.45h} {0.62w},{0.45h}'",
     nullptr, false, 0, BOTH},
    // A scanner motor running a little fast.
    {"stretch_1.5", "-filter Triangle -resize 100%x101.5%", nullptr, false, 0, BOTH},
    {"stretch_3", "-filter Triangle -resize 100%x103%", nullptr, false, 0, BOTH},
    // The shadow of a book spine along the left edge.
    {"edge_shadow", "\\( +clone -sparse-color Barycentric '0,0 gray25 {0.2w},0 white' \\) -compose multiply -composite",
     nullptr, false, 0, BOTH},
    // The short last page turned on a tight crop: the corners leave the picture.
    {"skew_2_tight", "-background white -rotate 2 -gravity center -extent {1.0w}x{1.0h}", nullptr, true, 0, BOTH},
    {"skew_4_tight", "-background white -rotate 4 -gravity center -extent {1.0w}x{1.0h}", nullptr, true, 0, BOTH},
    // Scanned a little below and above the print resolution.
    {"scale_0.95", "-filter Triangle -resize 95%", nullptr, false, 0, BOTH},
    {"scale_1.25", "-filter Triangle -resize 125%", nullptr, false, 0, BOTH},
    {"jpeg_40", "-gaussian-blur 0x0.5", nullptr, false, 40, BOTH},
    // A copy from a copier that prints a halftone screen at twice the resolution.
    {"halftone", "-gaussian-blur 0x0.6 -filter Triangle -resize 200% -ordered-dither h4x4o -resize 50%", nullptr,
     false, 0, BOTH},
    // A phone held nearly square to the page: perspective, uneven light, blur.
    {"phone_photo",
     "-virtual-pixel white -distort Perspective '0,0 {0.01w},{0.015h}  {1.0w},0 {0.985w},0  0,{1.0h} 0,{1.0h}  "
     "{1.0w},{1.0h} {0.99w},{0.985h}' " GS_UNEVEN_LIGHT "-gaussian-blur 0x{1p}",
     nullptr, false, 0, BOTH},
    // A sheet crumpled and flattened: the dots moved smoothly by up to two
    // pixels over a few centimetres, and faint creases.
    {"crumpled",
     "-virtual-pixel edge \\( -size 5x9 xc:gray50 -seed 41 -attenuate 1 +noise Random -filter Cubic "
     "-resize {1.0w}x{1.0h}! \\) -compose displace -set option:compose:args {3p}x{3p} -composite "
     "-compose over -stroke gray70 -strokewidth {1p} "
     "-draw 'line 0,{0.2h} {1.0w},{0.35h}' -draw 'line {0.3w},0 {0.1w},{1.0h}' -draw 'line {0.7w},0 {0.95w},{1.0h}' "
     "-draw 'line 0,{0.75h} {1.0w},{0.6h}' -draw 'line 0,{0.05h} {0.6w},{1.0h}' -blur 0x{0.5p}",
     nullptr, false, 0, BOTH},
    // A copy of a copy from a copier that scans and prints at 600 dpi,
    // whatever the page: blurred, thresholded, scaled by a percent and turned
    // a little, twice, then scanned at the page's resolution.
    {"photocopy_2nd",
     "-gaussian-blur 0x{0.4p} -threshold 65% -filter Triangle -resize 101% -background white -rotate 0.3 "
     "-gaussian-blur 0x{0.4p} -threshold 60% -resize 101% -rotate -0.4 -gaussian-blur 0x{0.5p}",
     nullptr, false, 0, BOTH | SLOW600, 600},
    // Inkjet ink bleeding into the paper: every dot grown by a pixel, with a
    // ragged edge.
    {"ink_bleed",
     "-morphology Erode Rectangle:2x2 -gaussian-blur 0x0.6 -seed 17 -attenuate 0.8 +noise Uniform -threshold 55% "
     "-gaussian-blur 0x0.4",
     nullptr, false, 0, BOTH},
    // A corner torn off the short last page, about 6% of the sheet, with a
    // jagged edge.
    {"torn_corner",
     "-stroke none -fill white -draw 'polygon 0,0 {0.36w},0 {0.33w},{0.03h} {0.3w},{0.04h} {0.27w},{0.08h} "
     "{0.22w},{0.09h} {0.2w},{0.13h} {0.15w},{0.14h} {0.12w},{0.18h} {0.08w},{0.19h} {0.05w},{0.23h} "
     "{0.02w},{0.22h} 0,{0.25h}'",
     nullptr, true, 0, BOTH},
    // Glossy tape across the short last page, with a bright specular band.
    {"glossy_tape",
     "-stroke none -fill 'rgba(230,225,200,0.3)' -draw 'polygon 0,{0.08h} {1.0w},{0.1h} {1.0w},{0.15h} 0,{0.13h}' "
     "\\( +clone -fill black -colorize 100 -fill white "
     "-draw 'polygon {0.2w},{0.1h} {0.7w},{0.11h} {0.7w},{0.125h} {0.2w},{0.115h}' -blur 0x{6p} \\) "
     "-compose screen -composite",
     nullptr, true, 0, BOTH},
    // An opaque dark stain over 2.5% of the page.
    {"stain_dark_ellipse", "-stroke none -fill 'rgb(60,60,60)' -draw 'ellipse {0.55w},{0.5h} {0.09w},{0.088h} 0,360'",
     nullptr, false, 0, BOTH},
    // A crease from corner to corner: a grey line four pixels wide.
    {"crease_corner", "-stroke 'rgb(128,128,128)' -strokewidth {4p} -draw 'line 0,0 {1.0w},{1.0h}'", nullptr, false,
     0, BOTH},
    // Two more creases, darker and lighter, across the page at shallow and
    // steep angles.
    {"crease_across",
     "-stroke 'rgb(80,80,80)' -strokewidth {4p} -draw 'line 0,{0.3h} {1.0w},{0.42h}' "
     "-stroke 'rgb(190,190,190)' -strokewidth {3p} -draw 'line {0.8w},0 {0.55w},{1.0h}'",
     nullptr, false, 0, BOTH},
    // Light falling to 35% over the outer fifth at the right, with noise.
    {"edge_shadow_35",
     "\\( +clone -sparse-color Barycentric '{0.8w},0 white {1.0w},0 gray35' \\) -compose multiply -composite "
     "-seed 5 -attenuate 0.25 +noise Gaussian",
     nullptr, false, 0, BOTH},
    // Printed at twice the resolution through a 6 x 6 clustered-dot screen:
    // each pixel of the page becomes 2 x 2 of the printer's, and the screen
    // renders its grey (the grey dots of a bitmap file; black ones it would
    // leave whole); then scanned with a blur of 1/600 inch.
    {"halftone_6x6", "-sample 200% -ordered-dither h6x6o -filter Triangle -gaussian-blur 0x{1p} -resize 50%", nullptr,
     false, 0, BOTH | SLOW600},
    // The same print scanned a percent larger and turned a little: the dots
    // the screen left out are still the same few on the paper.
    {"halftone_6x6_turned",
     "-sample 200% -ordered-dither h6x6o -filter Triangle -gaussian-blur 0x{1p} -resize 50.5% -background white "
     "-rotate 0.3",
     nullptr, false, 0, BOTH | SLOW600},
    // A copy from a copier in photo mode at 600 dpi: scanned with a blur,
    // printed through a 6 x 6 clustered-dot screen. Its period, 1/100 inch,
    // is coarser than the dots of either page: the scanned blur turns each
    // dot into grey, which the screen moves to its own clusters.
    {"copy_screen_6x6", "-gaussian-blur 0x{0.6p} -ordered-dither h6x6o -gaussian-blur 0x{0.5p}", nullptr, false, 0,
     SLOW300 | SLOW600, 600},
    // A phone photo: perspective, light falling towards a corner, defocus,
    // noise, JPEG.
    {"phone_photo_noisy",
     "-virtual-pixel white -distort Perspective '0,0 {0.006w},{0.01h}  {1.0w},0 {0.99w},{0.004h}  0,{1.0h} "
     "{0.004w},{0.995h}  {1.0w},{1.0h} {0.992w},{0.99h}' "
     "\\( +clone -sparse-color Barycentric '0,0 white {1.0w},{1.0h} gray70' \\) -compose multiply -composite "
     "-gaussian-blur 0x{1p} -seed 9 -attenuate 0.25 +noise Gaussian",
     nullptr, false, 85, BOTH | SLOW600},
};

std::string Quoted(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// Replaces {0.3w}, {0.3h} and {2p} by pixels of the page at hand.
std::string Expand(const char* effect, int width, int height, int ppi) {
  std::string out;
  for (const char* p = effect; *p != 0; p++) {
    if (*p != '{') {
      out += *p;
      continue;
    }
    char* end = nullptr;
    const double f = std::strtod(p + 1, &end);
    if (*end == 'p') {
      // Lengths in pixels keep a fraction (a blur of 0.8 pixels at 300 ppi).
      char text[32];
      std::snprintf(text, sizeof text, "%g", std::round(f * ppi / 300.0 * 100) / 100);
      out += text;
    } else {
      out += std::to_string(static_cast<long>(std::lround(f * (*end == 'w' ? width : height))));
    }
    p = end + 1;  // the closing brace
  }
  return out;
}

int Bmpsize(const std::string& path, int* width, int* height) {
  std::ifstream f(path, std::ios::binary);
  unsigned char h[26] = {};
  if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return -1;
  std::int32_t w = 0, hh = 0;
  std::memcpy(&w, h + 18, 4);
  std::memcpy(&hh, h + 22, 4);
  *width = w;
  *height = std::abs(hh);
  return 0;
}

struct t_printed {
  std::vector<std::uint8_t> content;
  std::vector<std::string> pages;
  t_superblock superblock{};
  int redundancy = 0;
};

void Writebytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The paper and the dots, in thousandths of an inch and the settings' units.
struct t_paper {
  int width = 4000, height = 7000, margin = 250;
  int dpi = 0, dotpercent = 0;  // 0: the defaults
};

// Four by seven inches of paper with quarter-inch margins unless said
// otherwise, no compression, groups of five.
bool Print(const fs::path& dir, int ppi, std::size_t size, t_printed* out, const t_paper& paper = {}) {
  Defaultsettings();
  compression = 0;
  redundancy = 5;
  if (paper.dpi > 0) dpi = paper.dpi;
  if (paper.dotpercent > 0) dotpercent = paper.dotpercent;
  pagesetup = t_pagesetup{};
  pagesetup.initialized = true;
  pagesetup.units = Marginunit::thousandthsinch;
  pagesetup.paperwidth = paper.width;
  pagesetup.paperheight = paper.height;
  pagesetup.left = pagesetup.right = pagesetup.top = pagesetup.bottom = paper.margin;
  resx = resy = ppi;
  out->content.resize(size);
  std::mt19937 rng(static_cast<unsigned>(size + static_cast<std::size_t>(ppi)));
  for (auto& b : out->content) b = static_cast<std::uint8_t>(rng());
  fs::create_directories(dir);
  const fs::path in = dir / "damaged.bin";
  Writebytes(in, out->content);
  // A fixed file time: the superblocks, and so the pages, are the same on
  // every run.
  fs::last_write_time(in, fs::file_time_type(std::chrono::seconds(1700000000)));
  Printfile(in.c_str(), (dir / "p.bmp").c_str());
  printdata.overwrite = 1;  // the runs of one table print the same names again
  while (printdata.step != 0) Nextdataprintingstep(printdata);
  out->pages = printdata.pagefiles;
  out->superblock = Unpacksuperblock(printdata.superblock);
  out->redundancy = printdata.redundancy;
  const bool ok = printdata.finished == 1 && !out->pages.empty();
  Defaultsettings();
  pagesetup = t_pagesetup{};
  resx = resy = 0;
  return ok;
}

// A full page of data, or a few rows of it.
bool Printedfile(const fs::path& workdir, int ppi, bool shortpage, t_printed* out, const t_paper& paper = {},
                 const std::string& tag = "") {
  const fs::path probe = workdir / ("probe" + tag + std::to_string(ppi));
  if (!Print(probe, ppi, 16, out, paper)) return false;
  const std::uint32_t pagesize = out->superblock.pagesize;
  const fs::path dir = workdir / ((shortpage ? "short" : "full") + tag + std::to_string(ppi));
  return Print(dir, ppi, shortpage ? pagesize / 5 : pagesize - pagesize / 20, out, paper);
}

// Data of stream block `offset`: the file's bytes, zero beyond its end.
void Truedata(const std::vector<std::uint8_t>& content, std::uint32_t offset, std::uint8_t* out) {
  for (std::uint32_t i = 0; i < DATA_BYTES; i++)
    out[i] = offset + i < content.size() ? content[offset + i] : 0;
}

bool Trueblock(const t_printed& p, const t_block& b) {
  std::uint8_t expect[DATA_BYTES];
  if (b.recsize == 0) {
    Truedata(p.content, b.addr, expect);
  } else {
    std::memset(expect, 0xFF, sizeof expect);
    for (std::uint32_t k = 0; k < b.recsize / DATA_BYTES; k++) {
      std::uint8_t d[DATA_BYTES];
      Truedata(p.content, b.addr + k * DATA_BYTES, d);
      for (int i = 0; i < DATA_BYTES; i++) expect[i] ^= d[i];
    }
  }
  return b.addr % DATA_BYTES == 0 && std::memcmp(expect, b.data, DATA_BYTES) == 0;
}

bool Truesuperblock(const t_printed& p, const t_superblock& s) {
  const t_superblock& e = p.superblock;
  return s.datasize == e.datasize && s.pagesize == e.pagesize && s.origsize == e.origsize && s.mode == e.mode &&
         s.modified == e.modified && s.filecrc == e.filecrc && s.attributes == e.attributes &&
         std::memcmp(s.name, e.name, sizeof s.name) == 0 && s.page >= 1 &&
         s.page <= (e.datasize + e.pagesize - 1) / e.pagesize;
}

}  // namespace

std::span<const t_damage> Damagetable() { return damages; }

namespace {

t_damageresult Damageandread(const t_damage& d, int ppi, const t_printed& printed, const std::string& workdir,
                             const std::string& convert, bool bestq);

}  // namespace

t_damageresult Rundamage(const t_damage& d, int ppi, const std::string& workdir, const std::string& convert,
                         bool bestq) {
  ::setenv("MAGICK_THREAD_LIMIT", "1", 1);
  t_printed printed;
  if (!Printedfile(workdir, ppi, d.shortpage, &printed)) {
    t_damageresult r;
    r.error = "printing failed";
    return r;
  }
  return Damageandread(d, ppi, printed, workdir, convert, bestq);
}

t_damageresult Runphone(const t_phonepage& page, const std::string& workdir, const std::string& convert,
                        bool bestq) {
  ::setenv("MAGICK_THREAD_LIMIT", "1", 1);
  t_printed printed;
  const t_paper a4{8268, 11693, 400, page.dpi, page.dotpercent};
  const std::string tag = "a4-" + std::to_string(page.dpi) + "-" + std::to_string(page.dotpercent) + "-";
  if (!Printedfile(workdir, page.ppi, false, &printed, a4, tag)) {
    t_damageresult r;
    r.error = "printing failed";
    return r;
  }
  // The printable area back on its sheet, which the photo frames; then the
  // photo at the pixels it gives the sheet, in a 4000 x 3000 frame.
  char effect[2048];
  const double scale = 100.0 * page.photoppi / page.ppi;
  const int sheetw = static_cast<int>(a4.width * page.ppi / 1000), sheeth = static_cast<int>(a4.height * page.ppi / 1000);
  std::snprintf(effect, sizeof effect,
                "-gravity center -background white -extent %dx%d -filter Triangle -resize %.3f%% "
                "-virtual-pixel background -background gray40 -gravity center -extent 3000x4000 %s",
                sheetw, sheeth, scale, page.photo);
  const t_damage d{page.name, effect, nullptr, false, page.jpeg, 0};
  t_damageresult r = Damageandread(d, page.ppi, printed, workdir + "/" + tag, convert, bestq);
  r.capacity = printed.superblock.pagesize;
  return r;
}

namespace {

t_damageresult Damageandread(const t_damage& d, int ppi, const t_printed& printed, const std::string& workdir,
                             const std::string& convert, bool bestq) {
  t_damageresult r;
  std::vector<std::string> scans;
  const fs::path dir = fs::path(workdir) / (std::string(d.name) + "-" + std::to_string(ppi));
  fs::create_directories(dir);
  for (const char* effect : {d.effect, d.effect2}) {
    if (effect == nullptr) continue;
    for (const std::string& page : printed.pages) {
      int w = 0, h = 0;
      if (Bmpsize(page, &w, &h) != 0) {
        r.error = "cannot read " + page;
        return r;
      }
      const std::string out = (dir / (std::to_string(scans.size()) + ".bmp")).string();
      std::string cmd = convert + " " + Quoted(page) + " ";
      if (d.deviceppi > ppi) {
        const int k = d.deviceppi / ppi;  // 600 over 300: whole device pixels per page pixel
        cmd += "-sample " + std::to_string(100 * k) + "% " + Expand(effect, w * k, h * k, d.deviceppi) +
               " -filter Box -resize " + std::to_string(100.0 / k) + "% ";
      } else {
        cmd += Expand(effect, w, h, ppi) + " ";
      }
      if (d.jpeg > 0) {
        const std::string jpg = out + ".jpg";
        cmd += "-quality " + std::to_string(d.jpeg) + " " + Quoted("JPEG:" + jpg) + " && " + convert + " " +
               Quoted(jpg) + " ";
      }
      cmd += "-colorspace Gray -depth 8 +dither -type Grayscale -compress None " + Quoted("BMP3:" + out);
      if (std::system(("sh -c " + Quoted(cmd)).c_str()) != 0) {
        r.error = "convert failed: " + cmd;
        return r;
      }
      scans.push_back(out);
    }
  }

  Defaultsettings();
  bestquality = bestq ? 1 : 0;
  autosave = 0;
  for (int i = 0; i < NFILE; i++) Closefproc(i);
  double ms = 0;
  for (const std::string& scan : scans) {
    const auto t0 = std::chrono::steady_clock::now();
    if (Decodebitmap(scan.c_str()) != 0) {
      r.error = "cannot read " + scan;
      continue;
    }
    while (procdata.step != 0) Nextdataprocessingstep(procdata);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.pages++;
    r.good += procdata.ngood + procdata.nsuper;
    r.bad += procdata.nbad;
    for (std::size_t i = 0; i < static_cast<std::size_t>(procdata.ngood) && i < procdata.blocklist.size(); i++) {
      r.checked++;
      r.wrong += !Trueblock(printed, procdata.blocklist[i]);
    }
    if (procdata.superblock.addr != 0) {
      r.checked++;
      r.wrong += !Truesuperblock(printed, procdata.superblock);
    }
  }
  r.mspage = r.pages > 0 ? ms / r.pages : 0;
  for (const t_fproc& f : fproc) {
    if (f.busy == 0) continue;
    r.recovered += f.recoveredblocks;
    if (f.nblock > 0 && f.ndata == f.nblock && f.data.size() >= printed.content.size() &&
        std::memcmp(f.data.data(), printed.content.data(), printed.content.size()) == 0)
      r.restored = true;
  }
  for (int i = 0; i < NFILE; i++) Closefproc(i);
  Freeprocdata(procdata);
  Defaultsettings();
  return r;
}

}  // namespace

}  // namespace gs::test
