#pragma once
// What a decoding job ends with, for every front end to report from: each
// page read, in order, and each file met among them.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "app/cellverdict.h"
#include "fileproc/slotcounters.h"

namespace gs {

struct t_pageoutcome {
  std::string path;                 // the input file
  int sheet = 0;                    // its page (1-based) in a multi-page input, 0 in a single-page one
  bool started = false;             // the page was read from its file and decoded
  std::vector<std::string> status;  // the errors and the verdicts said, in order
  std::string error;                // the last error said while it was read
  int file = -1;                    // index into the files, -1 when none
  int page = 0;                     // its page number in that file, 0 when unknown
  bool repeat = false;              // a page of a file already restored
  t_blockcounts blocks;
  double seconds = 0;               // from reading the page to its verdict
};

/// The path as shown: "scan.tif (page 2)" for a page of a multi-page input.
std::string Shownpath(const t_pageoutcome& page);

struct t_fileoutcome {
  std::string name;               // the stored name made safe
  int slot = -1;
  bool open = true;               // still in its slot
  int openmode = 0;               // mode when the slot opened (decryption clears a bit)
  t_slotcounters last;            // the slot as last reported
  std::vector<int> missingpages;  // every page still lacking a block
  std::string saved;              // where it went
  std::string error;              // why not, once the job has ended
  bool recoverypages = false;     // a file's recovery pages: held for it, never saved
};

inline bool Saved(const t_fileoutcome& f) { return !f.saved.empty() && !f.open; }

struct t_outcome {
  std::vector<t_pageoutcome> pages;
  std::vector<t_fileoutcome> files;
};

/// The blocks the pages of file `file` lost: unreadable and not found
/// (repeated pages left out); -1 when no page of it is known.
int Badblocks(const t_outcome& outcome, int file);

/// "1, 2, 3, ..." : the first eight missing pages, "..." when there are more.
std::string Rempagestext(const t_slotcounters& c);

/// Keeps the outcome of a job up to date from what the job says and from
/// its file slots. Main thread.
class t_outcomerecorder {
 public:
  /// Forgets the oldest pages while more than `keep` are held, and the files
  /// that only they met. Not while a page is selected.
  void Trim(std::size_t keep);
  /// Pages forgotten so far: a page's index plus this is its number in the
  /// whole life of the recorder.
  std::size_t Forgotten() const { return forgotten_; }
  /// Files saved so far in the life of the recorder.
  std::size_t Filessaved() const { return filessaved_; }
  /// Whether a file met again after its slot emptied is a repeat (true) or a
  /// new file.
  void Restoreonce(bool once) { restoreonce_ = once; }
  /// A page to be read from `path`; returns its index.
  std::size_t Addpage(const std::string& path);
  /// Drops the last page added, never read.
  void Droplastpage() { outcome_.pages.pop_back(); }
  /// What the job says from now on belongs to page `index`.
  void Select(std::size_t index);
  /// Nothing said belongs to a page any more.
  void Deselect() { active_ = false; }
  /// The page now read is the `sheet`-th of a file of `sheets`.
  void Setsheet(int sheet, int sheets);
  void Setstarted(bool started) { Current().started = started; }
  /// Verdicts are said from now on (the page's cells are done).
  void Collect(bool collecting) { collecting_ = collecting; }
  /// A status text (percent -1 for an error). Returns false for a text said
  /// already (as a status line would not show it again).
  bool Onstatus(const char* text, int percent);
  bool Collecting() const { return collecting_; }
  /// A slot changed.
  void Onfileinfo(int slot, const t_fproc& fp);
  /// The page's job has ended: counts its cells, closes the slot a repeated
  /// page opened, stops the clock.
  void Endpage();
  /// The job has ended: says why each file not saved was not.
  void Finish();

  bool Haspage() const { return active_ && current_ < outcome_.pages.size(); }
  t_pageoutcome& Current() { return outcome_.pages[current_]; }
  std::size_t Currentindex() const { return current_; }
  t_outcome& Outcome() { return outcome_; }
  const t_outcome& Outcome() const { return outcome_; }
  /// The slot's file record, -1 when none.
  int Fileofslot(int slot) const { return slot >= 0 && slot < NFILE ? activefile_[static_cast<std::size_t>(slot)] : -1; }

 private:
  void Countpage();

  t_outcome outcome_;
  std::array<int, NFILE> activefile_{-1, -1, -1, -1, -1};  // file record of each slot
  bool restoreonce_ = true;
  std::size_t forgotten_ = 0;
  std::size_t filessaved_ = 0;
  std::size_t current_ = 0;
  bool active_ = false;
  bool collecting_ = false;
  std::string lasttext_;  // the status as last said, for saying each text once
  int lastpercent_ = 0;
  int closing_ = -1;       // the file whose slot emptied last: saved once "File saved" follows
  int missingonpage_ = 0;  // the current page's data blocks still missing in its slot
  double started_ = 0;
};

}  // namespace gs
