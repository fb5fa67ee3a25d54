#pragma once
// The outcome of a job started by a control command, taken on the main
// thread the moment the job ends, before anything else can start or change.
// Shared by the command (which may stop waiting) and the main loop.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/outcome.h"
#include "app/snapshot.h"

namespace gs {

struct t_jobend {
  std::array<int, NFILE> before{};  // each slot's ndata (-1 unused) when the job started
  unsigned stopsbefore = 0;         // Stopsdone() when the job started
  // A decode's save_to is the auto-save path for that decode only: what it
  // replaced comes back when the job ends.
  bool restoreautosave = false;
  std::string autosavebefore, autosavedecode;
  std::size_t firstpage = 0;        // the pages the main loop's run had read before the job
  std::size_t savedbefore = 0;      // the files it had saved before the job

  // Filled on the main thread when the job has ended.
  std::shared_ptr<const t_snapshot> snapshot;
  std::vector<std::uint8_t> qualitymap;  // row by row, nx x ny cells
  int qualitynx = 0, qualityny = 0;      // 0 when there is no map
  std::vector<std::string> pagefiles;    // bitmap files the encoding job wrote, in page order
  bool finished = false;                 // the encoding job ran through its last step
  std::string outfile;                   // where the last restored file went
  bool stopped = false;                  // a stop request ended the job
  t_outcome outcome;                     // the pages the decoding job read, and the files met
  std::size_t filessaved = 0;            // files the decoding job saved itself (autosave)

  std::mutex lock;
  std::condition_variable endedsignal;
  bool ended = false;
};

/// Main thread: notes in `end` how things stand as a job starts (the slots,
/// the stops, the main loop's run), so that what it ends with is the job's.
void Notejobstart(t_jobend& end);

/// Main thread: runs request `kind` (decode, encode or print) with its paths
/// and, when the job has started, has `end` filled once it ends. Returns
/// the request's result (0 when the job started). Notes the slots first. A
/// decode's second path (save_to) is the auto-save path until the job ends.
int Startwatchedjob(int kind, const std::string& path, const std::string& path2, const std::shared_ptr<t_jobend>& end);

/// Main thread: fills `end` now, from the state as it is.
void Filljobend(t_jobend& end);

/// Main thread: has `end` filled once neither job is active any more.
void Watchjobend(const std::shared_ptr<t_jobend>& end);

/// Main thread: true while a job a client started has not ended.
bool Controlclientjob();

/// Waits at most `timeout_ms` for `end` to be filled. True when it was.
bool Waitjobend(t_jobend& end, int timeout_ms);

/// True when slot `v` holds a file that the job completed: its blocks all
/// there, fewer of them `before` it (-1: the slot was free). Recovery pages
/// complete no file of their own: they are held for the one they belong to.
bool Completedbyjob(const t_slotview& v, int before);

/// What became of a decode that ran, as the "outcome" member says it:
/// "stopped", "restored" (it completed a file; `restored`: one saved since), "page_failed"
/// (nothing read, or the decoder reported an error), "incomplete" (every page
/// of a file it added to is read, yet blocks are missing) or "page_read".
const char* Decodeoutcome(const t_jobend& end, const t_snapshot& s, bool restored);

/// What became of an encode or print job that ran: "written", or by the
/// `pages` it wrote "partly_written", else "stopped" or "failed".
const char* Encodeoutcome(const t_jobend& end, int pages);

}  // namespace gs
