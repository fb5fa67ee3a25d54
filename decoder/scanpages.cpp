#include "decoder/scanpages.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <vector>

#include "base/fileio.h"
#include "base/settings.h"
#include "base/status.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "decoder/scanfiles/scanformat.h"

namespace gs {
namespace {

// The file whose pages are being decoded. It stays in memory while pages
// wait: scans compress well, and the file cannot change under the later pages.
struct t_scanfile {
  std::vector<std::uint8_t> bytes;
  t_scanformat format = t_scanformat::bitmap;
  std::string name;
  int pages = 0;
  int next = 0;  // 0-based index of the next page to start
};

t_scanfile scanfile;
t_scanposition lastposition;

void Releasefile() {
  std::vector<std::uint8_t>().swap(scanfile.bytes);
  scanfile = t_scanfile{};
}

void Report(const char* format, const std::string& noun, const std::string& name) {
  char text[STATUS_BYTES];
  std::snprintf(text, sizeof text, format, noun.c_str(), name.c_str(), "");
  Reporterror(text);
}

// Reports why a page or a file was refused; returns -1.
int Refuse(t_scanerror error, const std::string& noun, const std::string& name) {
  switch (error) {
    case t_scanerror::none:
    case t_scanerror::unsupported:
      Report("Unsupported %s: %s%s", noun, name);
      break;
    case t_scanerror::truncated:
      Report("%s is truncated: %s%s", noun, name);
      break;
    case t_scanerror::nopages:
      Report("%s has no pages: %s%s", noun, name);
      break;
    case t_scanerror::nomemory:
      Reporterror("Low memory");
      break;
  }
  return -1;
}

// The shown name of page `index` of the file: the file's name, with the page
// number when the file has several.
std::string Pagename(int index) {
  if (scanfile.pages <= 1) return scanfile.name;
  return scanfile.name + " (page " + std::to_string(index + 1) + ")";
}

// Converts page `scanfile.next` and starts decoding it; the file is let go
// after its last page.
int Startnextpage() {
  const int index = scanfile.next++;
  const std::string name = Pagename(index);
  const std::string noun = Scanformatnoun(scanfile.format);
  lastposition = {index + 1, std::max(scanfile.pages, 1)};
  t_scanpage page;
  const t_scanerror error = Readscanpage(scanfile.format, scanfile.bytes, index, page);
  if (scanfile.next >= scanfile.pages) Releasefile();
  if (error != t_scanerror::none) return Refuse(error, noun, name);
  char text[STATUS_BYTES];
  std::snprintf(text, sizeof text, "TWAIN image %i*%i px acquired", page.width, page.height);
  Message(text, 0);
  Startbitmapdecoding(Loadingjob(), std::move(page.grey), page.width, page.height);
  return 0;
}

}  // namespace

int Decodescanfile(int fd, std::uint64_t length, const std::string& name) {
  std::array<std::uint8_t, 8> head{};
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  const t_scanformat format = Detectscanformat(std::span(head.data(), got > 0 ? static_cast<std::size_t>(got) : 0));
  if (format == t_scanformat::bitmap) return SCAN_BITMAP;
  Releaseloadingspare();
  Dropscanpages();
  const std::string noun = Scanformatnoun(format);
  // Larger than any picture the limits allow, even stored without compression.
  if (length > 4 * maxscanbytes) return Refuse(t_scanerror::unsupported, noun, name);
  t_scanfile file;
  try {
    file.bytes.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    Reporterror("Low memory");
    return -1;
  }
  if (Readfull(fd, file.bytes) < file.bytes.size()) {
    char text[STATUS_BYTES];
    std::snprintf(text, sizeof text, "Unable to read %s%s", name.c_str(), "");
    Reporterror(text);
    return -1;
  }
  file.format = format;
  file.name = name;
  const t_scanerror error = Countscanpages(format, file.bytes, file.pages);
  if (error != t_scanerror::none) return Refuse(error, noun, name);
  scanfile = std::move(file);
  return Startnextpage();
}

bool Scanpagespending() { return scanfile.next < scanfile.pages; }

int Decodenextscanpage() {
  if (!Scanpagespending()) return -1;
  Releaseloadingspare();
  {
    char text[STATUS_BYTES];
    std::snprintf(text, sizeof text, "Reading %s...", Pagename(scanfile.next).c_str());
    Message(text, 0);
  }
  return Startnextpage();
}

void Dropscanpages() {
  Releasefile();
  lastposition = t_scanposition{};
}

t_scanposition Lastscanposition() { return lastposition; }

}  // namespace gs
