// PDF 1.4 writer for grey page images.

#include "encoder/pdffile.h"

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>

namespace gs {
namespace {

// Objects 1 to 3 have fixed numbers because pages refer to the page tree before it is written.
// INFO, the highest, is also the number of offset slots that Start reserves.
constexpr int CATALOG = 1;
constexpr int PAGETREE = 2;
constexpr int INFO = 3;
constexpr double POINTS_PER_INCH = 72.0;

// Numbers in the file must not follow the user's LC_NUMERIC.
std::string Number(double v) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
  std::string s(text, r.ptr);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  // Six decimals are cut back to the shortest form: 12.500000 becomes 12.5, and 56.000000 first
  // becomes "56." and then loses its point here.
  if (s.back() == '.') s.pop_back();
  return s;
}

// Multiplying by the double first avoids integer division: 300 pixels at 600 per inch give 36
// points.
std::string Points(int pixels, int ppi) { return Number(pixels * POINTS_PER_INCH / ppi); }

// A literal string: bytes outside printable ASCII and the three specials escaped.
std::string Literal(const std::string& text) {
  std::string s = "(";
  for (const unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7E) {
      char octal[5];
      // Three octal digits are written even for small values, so a digit that follows in the text
      // cannot be read as part of the escape. Four characters and the terminator fill the array.
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      s += octal;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + ")";
}

// Deflates the rows top row first (the buffer holds them bottom row first).
bool Deflaterows(std::span<const std::uint8_t> pixels, int width, int height, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) return false;
  // The buffer is sized for the whole result up front, since the loop below never drains or
  // enlarges it.
  out.resize(deflateBound(&z, static_cast<uLong>(pixels.size())) + 64);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  bool ok = true;
  for (int row = height - 1; row >= 0 && ok; row--) {
    const std::uint8_t* line = pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    z.next_in = const_cast<Bytef*>(line);
    z.avail_in = static_cast<uInt>(width);
    // Row 0 is the last one fed, so it carries Z_FINISH. Running out of room is not a
    // Z_STREAM_ERROR, hence the checks for unread input here and for remaining space after the
    // loop.
    ok = deflate(&z, row == 0 ? Z_FINISH : Z_NO_FLUSH) != Z_STREAM_ERROR && z.avail_in == 0;
  }
  ok = ok && z.avail_out > 0 && z.total_out <= out.size();
  out.resize(z.total_out);
  deflateEnd(&z);
  return ok;
}

}  // namespace

// A PDF that was never finished is dropped. Finish releases the stream before closing it, so a
// completed file does not come through here.
Pdffile::~Pdffile() {
  if (file) Discard();
}

void Pdffile::Discard() {
  file.reset();
  output.reset();
}

bool Pdffile::Start(std::FILE* f, const std::string& title) {
  file.reset(f);
  doctitle = title;
  // Entry n-1 holds the offset of object n. With three slots reserved, the first object from
  // Beginobject gets number 4.
  offsets.assign(INFO, 0);
  pageobjects.clear();
  failed = false;
  written = 0;
  // The binary comment tells transfer programs that the file is not text.
  return Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

bool Pdffile::Create(const std::string& path, const std::string& title, bool replace) {
  filepath = path;
  failure.clear();
  output = std::make_unique<Outputfile>();
  if (const Outputresult r = output->Open(path, replace); r != Outputresult::ok) {
    failure = Outputfailuretext("Unable to create PDF file", path, r, output->Error());
    output.reset();
    return false;
  }
  // The stream gets its own descriptor: closing it in Finish must leave the one in Outputfile
  // open, because Commit still needs it.
  const int fd = ::dup(output->Fd());
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    failure = Outputfailuretext("Unable to create PDF file", path, Outputresult::cannotcreate, errno);
    if (fd >= 0) ::close(fd);
    output.reset();
    return false;
  }
  return Start(f, title);
}

