/*
 * Tells a scan's format from its leading bytes and opens it as a document whose pages are read on
 * demand. Detection and opening are separate steps: the caller passes the format found to
 * Openscandocument. PNG, JPEG and PNM share one small adapter around a reader function, while TIFF
 * and PDF have openers of their own. The file name check plays no part in either step.
 */
#include "decoder/scanfiles/scanformat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>


namespace gs {

t_scanformat Detectscanformat(std::span<const std::uint8_t> head) {
  // A head shorter than the magic simply does not match. Comparing as unsigned bytes matters where
  // char is signed: 0x89 would otherwise be negative and never equal.
  auto starts = [&](std::string_view magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin(),
                                                     [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
  };
  if (starts("\x89PNG\r\n\x1a\n")) return t_scanformat::png;
  // The lengths are given because a view built from the bare literal would stop at its zero byte,
  // leaving "MM" alone to match. Both byte orders are covered, for classic TIFF ('*') and BigTIFF
  // ('+').
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
      starts(std::string_view("II+\0", 4)) || starts(std::string_view("MM\0+", 4)))
    return t_scanformat::tiff;
  if (starts("\xFF\xD8\xFF")) return t_scanformat::jpeg;
  // The blank after the digit is required: "P5" and a newline pass, "P50" does not.
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
      std::isspace(static_cast<unsigned char>(head[2])))
    return t_scanformat::pnm;
  if (starts("%PDF-")) return t_scanformat::pdf;
  return t_scanformat::bitmap;
}

bool Isscanfilename(std::string_view path) {
  // The extension keeps its dot and is only the last one, so "a.png.bak" gives ".bak" and is
  // refused.
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::string_view, 11> known{".bmp", ".png", ".tif", ".tiff", ".jpg", ".jpeg",
                                                          ".pnm", ".pbm", ".pgm", ".ppm", ".pdf"};
  return std::find(known.begin(), known.end(), ext) != known.end();
}

const char* Scanformatnoun(t_scanformat format) {
  switch (format) {
    case t_scanformat::png:
      return "PNG image";
    case t_scanformat::tiff:
      return "TIFF image";
    case t_scanformat::jpeg:
      return "JPEG image";
    case t_scanformat::pnm:
      return "PNM image";
    case t_scanformat::pdf:
      return "PDF document";
    case t_scanformat::bitmap:
      break;
  }
  return "bitmap";
}

bool Scanformatmultipage(t_scanformat format) { return format == t_scanformat::tiff || format == t_scanformat::pdf; }

namespace {

// A file of one picture.
class t_singlepage final : public t_scandocument {
 public:
  using t_reader = t_scanerror (*)(const t_scansource&, t_scanpage&);
  t_singlepage(std::shared_ptr<const t_scansource> file, t_reader read) : file_(std::move(file)), read_(read) {}
  int Pages() const override { return 1; }
  t_scanerror Readpage(int index, t_scanpage& page) override {
    // Any index but 0 fails without touching the page.
    return index == 0 ? read_(*file_, page) : t_scanerror::unsupported;
  }

 private:
  // Shared ownership keeps the file readable for as long as the document lives, even if the opener
  // drops its own pointer.
  std::shared_ptr<const t_scansource> file_;
  t_reader read_;
};

}  // namespace

t_scanerror Openscandocument(t_scanformat format, std::shared_ptr<const t_scansource> file,
                             std::unique_ptr<t_scandocument>& doc) {
  // Emptied first, so no earlier document survives a failure.
  doc.reset();
  switch (format) {
    case t_scanformat::png:
      // Nothing is read yet: a damaged picture shows up only at Readpage.
      doc = std::make_unique<t_singlepage>(std::move(file), Readpngpage);
      return t_scanerror::none;
    case t_scanformat::jpeg:
      doc = std::make_unique<t_singlepage>(std::move(file), Readjpegpage);
      return t_scanerror::none;
    case t_scanformat::pnm:
      doc = std::make_unique<t_singlepage>(std::move(file), Readpnmpage);
      return t_scanerror::none;
    case t_scanformat::tiff:
      return Opentiffdocument(std::move(file), doc);
    case t_scanformat::pdf:
      return Openpdfdocument(std::move(file), doc);
    case t_scanformat::bitmap:
      break;
  }
  return t_scanerror::unsupported;
}

}  // namespace gs
