#pragma once
// What the job runner hears of a job while it runs, beside the front end's
// hooks: every status text and every change of a file slot, on the thread
// that runs the job. Empty when no runner listens.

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

/// The watch of the calling thread's job: only the thread that installed it
/// hears it (a status said on another thread goes by), so it is read and
/// changed on that thread alone. Made and dropped on that thread, innermost
/// first.
class t_jobwatchscope {
 public:
  explicit t_jobwatchscope(t_jobwatch watch);
  ~t_jobwatchscope();  // the watch before is back
  t_jobwatchscope(const t_jobwatchscope&) = delete;
  t_jobwatchscope& operator=(const t_jobwatchscope&) = delete;

 private:
  t_jobwatch previous_;
  bool previousowned_;
};

/// The watch when the calling thread installed it, else null.
const t_jobwatch* Jobwatchhere();

}  // namespace gs
