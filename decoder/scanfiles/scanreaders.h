#pragma once
// The readers of the scan formats besides the bitmap, one per format. Each
// reads its file from a source and fills `page` with the grey image of one
// page, or says why it cannot. A page outside the size limits is
// "unsupported"; none allocates more than the data it has read can justify.

#include <cstdint>
#include <memory>
#include <span>

#include "decoder/scanfiles/scanimage.h"
#include "decoder/scanfiles/scansource.h"

namespace gs {

/// An open file of several pages, its directory read once. Pages may be
/// read in any order, and from several threads at once.
class t_scandocument {
 public:
  virtual ~t_scandocument() = default;
  virtual int Pages() const = 0;
  /// Page `index` (0-based) as a grey page.
  virtual t_scanerror Readpage(int index, t_scanpage& page) = 0;
};

/// PNG: any colour type and depth; transparent pixels lie on white paper.
t_scanerror Readpngpage(const t_scansource& file, t_scanpage& page);

/// JPEG: grey or colour (YCbCr, RGB).
t_scanerror Readjpegpage(const t_scansource& file, t_scanpage& page);

/// PNM: P1 to P6, maxval up to 65535; the first picture of the file.
t_scanerror Readpnmpage(const t_scansource& file, t_scanpage& page);

/// TIFF: every directory a page, in any layout libtiff can give as colour.
/// "nopages" when the header names no directory, "truncated" when the first
/// lies beyond the file.
t_scanerror Opentiffdocument(std::shared_ptr<const t_scansource> file, std::unique_ptr<t_scandocument>& doc);

/// PDF: "unsupported" for a document that cannot be opened (damaged, or
/// locked with a password), "truncated" when it has no end. A page whose
/// content is one upright picture gives the picture's own pixels; other
/// pages are drawn at the resolution of their largest picture, or at 600
/// pixels per inch without one, within a time and content budget
/// ("toocomplex" beyond it); a page of nothing but text is "blank".
t_scanerror Openpdfdocument(std::shared_ptr<const t_scansource> file, std::unique_ptr<t_scandocument>& doc);

/// Operators a PDF page may have (4 million: a scan's page has a handful);
/// lowered by tests.
extern long maxpdfoperators;

/// Ends the pages being read on threads that said Interruptiblesince, as
/// soon as their readers can tell (a PDF page being drawn, at its next check
/// of the budget): "interrupted". For the page of a job that was stopped;
/// any thread.
void Interruptscanreading();
/// The number of Interruptscanreading calls so far.
unsigned Scaninterrupts();
/// The calling thread's readings end once Scaninterrupts() is no longer
/// `count` (taken when the reading was asked for, so that an interrupt that
/// comes before the thread begins still ends it).
void Interruptiblesince(unsigned count);
/// True when the calling thread's reading is to end (see above); the readers
/// ask it.
bool Scanreadinterrupted();

/// The pages of `file` read one after another: for the fuzz targets and
/// tests. Calls `each` with every page's outcome, at most `most` pages.
template <typename F>
t_scanerror Readdocumentpages(t_scanerror (*open)(std::shared_ptr<const t_scansource>, std::unique_ptr<t_scandocument>&),
                              std::span<const std::uint8_t> file, int most, F each) {
  std::unique_ptr<t_scandocument> doc;
  const t_scanerror e = open(t_scansource::Frommemory(file), doc);
  if (e != t_scanerror::none) return e;
  for (int i = 0; i < doc->Pages() && i < most; i++) {
    t_scanpage page;
    each(doc->Readpage(i, page), page);
  }
  return t_scanerror::none;
}

}  // namespace gs
