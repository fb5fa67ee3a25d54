#pragma once
// The one place that runs a decoding or an encoding job to its end, step by
// step, for every front end: the command line, the control commands, the
// main loop's queue and the check of written pages. Front ends install hooks
// for what is theirs (progress, a question, a report line) and report from
// the outcome.

#include <functional>
#include <span>
#include <string>

#include "app/outcome.h"
#include "base/jobwatch.h"

namespace gs {

struct t_printdata;

/// True while pages of a multi-page scan wait: they come before the next input.
bool Pagewaiting();
/// Starts the next page: the next waiting page of a multi-page scan, else the
/// first page of `input`. Returns 0 when a page started.
int Readnextpage(const std::string& input);

struct t_decodehooks {
  /// A file is restored once: a later page of it is a repeat, whose slot is
  /// emptied again (a run over given pages). Off, a file met again after its
  /// slot was emptied is a new one (the main loop's long life).
  bool restoreonce = true;
  /// Pages kept in the outcome, the oldest forgotten first; 0 keeps all.
  std::size_t keeppages = 0;
  /// Progress of the page being read (the status texts with a percentage).
  std::function<void(const char* text, int percent)> progress;
  /// A page is done (its verdict said); false ends the run after it.
  std::function<bool(const t_outcome& outcome, std::size_t page)> pagedone;
  /// A complete file could not be decrypted: ask for the password again?
  std::function<bool(const t_fileoutcome& file)> askagain;
  /// Polled between steps: true stops the job.
  std::function<bool()> cancelled;
};

/// Decodes pages and keeps the outcome. While one lives it listens to the
/// jobs of the thread that made it (t_jobwatchscope); the watch before it is
/// put back when it goes.
class t_decoderun {
 public:
  explicit t_decoderun(t_decodehooks hooks = {});
  ~t_decoderun();
  t_decoderun(const t_decoderun&) = delete;
  t_decoderun& operator=(const t_decoderun&) = delete;

  /// Decodes `inputs` in order, every page of a multi-page file after its
  /// first, on this thread to the end; the next page is read and searched
  /// beside the one whose cells are read. The decoder must be idle.
  void Run(std::span<const std::string> inputs);

  /// For a loop that makes one step a turn: starts the next waiting page of
  /// a multi-page scan; false when none waits.
  bool Startwaitingpage();
  /// Starts decoding `path`; returns what Decodebitmap returned.
  int Startinput(const char* path);
  /// One step of the job; the page is closed once the job has ended.
  void Step();
  /// Closes the page whose job has ended outside Step (stopped).
  void Settle();

  const t_outcome& Outcome() const { return recorder_.Outcome(); }
  /// Pages read in the whole life of the run: where the pages of a job
  /// started now will begin (less Forgotten).
  std::size_t Pagesread() const { return recorder_.Forgotten() + recorder_.Outcome().pages.size(); }
  std::size_t Forgotten() const { return recorder_.Forgotten(); }
  /// Files saved so far in the life of the run.
  std::size_t Filessaved() const { return recorder_.Filessaved(); }
  /// The file record of what `slot` holds, -1 when none.
  int Fileofslot(int slot) const { return recorder_.Fileofslot(slot); }
  t_outcome& Outcome() { return recorder_.Outcome(); }

 private:
  t_jobwatch Listener();
  void Openpage(const std::string& path);
  void Endpage();
  void Closepage();
  void Askpasswords();
  bool Decodetaken(int started);

  t_decodehooks hooks_;
  t_outcomerecorder recorder_;
  t_jobwatchscope watch_;
  bool open_ = false;     // a page is being read
  bool stepped_ = false;  // Step has run on it
};

/// The run of the main loop's decoding jobs, whoever starts them. Made on
/// the main thread (its first call), which it listens to.
t_decoderun& Mainrun();

/// What an encoding job came to.
struct t_encodeoutcome {
  bool written = false;  // the job ran through its last step
  bool stopped = false;  // cancelled, or given up while memory stayed short
};

struct t_encodehooks {
  /// Polled between steps: true stops the job.
  std::function<bool()> cancelled;
  /// Something the user should know that is not an error.
  std::function<void(const char* text)> warning;
};

/// Runs the encoding job of `pd` (started) to its end on this thread.
t_encodeoutcome Runencodejob(t_printdata& pd, const t_encodehooks& hooks);

}  // namespace gs
