#include "decoder/scanahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "base/uniquefd.h"
#include "base/workerpool.h"

namespace gs {
namespace {

struct t_aheadpage {
  enum class t_state { waiting, reading, done, taken } state = t_state::waiting;
  t_scanpage page;
  t_scanerror error = t_scanerror::none;
  bool dropped = false;  // passed over while being read
};

struct t_aheadfile {
  std::string path;
  bool opened = false;
  bool opening = false;
  struct stat st {};
  std::shared_ptr<t_scandocument> doc;  // null: not read ahead
  std::vector<t_aheadpage> pages;
};

bool Samefile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Opens a file of the list: its document when it is a scan in a format other
// than the bitmap, else none.
void Openaheadfile(t_aheadfile& f) {
  f.opened = true;
  Uniquefd fd(::open(f.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid() || ::fstat(fd.Get(), &f.st) != 0 || !S_ISREG(f.st.st_mode)) return;
  std::array<std::uint8_t, 8> head{};
  const ssize_t got = ::pread(fd.Get(), head.data(), head.size(), 0);
  const t_scanformat format = Detectscanformat(std::span(head.data(), got > 0 ? static_cast<std::size_t>(got) : 0));
  if (format == t_scanformat::bitmap) return;
  std::unique_ptr<t_scandocument> doc;
  if (Openscandocument(format, t_scansource::Fromfile(fd.Get(), static_cast<std::uint64_t>(f.st.st_size)), doc) !=
      t_scanerror::none)
    return;
  f.pages.resize(static_cast<std::size_t>(doc->Pages()));
  f.doc = std::move(doc);
}

class t_scanahead {
 public:
  ~t_scanahead() { Stop(); }

  void Start(const std::vector<std::string>& paths, std::uint64_t bytes) {
    Stop();
    const int readers = std::min(Workerthreads() / 2, SCANAHEAD_READERS);
    if (readers < 1 || paths.empty()) return;
    {
      std::lock_guard<std::mutex> guard(lock_);
      files_.clear();
      for (const std::string& p : paths) files_.emplace_back().path = p;
      bound_ = bytes;
      held_ = 0;
      kept_ = 0;
      lasttaken_ = 0;
      finished_ = 0;
      readers_ = static_cast<std::uint64_t>(readers);
      reading_ = 0;
      largest_ = bytes / SCANAHEAD_READERS;
      file_ = 0;
      page_ = 0;
      stop_ = false;
    }
    try {
      for (int i = 0; i < readers; i++) threads_.emplace_back([this] { Read(); });
    } catch (const std::system_error&) {
      // Fewer threads, or none: the decoder reads the rest itself.
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    std::lock_guard<std::mutex> guard(lock_);
    files_.clear();
    held_ = 0;
    kept_ = 0;
    lasttaken_ = 0;
    finished_ = 0;
  }

  std::shared_ptr<t_scandocument> Document(const struct stat& st, int& pages) {
    std::unique_lock<std::mutex> guard(lock_);
    for (std::size_t i = 0; i < files_.size(); i++) {
      t_aheadfile& f = files_[i];
      // A file being opened is waited for; one not reached yet is read by
      // the caller.
      changed_.wait(guard, [&] { return !f.opening; });
      if (!f.opened) return nullptr;
      if (f.doc && Samefile(f.st, st)) {
        // The files before it are passed over.
        for (std::size_t k = 0; k < i; k++)
          for (t_aheadpage& p : files_[k].pages) Drop(p);
        pages = f.doc->Pages();
        return f.doc;
      }
    }
    return nullptr;
  }

  bool Take(const t_scandocument* doc, int index, t_scanpage& page, t_scanerror& error) {
    std::unique_lock<std::mutex> guard(lock_);
    // Asking for a page, the decoder has let go of every page but the last
    // it took: its memory may be read into again.
    if (kept_ != lasttaken_) {
      kept_ = lasttaken_;
      changed_.notify_all();
    }
    for (t_aheadfile& f : files_) {
      if (f.doc.get() != doc) continue;
      if (index < 0 || static_cast<std::size_t>(index) >= f.pages.size()) return false;
      // Pages passed over are never asked for again.
      for (int i = 0; i < index; i++) Drop(f.pages[static_cast<std::size_t>(i)]);
      t_aheadpage& p = f.pages[static_cast<std::size_t>(index)];
      changed_.wait(guard, [&] { return p.state != t_aheadpage::t_state::reading; });
      if (p.state != t_aheadpage::t_state::done) {
        // Not read yet: the caller reads it, and no reader starts it.
        p.state = t_aheadpage::t_state::taken;
        Keep(largest_);
        return false;
      }
      held_ -= p.page.grey.size();
      finished_--;
      Keep(p.page.grey.size());
      page = std::move(p.page);
      error = p.error;
      p = t_aheadpage{};
      p.state = t_aheadpage::t_state::taken;
      changed_.notify_all();
      return true;
    }
    return false;
  }

 private:
  // A page the decoder holds from now on, beside the last it took.
  void Keep(std::uint64_t bytes) {
    kept_ += bytes;
    lasttaken_ = bytes;
  }

  void Drop(t_aheadpage& p) {
    if (p.state == t_aheadpage::t_state::done) {
      held_ -= p.page.grey.size();
      finished_--;
      p = t_aheadpage{};
      changed_.notify_all();
    }
    if (p.state == t_aheadpage::t_state::waiting) p.state = t_aheadpage::t_state::taken;
    if (p.state == t_aheadpage::t_state::reading) p.dropped = true;
  }

  // The next page to read, opening files on the way (outside the lock);
  // false when there is none or the readers stop.
  bool Next(std::unique_lock<std::mutex>& guard, t_aheadfile*& file, int& index) {
    for (;;) {
      // Pages being read count as large as the largest one so far, and the
      // pages the decoder holds count too, so that all the pages of the
      // process stay within the bound; one page may always be read. No more
      // pages wait than there are readers: when the decoder takes them more
      // slowly than they are read, more would only hold memory.
      changed_.wait(guard, [&] {
        return stop_ || (held_ + kept_ + (reading_ + 1) * largest_ <= bound_ && finished_ < readers_) ||
               held_ + reading_ == 0;
      });
      if (stop_ || file_ >= files_.size()) return false;
      t_aheadfile& f = files_[file_];
      if (!f.opened) {
        if (f.opening) {
          changed_.wait(guard, [&] { return stop_ || !f.opening; });
          continue;
        }
        f.opening = true;
        guard.unlock();
        t_aheadfile opened;
        opened.path = f.path;
        Openaheadfile(opened);
        guard.lock();
        f = std::move(opened);
        changed_.notify_all();
      }
      if (page_ >= f.pages.size()) {
        file_++;
        page_ = 0;
        continue;
      }
      t_aheadpage& p = f.pages[page_];
      index = static_cast<int>(page_++);
      if (p.state != t_aheadpage::t_state::waiting) continue;
      p.state = t_aheadpage::t_state::reading;
      reading_++;
      file = &f;
      return true;
    }
  }

  void Read() {
    std::unique_lock<std::mutex> guard(lock_);
    t_aheadfile* f = nullptr;
    int index = 0;
    while (Next(guard, f, index)) {
      std::shared_ptr<t_scandocument> doc = f->doc;
      guard.unlock();
      t_scanpage page;
      t_scanerror error = t_scanerror::nomemory;
      try {
        error = doc->Readpage(index, page);
      } catch (const std::bad_alloc&) {
      }
      guard.lock();
      // The list does not change while readers run: `f` still stands.
      t_aheadpage& p = f->pages[static_cast<std::size_t>(index)];
      reading_--;
      largest_ = std::max<std::uint64_t>(largest_, page.grey.size());
      if (p.dropped) {
        p = t_aheadpage{};
        p.state = t_aheadpage::t_state::taken;
      } else {
        p.page = std::move(page);
        p.error = error;
        p.state = t_aheadpage::t_state::done;
        held_ += p.page.grey.size();
        finished_++;
      }
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<t_aheadfile> files_;
  std::vector<std::thread> threads_;
  std::uint64_t bound_ = 0, held_ = 0;  // bytes of the pages read and not taken
  // Bytes of the pages the decoder holds: the one it took last, and the one
  // before until it asks for the next (its job and the page searched beside).
  std::uint64_t kept_ = 0, lasttaken_ = 0;
  std::uint64_t reading_ = 0, largest_ = 0;  // pages being read; the largest page's bytes
  std::uint64_t finished_ = 0, readers_ = 0;  // pages read and not taken; reading threads
  std::size_t file_ = 0, page_ = 0;  // the next page to read
  bool stop_ = false;
};

t_scanahead& Ahead() {
  static t_scanahead ahead;
  return ahead;
}

}  // namespace

void Readscansahead(const std::vector<std::string>& paths, std::uint64_t bytes) { Ahead().Start(paths, bytes); }

void Stopreadingahead() { Ahead().Stop(); }

std::shared_ptr<t_scandocument> Scanaheaddocument(const struct stat& st, int& pages) {
  return Ahead().Document(st, pages);
}

bool Takeaheadpage(const t_scandocument* doc, int index, t_scanpage& page, t_scanerror& error) {
  return Ahead().Take(doc, index, page, error);
}

}  // namespace gs
