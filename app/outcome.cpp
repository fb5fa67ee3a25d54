#include "app/outcome.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "base/settings.h"
#include "decoder/qualitymap.h"
#include "fileproc/fileproc.h"
#include "fileproc/recovery.h"
#include "fileproc/selectoutfile.h"

namespace gs {
namespace {

constexpr std::string_view SAVED_TEXT = "File saved";

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Storedname(const t_fproc& fp) {
  return Safefilename(std::string_view(reinterpret_cast<const char*>(fp.name), NAME_BYTES));
}

bool Samefile(const t_fileoutcome& f, const t_fproc& fp) {
  return std::memcmp(f.last.name, fp.name, NAME_BYTES) == 0 && f.openmode == fp.mode &&
         f.last.modified == fp.modified && f.last.datasize == fp.datasize && f.last.origsize == fp.origsize &&
         f.last.filecrc == fp.filecrc;
}

// The counts of the page's quality map, every cell looked at.
t_blockcounts Pagecounts() {
  int nx = 0, ny = 0;
  if (Controlexportqualitymap(nullptr, 0, &nx, &ny) < 0 || nx <= 0 || ny <= 0) return {};
  std::vector<std::uint8_t> map(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
  const int copied = Controlexportqualitymap(map.data(), static_cast<int>(map.size()), &nx, &ny);
  if (copied < 0) return {};
  map.resize(static_cast<std::size_t>(copied));
  return Countverdicts(Cellverdicts(map, nx, ny, static_cast<long long>(map.size())));
}

}  // namespace

std::string Shownpath(const t_pageoutcome& page) {
  return page.sheet > 0 ? page.path + " (page " + std::to_string(page.sheet) + ")" : page.path;
}

int Badblocks(const t_outcome& outcome, int file) {
  int n = -1;
  for (const t_pageoutcome& p : outcome.pages)
    if (p.file == file && file >= 0 && !p.repeat) n = std::max(n, 0) + p.blocks.unreadable + p.blocks.notfound;
  return n;
}

std::string Rempagestext(const t_slotcounters& c) {
  std::string s;
  for (int i = 0; i < NREMPAGES && c.rempages[i] != 0; i++) {
    if (!s.empty()) s += ", ";
    s += std::to_string(c.rempages[i]);
  }
  if (c.rempages[NREMPAGES - 1] != 0) s += ", ...";
  return s;
}

std::size_t t_outcomerecorder::Addpage(const std::string& path) {
  t_pageoutcome page;
  page.path = path;
  outcome_.pages.push_back(std::move(page));
  return outcome_.pages.size() - 1;
}

void t_outcomerecorder::Trim(std::size_t keep) {
  std::vector<t_pageoutcome>& pages = outcome_.pages;
  if (active_ || pages.size() <= keep) return;
  const std::size_t drop = pages.size() - keep;
  pages.erase(pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(drop));
  forgotten_ += drop;
  // The files still met on a page or held in a slot keep their records.
  std::vector<int> renumbered(outcome_.files.size(), -1);
  auto keepfile = [&](int file) {
    if (file >= 0) renumbered[static_cast<std::size_t>(file)] = 0;
  };
  for (const t_pageoutcome& p : pages) keepfile(p.file);
  for (const int file : activefile_) keepfile(file);
  keepfile(closing_);
  std::vector<t_fileoutcome> files;
  for (std::size_t i = 0; i < outcome_.files.size(); i++) {
    if (renumbered[i] < 0) continue;
    renumbered[i] = static_cast<int>(files.size());
    files.push_back(std::move(outcome_.files[i]));
  }
  outcome_.files = std::move(files);
  auto renumber = [&](int& file) {
    if (file >= 0) file = renumbered[static_cast<std::size_t>(file)];
  };
  for (t_pageoutcome& p : pages) renumber(p.file);
  for (int& file : activefile_) renumber(file);
  renumber(closing_);
}

void t_outcomerecorder::Select(std::size_t index) {
  current_ = index;
  active_ = true;
  lasttext_.clear();
  missingonpage_ = 0;
  collecting_ = false;
  started_ = Now();
}

void t_outcomerecorder::Setsheet(int sheet, int sheets) { Current().sheet = sheets > 1 ? sheet : 0; }

bool t_outcomerecorder::Onstatus(const char* text, int percent) {
  if (closing_ >= 0 && (percent < 0 || text != SAVED_TEXT)) closing_ = -1;  // discarded, not saved
  if (closing_ >= 0) {
    // The slot emptied just before was saved, not discarded.
    t_fileoutcome& f = outcome_.files[static_cast<std::size_t>(closing_)];
    f.saved = outfile;
    filessaved_++;
    f.last.ndata = f.last.nblock;
    f.missingpages.clear();
    f.error.clear();
    closing_ = -1;
  }
  // Said once, as a status line shows a text once.
  const bool repeated = percent >= 0 && percent == lastpercent_ && lasttext_ == text;
  lasttext_ = text;
  lastpercent_ = percent;
  if (repeated || text[0] == '\0') return false;
  if (!Haspage()) return true;
  if (percent < 0) Current().error = text;
  if (percent < 0 || (percent == 0 && collecting_)) Current().status.emplace_back(text);
  return true;
}

void t_outcomerecorder::Onfileinfo(int slot, const t_fproc& fp) {
  if (slot < 0 || slot >= NFILE) return;
  int& index = activefile_[static_cast<std::size_t>(slot)];
  if (fp.busy == 0) {
    if (index >= 0) {
      outcome_.files[static_cast<std::size_t>(index)].open = false;
      closing_ = index;
    }
    index = -1;
    return;
  }
  if (index < 0) {
    // A page of a file restored earlier opens a fresh slot: it is a repeat,
    // and the slot is emptied once the page is done.
    for (std::size_t i = 0; restoreonce_ && i < outcome_.files.size(); i++) {
      if (!outcome_.files[i].open && Samefile(outcome_.files[i], fp)) {
        if (Haspage()) {
          Current().file = static_cast<int>(i);
          Current().repeat = true;
        }
        return;
      }
    }
    t_fileoutcome f;
    f.name = Storedname(fp);
    f.slot = slot;
    f.openmode = fp.mode;
    outcome_.files.push_back(std::move(f));
    index = static_cast<int>(outcome_.files.size()) - 1;
  }
  t_fileoutcome& f = outcome_.files[static_cast<std::size_t>(index)];
  f.last = Slotcounters(fp);
  f.missingpages = Missingpages(fp);
  f.recoverypages = Isrecoveryslot(slot);
  if (Haspage()) {
    Current().file = index;
    missingonpage_ = Missingblocks(fp, fp.page);
    // The cells are all read by the time the page goes to its slot: a front
    // end told of the slot sees the page's counts.
    if (collecting_) Countpage();
  }
}

void t_outcomerecorder::Countpage() {
  t_pageoutcome& p = Current();
  if (!p.started) return;
  p.blocks = Pagecounts();
  // Blocks of the page still missing that no cell accounts for were never
  // reached: a page that lost blocks never says it lost none.
  if (!p.repeat && p.blocks.unreadable + p.blocks.notfound < missingonpage_)
    p.blocks.notfound = missingonpage_ - p.blocks.unreadable;
}

void t_outcomerecorder::Endpage() {
  if (!Haspage()) return;
  Countpage();
  t_pageoutcome& p = Current();
  p.seconds = Now() - started_;
  if (p.repeat) {
    for (int i = 0; i < NFILE; i++)
      if (activefile_[static_cast<std::size_t>(i)] < 0 && fproc[i].busy != 0) Closefproc(i);
  }
}

void t_outcomerecorder::Finish() {
  for (t_fileoutcome& f : outcome_.files) {
    if (Saved(f) || f.recoverypages) continue;
    if (!Complete(f.last)) {
      f.error = f.last.rempages[0] != 0 ? "incomplete, missing pages: " + Rempagestext(f.last) : "incomplete";
      continue;
    }
    f.error = "not saved";
    // The reason is the last error of the file's own pages.
    const int index = static_cast<int>(&f - outcome_.files.data());
    for (const t_pageoutcome& p : outcome_.pages)
      if (p.file == index && !p.error.empty()) f.error = "not saved: " + p.error;
  }
}

}  // namespace gs
