#pragma once
// The printer as the encoding job sees it: a front end with a printing
// system fills the hook; the core itself has no printer. Pages go to it as
// exact grey images, one image pixel on one device pixel, never smoothed nor
// scaled, with an optional header and footer line of text.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace gs {

/// The open document's device, in its pixels.
struct t_printersheet {
  int ppix = 0, ppiy = 0;
  int width = 0, height = 0;            // printable area
  int titleheight = 0, infoheight = 0;  // a text line in the header and footer fonts; 0 = cannot tell
  int firstpage = 0, lastpage = 0;      // the pages the user chose, counted from 1; 0 = all of them
};

/// One page: the image and where it and the texts go.
struct t_printerpage {
  std::span<const std::uint8_t> pixels;  // width x height grey levels, bottom row first
  int width = 0, height = 0;
  int left = 0, top = 0;  // image corner inside the printable area
  std::string title, footer;  // empty: none
  int textcentre = 0;         // x of both lines' centres
  int titletop = 0, footertop = 0;
};

enum class Printeropen { ok, cancelled, noprinter, cannotstart };

class Printerport {
 public:
  virtual ~Printerport() = default;
  /// Chooses the printer (asking the user when `ask`), then starts document
  /// `title`; `header` says whether header and footer fonts are wanted.
  virtual Printeropen Open(const std::string& title, bool header, bool ask, t_printersheet& sheet) = 0;
  /// Prints one page; false when the page could not be started.
  virtual bool Printpage(const t_printerpage& page) = 0;
  /// Prints one sheet of plain text lines (at most 80 characters each) in a
  /// fixed-width font; false when the page could not be started. A port
  /// that cannot print text prints nothing and says true.
  virtual bool Printtextpage(const std::vector<std::string>& lines) {
    (void)lines;
    return true;
  }
  /// Ends the document; false when it could not be sent. A document with no
  /// page (a range past the last one) is abandoned: no blank sheet. A port
  /// dropped before that ends its document; pages already printed remain.
  virtual bool Finish() = 0;
};

/// Makes the port of a print job; empty = no printing system.
std::function<std::unique_ptr<Printerport>()>& Printerporthook();

}  // namespace gs