// Writes to a duplicate, so the caller's descriptor stays open. There is no Outputfile here, so
// Finish has no name to give, and "-" stands in for the path in messages.
bool Pdffile::Createonfd(int fd, const std::string& title) {
  filepath = "-";
  failure.clear();
  output.reset();
  const int own = ::dup(fd);
  std::FILE* f = own >= 0 ? ::fdopen(own, "wb") : nullptr;
  if (f == nullptr) {
    failure = Outputfailuretext("Unable to create PDF file", filepath, Outputresult::cannotcreate, errno);
    if (own >= 0) ::close(own);
    return false;
  }
  return Start(f, title);
}

// The first short write sets `failed`, and later writes then do nothing. Callers can therefore
// ignore single results and test the flag at the end. `written` counts this file's own bytes, so
// offsets need no seeking and also work on a pipe.
bool Pdffile::Writebytes(const void* data, std::size_t size) {
  if (!file || failed) return false;
  failed = std::fwrite(data, 1, size, file.get()) != size;
  if (!failed) written += static_cast<long>(size);
  return !failed;
}

bool Pdffile::Write(const std::string& text) { return Writebytes(text.data(), text.size()); }

int Pdffile::Beginobject() {
  // Recorded before the header is written, since the cross-reference table must point at the
  // object's number. The first object starts at 15, just after the two header lines of 9 and 6
  // bytes.
  offsets.push_back(written);
  const int number = static_cast<int>(offsets.size());
  Write(std::to_string(number) + " 0 obj\n");
  return number;
}

bool Pdffile::Addpage(const t_pdfpage& p, std::span<const std::uint8_t> pixels) {
  if (!file || failed || p.width <= 0 || p.height <= 0 || p.ppix <= 0 || p.ppiy <= 0 ||
      pixels.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height)) {
    return false;
  }
  std::vector<std::uint8_t> packed;
  // Compressed before any object is begun, so a failure leaves no half-written object, and /Length
  // is known when the dictionary is written.
  if (!Deflaterows(pixels, p.width, p.height, packed)) return false;

  const int image = Beginobject();
  Write("<< /Type /XObject /Subtype /Image /Width " + std::to_string(p.width) + " /Height " +
        std::to_string(p.height) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate false" +
        " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n");
  Writebytes(packed.data(), packed.size());
  Write("\nendstream\nendobj\n");

  // PDF measures from the bottom left corner, in points.
  const int bottom = p.paperheight - p.top - p.height;
  // An image fills a unit square, which this matrix scales to the bitmap's size and moves into
  // place. With paper 6600 pixels high, top 300 and height 6000, bottom is 300, or 36 points at
  // 600 per inch.
  const std::string content = "q " + Points(p.width, p.ppix) + " 0 0 " + Points(p.height, p.ppiy) + " " +
                              Points(p.left, p.ppix) + " " + Points(bottom, p.ppiy) + " cm /Im Do Q\n";
  const int stream = Beginobject();
  Write("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");

  const int page = Beginobject();
  Write("<< /Type /Page /Parent " + std::to_string(PAGETREE) + " 0 R /MediaBox [0 0 " +
        Points(p.paperwidth, p.ppix) + " " + Points(p.paperheight, p.ppiy) + "] /Resources << /XObject << /Im " +
        std::to_string(image) + " 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >>\nendobj\n");
  // Finish lists the pages in this order, so the order of calls is the page order.
  pageobjects.push_back(page);
  return !failed;
}

