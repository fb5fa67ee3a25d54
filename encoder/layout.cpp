// Step 6 of the encoding job: the superblock image, the output and the page
// geometry.

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "base/status.h"
#include "encoder/bitmapfile.h"
#include "encoder/geometry.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"
#include "encoder/recoverypages.h"

namespace gs {
namespace {

inline constexpr int LAST_PAGE = 9999;
inline constexpr int BITMAP_DOTCOLOR = 64;  // dark grey in bitmap files
inline constexpr std::uint8_t ATTRIBUTE_MASK = 0xA7;

// The input's name without its directory.
std::string_view Basename(const char* path) {
  const std::string_view p(path);
  const std::size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

void Fillsuperblock(t_printdata& pd) {
  // Name bytes 32..63 keep the salt and vector that encryption put there.
  t_superblock sb = Unpacksuperblock(pd.superblock);
  sb.datasize = pd.alignedsize;
  sb.pagesize = pd.pagesize;
  sb.origsize = pd.origsize;
  sb.mode = (pd.compression != 0 ? MODE_COMPRESSED : 0) | (pd.encryption != 0 ? MODE_ENCRYPTED : 0);
  sb.attributes = static_cast<int>(pd.attributes & ATTRIBUTE_MASK);
  sb.page = 0;
  sb.modified = pd.modified;
  sb.filecrc = pd.bufcrc & 0xFFFF;
  Setsuperblockname(sb, pd.storedname[0] != '\0' ? std::string_view(pd.storedname) : Basename(pd.infile));
  Packsuperblock(sb, pd.superblock);
}

// Bitmap files (and the PDF): the resolution the printer told, the page
// set-up's paper, no header.
void Bitmapoutput(t_printdata& pd, t_pageinput& in) {
  pd.page = 0;
  pd.lastpage = LAST_PAGE;
  // One resolution for both axes unless the printer told both.
  const bool known = resx != 0 && resy != 0;
  pd.ppix = known ? resx : DEFAULT_PPI;
  pd.ppiy = known ? resy : DEFAULT_PPI;
  pd.titleheight = 0;
  pd.infoheight = 0;
  pd.dotcolor = BITMAP_DOTCOLOR;
  in.ppix = pd.ppix;
  in.ppiy = pd.ppiy;
  Bitmappaper(pagesetup, pd.ppix, pd.ppiy, in.paperwidth, in.paperheight);
  pd.paperwidth = in.paperwidth;
  pd.paperheight = in.paperheight;
  in.bitmapoutput = true;
}

// The printer branch: the document is opened first, then measured out
// inside its printable area. 0, or -1 when the job has been stopped.
int Openprinter(t_printdata& pd) {
  if (!Printerporthook()) {
    Reporterror("Unable to access printer");
    Stopprinting(pd);
    return -1;
  }
  pd.printer = Printerporthook()();
  char title[STATUS_BYTES];
  std::snprintf(title, sizeof title, "Glyphsafe - %.31s", std::string(Basename(pd.infile)).c_str());
  t_printersheet sheet;
  const Printeropen opened =
      pd.printer ? pd.printer->Open(title, pd.printheader != 0, pd.askprinter != 0, sheet) : Printeropen::noprinter;
  if (opened == Printeropen::cancelled) {
    Message("", 0);
    Stopprinting(pd);
    return -1;
  }
  if (opened != Printeropen::ok || sheet.ppix <= 0 || sheet.ppiy <= 0) {
    Reporterror(opened == Printeropen::cannotstart ? "Unable to print" : "Unable to access printer");
    Stopprinting(pd);
    return -1;
  }
  pd.docstarted = 1;
  // Counted from 0 here; pages past the end of the data are never printed.
  const bool range = sheet.firstpage > 0;
  pd.page = range ? sheet.firstpage - 1 : 0;
  pd.lastpage = range ? std::max(sheet.firstpage, sheet.lastpage) - 1 : LAST_PAGE;
  pd.ppix = sheet.ppix;
  pd.ppiy = sheet.ppiy;
  pd.paperwidth = sheet.width;
  pd.paperheight = sheet.height;
  if (pd.printheader != 0) {
    pd.titleheight = sheet.titleheight > 0 ? sheet.titleheight + pd.ppiy / 16 : pd.ppiy / 4;
    pd.infoheight = sheet.infoheight > 0 ? sheet.infoheight + pd.ppiy / 24 : pd.ppiy / 6;
  } else {
    pd.titleheight = pd.infoheight = 0;
  }
  pd.dotcolor = 0;
  return 0;
}

}  // namespace

void Initializeprinting(t_printdata& pd) {
  t_pageinput in;
  if (pd.outbmp[0] == '\0') {
    // A step retried for memory keeps the document it opened.
    if (!pd.printer && Openprinter(pd) != 0) return;
    // Margins are measured inside the printable area.
    in.ppix = pd.ppix;
    in.ppiy = pd.ppiy;
    in.paperwidth = pd.paperwidth;
    in.paperheight = pd.paperheight;
    in.titleheight = pd.titleheight;
    in.infoheight = pd.infoheight;
    in.bitmapoutput = false;
  } else {
    Bitmapoutput(pd, in);
  }
  in.setup = &pagesetup;
  in.dpi = dpi;
  in.dotpercent = dotpercent;
  in.redundancy = pd.redundancy;
  in.printborder = pd.printborder;
  in.pack = geompack;
  t_pagegeometry g;
  const int result = Pagegeometry(in, g);
  pd.leftmargin = g.leftmargin;
  pd.rightmargin = g.rightmargin;
  pd.topmargin = g.topmargin;
  pd.bottommargin = g.bottommargin;
  pd.dx = g.dx;
  pd.dy = g.dy;
  pd.px = g.px;
  pd.py = g.py;
  pd.gridborder = g.gridborder;
  pd.nx = g.nx;
  pd.ny = g.ny;
  if (result != 0) {
    Reporterror("Printable area is too small, reduce borders or block size");
    Stopprinting(pd);
    return;
  }
  // Pages past the last one would be dropped while the job reports success.
  const std::uint64_t npages = (std::uint64_t{pd.alignedsize} + g.pagesize - 1) / g.pagesize;
  if (npages > static_cast<std::uint64_t>(LAST_PAGE) + 1) {
    Reporterror("Too many pages (more than 10000), reduce borders or block size");
    Stopprinting(pd);
    return;
  }
  pd.width = g.width;
  pd.height = g.height;
  pd.bmi = Greybitmapinfo(g.width, g.height);

  // Memory may come back later: the step then runs again on the next turn.
  pd.filebits.clear();
  bool allocated = !Bitmaptoolarge(g);
  if (allocated) {
    try {
      pd.filebits.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), 255);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  if (!allocated) {
    pd.filebits = std::vector<std::uint8_t>();
    Reporterror("Low memory, can't create bitmap");
    return;
  }

  pd.pagesize = g.pagesize;
  pd.pageinput = in;
  pd.pageinput.setup = nullptr;  // the page set-up may change while the job runs
  Fillsuperblock(pd);
  Planrecoverypages(pd);
  pd.step = 7;
}

}  // namespace gs
