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
  std::size_t firstpage = 0;        // the pages the main loop's run had read before the job

  // Filled on the main thread when the job has ended.
  std::shared_ptr<const t_snapshot> snapshot;
  std::vector<std::uint8_t> qualitymap;  // row by row, nx x ny cells
  int qualitynx = 0, qualityny = 0;      // 0 when there is no map
  std::vector<std::string> pagefiles;    // bitmap files the encoding job wrote, in page order
  bool finished = false;                 // the encoding job ran through its last step
  std::string outfile;                   // where the last restored file went
  t_outcome outcome;                     // the pages the decoding job read, and the files met

  std::mutex lock;
  std::condition_variable endedsignal;
  bool ended = false;
};

/// Main thread: runs request `kind` (decode, encode or print) with its paths
/// and, when the job has started, has `end` filled once it ends. Returns
/// the request's result (0 when the job started). Notes the slots first.
int Startwatchedjob(int kind, const std::string& path, const std::string& path2, const std::shared_ptr<t_jobend>& end);

/// Main thread: fills `end` now, from the state as it is.
void Filljobend(t_jobend& end);

/// Main thread: has `end` filled once neither job is active any more.
void Watchjobend(const std::shared_ptr<t_jobend>& end);

/// Main thread: true while a job a client started has not ended.
bool Controlclientjob();

/// Waits at most `timeout_ms` for `end` to be filled. True when it was.
bool Waitjobend(t_jobend& end, int timeout_ms);

}  // namespace gs