bool Pdffile::Addtextpages(double width, double height, std::span<const std::string> lines) {
  constexpr double MARGIN = 56, FONTSIZE = 10, LEADING = 12.5;
  // The height test guarantees room for at least one line. With `perpage` at 0 the loop below
  // would never advance.
  if (!file || failed || width <= 2 * MARGIN || height <= 2 * MARGIN + LEADING) return false;
  // One font object is written on first need and shared by the text pages that follow.
  if (fontobject == 0) {
    fontobject = Beginobject();
    Write("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\nendobj\n");
  }
  // A height of 842 points gives 730 / 12.5 = 58.4, so 58 lines; a list of 59 takes two pages.
  // Lines are not wrapped here, and an empty list still gives one blank page.
  const auto perpage = static_cast<std::size_t>((height - 2 * MARGIN) / LEADING);
  for (std::size_t first = 0; first == 0 || first < lines.size(); first += perpage) {
    // The ' operator moves down one leading before it shows its text, so at height 842 the start
    // is 776 and the first line stands at 763.5.
    std::string content = "BT /F1 " + Number(FONTSIZE) + " Tf " + Number(LEADING) + " TL " + Number(MARGIN) + " " +
                          Number(height - MARGIN - FONTSIZE) + " Td\n";
    for (std::size_t i = first; i < std::min(lines.size(), first + perpage); i++) content += Literal(lines[i]) + " '\n";
    content += "ET\n";
    const int stream = Beginobject();
    Write("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");
    const int page = Beginobject();
    Write("<< /Type /Page /Parent " + std::to_string(PAGETREE) + " 0 R /MediaBox [0 0 " + Number(width) + " " +
          Number(height) + "] /Resources << /Font << /F1 " + std::to_string(fontobject) + " 0 R >> >> /Contents " +
          std::to_string(stream) + " 0 R >>\nendobj\n");
    pageobjects.push_back(page);
    if (lines.empty()) break;
  }
  return !failed;
}

// Writes the three reserved objects last, when the page list is complete, then the cross-reference
// table and trailer. A PDF without pages counts as a failure, and an earlier failure text is kept.
bool Pdffile::Finish() {
  if (!file || failed || pageobjects.empty()) {
    if (failure.empty()) failure = Outputfailuretext("Unable to save PDF file", filepath, Outputresult::cannotwrite, errno);
    if (file) Discard();
    return false;
  }
  const auto at = [this](int object) {
    // Fills the slot reserved by Start instead of adding one, so the object keeps its fixed
    // number.
    offsets[static_cast<std::size_t>(object - 1)] = written;
    Write(std::to_string(object) + " 0 obj\n");
  };
  at(CATALOG);
  Write("<< /Type /Catalog /Pages " + std::to_string(PAGETREE) + " 0 R >>\nendobj\n");
  at(PAGETREE);
  std::string kids;
  for (const int k : pageobjects) kids += std::to_string(k) + " 0 R ";
  Write("<< /Type /Pages /Count " + std::to_string(pageobjects.size()) + " /Kids [" + kids + "] >>\nendobj\n");
  at(INFO);
  Write("<< /Title " + Literal(doctitle) + " /Producer (Glyphsafe) >>\nendobj\n");

  const long xref = written;
  // The extra entry is object 0, the head of the free list, which the format requires.
  std::string table = "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const long o : offsets) {
    char entry[24];
    // Each entry must be exactly 20 bytes, including the space before the line feed, because
    // readers find entries by multiplication.
    std::snprintf(entry, sizeof entry, "%010ld 00000 n \n", o);
    table += entry;
  }
  Write(table + "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root " + std::to_string(CATALOG) +
        " 0 R /Info " + std::to_string(INFO) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  const int errorwritten = errno;
  if (failed || xref < 0 || xref > std::numeric_limits<long>::max() / 2) {
    failure = Outputfailuretext("Unable to save PDF file", filepath, Outputresult::cannotwrite, errorwritten);
    Discard();
    return false;
  }
  // Closed by hand because buffered bytes may fail only now, and they must reach the temporary
  // before Commit gives it the name.
  std::FILE* f = file.release();
  if (std::fclose(f) != 0) {
    failure = Outputfailuretext("Unable to save PDF file", filepath, Outputresult::cannotwrite, errno);
    output.reset();
    return false;
  }
  if (output) {
    const Outputresult r = output->Commit();
    // Read before the reset below destroys the object that holds it.
    const int error = output->Error();
    output.reset();
    if (r != Outputresult::ok) {
      failure = Outputfailuretext(r == Outputresult::cannotwrite ? "Unable to save PDF file" : "Unable to create PDF file",
                                  filepath, r, error);
      return false;
    }
  }
  return true;
}

}  // namespace gs
