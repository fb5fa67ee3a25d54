#pragma once
// A PDF document of page images, written page by page: each sheet has the
// paper's size and carries one 8-bit grey image (DeviceGray, Flate, no
// interpolation) placed so that one image pixel is one device pixel at the
// image's resolution. Lossless, so the dots reach a printer or a renderer
// exactly as drawn.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "encoder/outputfile.h"

namespace gs {

/// Where one page image goes on its sheet, all in pixels at `ppix` x `ppiy`.
struct t_pdfpage {
  int paperwidth = 0, paperheight = 0;
  int left = 0, top = 0;  // image corner from the sheet's top left corner
  int width = 0, height = 0;
  int ppix = 0, ppiy = 0;
};

class Pdffile {
 public:
  Pdffile() = default;
  Pdffile(const Pdffile&) = delete;
  Pdffile& operator=(const Pdffile&) = delete;
  /// An unfinished document is dropped: half a PDF is no document, and
  /// whatever was under the name stays.
  ~Pdffile();

  /// Starts the document under a temporary beside `path` (see Outputfile:
  /// a link or non-regular file is refused, an existing file unless
  /// `replace`); false with `Failure` set when it cannot be created.
  bool Create(const std::string& path, const std::string& title, bool replace);
  /// Starts the document on the open descriptor `fd` (a pipe, standard
  /// output), written as it goes; the descriptor stays open.
  bool Createonfd(int fd, const std::string& title);
  /// Adds one sheet; `pixels` holds width x height bytes, bottom row first.
  /// False when the image does not match or a write fails.
  bool Addpage(const t_pdfpage& page, std::span<const std::uint8_t> pixels);
  /// Adds sheets of plain text of `width` x `height` points: `lines` in
  /// Courier of 10 points (80 characters fit A4 and Letter), as many sheets
  /// as they take. Text beyond printable ASCII is written as its octal
  /// escapes. False when a write fails.
  bool Addtextpages(double width, double height, std::span<const std::string> lines);
  /// Writes the page tree, the cross-reference table and the trailer and
  /// gives the file its name; false (nothing named) when that fails.
  bool Finish();
  /// Why Create or Finish failed, naming the path: "PATH already exists", ...
  const std::string& Failure() const { return failure; }
  int Pages() const { return static_cast<int>(pageobjects.size()); }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  int Beginobject();
  bool Write(const std::string& text);
  bool Writebytes(const void* data, std::size_t size);
  bool Start(std::FILE* f, const std::string& title);
  void Discard();

  std::unique_ptr<std::FILE, Closer> file;
  std::unique_ptr<Outputfile> output;  // null when writing to a descriptor of the caller's
  std::string filepath;
  std::string failure;
  long written = 0;  // bytes so far: a pipe has no position to ask
  std::string doctitle;
  std::vector<long> offsets;  // of object 1, 2, ...; 0 until written
  std::vector<int> pageobjects;
  int fontobject = 0;
  bool failed = false;
};

}  // namespace gs
