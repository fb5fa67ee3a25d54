#pragma once
// What the job runner hears of a job while it runs, beside the front end's
// hooks: every status text and every change of a file slot, on the main
// thread. Empty when no runner listens.

#include <functional>

namespace gs {

struct t_fproc;

struct t_jobwatch {
  /// Every Message (percent 0..100 as shown) and Reporterror (percent -1),
  /// also when no status line exists; texts held on a worker thread come when
  /// they are replayed.
  std::function<void(const char* text, int percent)> status;
  /// A file slot started, changed or was freed.
  std::function<void(int slot, const t_fproc* fp)> fileinfo;
};

/// The one watch; a runner installs its own and puts the one before back.
t_jobwatch& Jobwatch();

}  // namespace gs
