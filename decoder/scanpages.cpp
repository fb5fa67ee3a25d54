#include "decoder/scanpages.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "base/status.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "decoder/scanahead.h"
#include "decoder/scanfiles/scanformat.h"
#include "decoder/scanfiles/scanmodule.h"
#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

// The file whose pages are being decoded, open while pages wait; it is read
// where its pages lie, never whole.
struct t_scanfile {
  std::shared_ptr<t_scandocument> doc;
  t_scanformat format = t_scanformat::bitmap;
  std::string name;
  int pages = 0;
  int next = 0;  // 0-based index of the next page to start
};

t_scanfile scanfile;
t_scanposition lastposition;

// A page read on a thread of its own: the reader fills it, the job takes it.
struct t_pageread {
  std::mutex lock;
  std::condition_variable arrived;
  bool done = false;
  t_scanpage page;
  t_scanerror error = t_scanerror::none;
  std::string name, noun;  // for what the job reports
};

struct t_reader {
  std::shared_ptr<t_pageread> read;
  std::thread thread;
};

// A moment the job's step waits for its page: the loop that drives it goes
// on with its other work in between.
constexpr auto READ_LOOK = std::chrono::milliseconds(2);

bool apart = false;
t_reader reading;             // the job's page being read
std::vector<t_reader> letgo;  // readers of pages dropped, not yet joined

bool Done(t_pageread& read) {
  std::lock_guard<std::mutex> guard(read.lock);
  return read.done;
}

// Joins the readers let go that have ended.
void Reapreaders() {
  std::erase_if(letgo, [](t_reader& r) {
    if (!Done(*r.read)) return false;
    r.thread.join();
    return true;
  });
}

// Lets go of the job's page being read: its reader is told to end, and
// joined later.
void Letgoreading() {
  if (!reading.read) return;
  Interruptscanreading();
  letgo.push_back(std::move(reading));
  reading = t_reader{};
}

void Releasefile() { scanfile = t_scanfile{}; }

// True when every pixel of the page is the same: blank paper, or a page of
// one colour, that holds no dots to search for.
bool Blankpage(const t_scanpage& page) {
  const std::uint8_t first = page.grey.empty() ? 0 : page.grey[0];
  return std::all_of(page.grey.begin(), page.grey.end(), [first](std::uint8_t p) { return p == first; });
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
    case t_scanerror::toocomplex:
      Reporterror("PDF page too complex");
      break;
    case t_scanerror::blank:
      Reporterror("No image");
      break;
    case t_scanerror::interrupted:
      Reporterror("Processing interrupted");
      break;
    case t_scanerror::nomodule: {
      std::string why;
      Scanmodule(why);
      const std::string text = "Unable to read " + noun + "s: " + why;
      Reporterror(text.c_str());
      break;
    }
  }
  return -1;
}

// The shown name of page `index` of the file: the file's name, with the page
// number when the file has several.
std::string Pagename(int index) {
  if (scanfile.pages <= 1) return scanfile.name;
  return scanfile.name + " (page " + std::to_string(index + 1) + ")";
}

// Starts decoding a page that was read, into `job`; or reports why it
// cannot be. Returns 0 or -1.
int Startpage(t_procdata& job, t_scanpage& page, t_scanerror error, const std::string& name, const std::string& noun) {
  if (error != t_scanerror::none) return Refuse(error, noun, name);
  if (Blankpage(page)) {
    Reporterror("No image");
    return -1;
  }
  char text[STATUS_BYTES];
  std::snprintf(text, sizeof text, "TWAIN image %i*%i px acquired", page.width, page.height);
  Message(text, 0);
  Startbitmapdecoding(job, std::move(page.grey), page.width, page.height);
  return 0;
}

// Reads page `index` of `doc` on a thread of its own for the job, which
// waits for it in STEP_READPAGE.
void Startreading(std::shared_ptr<t_scandocument> doc, int index, const std::string& name, const std::string& noun) {
  Reapreaders();
  auto read = std::make_shared<t_pageread>();
  read->name = name;
  read->noun = noun;
  reading.read = read;
  reading.thread = std::thread([doc = std::move(doc), index, read] {
    t_scanpage page;
    t_scanerror error = t_scanerror::nomemory;
    try {
      error = doc->Readpage(index, page);
    } catch (const std::bad_alloc&) {
    }
    ::malloc_trim(0);
    {
      std::lock_guard<std::mutex> guard(read->lock);
      read->page = std::move(page);
      read->error = error;
      read->done = true;
    }
    read->arrived.notify_all();
  });
  t_procdata& job = Loadingjob();
  Freeprocdata(job);
  job = t_procdata{};
  job.step = STEP_READPAGE;
  Updatebuttons();
}

// Converts page `scanfile.next` and starts decoding it (or reading it, with
// pages read apart); the file is let go after its last page.
int Startnextpage() {
  const int index = scanfile.next++;
  const std::string name = Pagename(index);
  const std::string noun = Scanformatnoun(scanfile.format);
  lastposition = {index + 1, std::max(scanfile.pages, 1)};
  t_scanpage page;
  t_scanerror error = t_scanerror::none;
  const bool ahead = Takeaheadpage(scanfile.doc.get(), index, page, error);
  if (!ahead && apart) {
    Startreading(scanfile.doc, index, name, noun);
    if (scanfile.next >= scanfile.pages) Releasefile();
    return 0;
  }
  if (!ahead) error = scanfile.doc->Readpage(index, page);
  if (scanfile.next >= scanfile.pages) Releasefile();
  // What the format's library kept for the page goes back to the system.
  ::malloc_trim(0);
  return Startpage(Loadingjob(), page, error, name, noun);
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
  t_scanfile file;
  file.format = format;
  file.name = name;
  t_scanerror error = t_scanerror::nomemory;
  struct stat st {};
  if (::fstat(fd, &st) == 0) file.doc = Scanaheaddocument(st, file.pages);
  try {
    if (file.doc) {
      error = t_scanerror::none;
    } else {
      std::unique_ptr<t_scandocument> doc;
      const std::shared_ptr<const t_scansource> source = t_scansource::Fromfile(fd, length);
      if (source->Fd() < 0) {
        char text[STATUS_BYTES];
        std::snprintf(text, sizeof text, "Unable to read %s%s", name.c_str(), "");
        Reporterror(text);
        return -1;
      }
      error = Openscandocument(format, source, doc);
      file.doc = std::move(doc);
    }
  } catch (const std::bad_alloc&) {
  }
  if (error != t_scanerror::none) return Refuse(error, noun, name);
  file.pages = file.doc->Pages();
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
  Letgoreading();
  Releasefile();
  lastposition = t_scanposition{};
}

t_scanposition Lastscanposition() { return lastposition; }

}  // namespace gs

namespace gs {

void Readscanpagesapart(bool on) { apart = on; }

bool Takereadpage(t_procdata& pd) {
  if (!reading.read) {
    // Nothing is read for the job any more (the page was dropped).
    pd.step = 0;
    return false;
  }
  {
    std::unique_lock<std::mutex> guard(reading.read->lock);
    if (!reading.read->arrived.wait_for(guard, READ_LOOK, [] { return reading.read->done; })) return false;
  }
  t_reader done = std::move(reading);
  reading = t_reader{};
  done.thread.join();
  t_pageread& read = *done.read;
  if (Startpage(pd, read.page, read.error, read.name, read.noun) != 0) {
    pd.step = 0;
    return false;
  }
  return true;
}

void Finishscanreads() {
  Letgoreading();
  for (t_reader& r : letgo) r.thread.join();
  letgo.clear();
}

}  // namespace gs
