#pragma once
// The next page read and its grid searched on a thread of its own, while the
// job's thread reads the cells of the page before. Reading and the search
// touch only their own job (see t_loadinto) and the worker pool; what they
// report is held back and said when the page becomes the job, so that every
// page reports in its turn.

#include <functional>
#include <thread>
#include <vector>

#include "base/status.h"
#include "decoder/procdata.h"

namespace gs {

class t_pageahead {
 public:
  t_pageahead() = default;
  ~t_pageahead();  // waits for the thread
  t_pageahead(const t_pageahead&) = delete;
  t_pageahead& operator=(const t_pageahead&) = delete;

  /// Runs `read` (Decodebitmap or the like: 0 when it started a job) on a
  /// thread of its own into a job of its own, then that job's grid search up
  /// to the step that prepares the cells (6) or a failure (0). Nothing else
  /// may read a page or touch the waiting pages of a scan meanwhile. With one
  /// worker thread (Workerthreads) all this is done before Start returns. A
  /// page still held is dropped first.
  void Start(std::function<int()> read);
  /// True between Start and Take.
  bool Holding() const { return holding_; }
  /// Waits for the thread and moves its page into `pd` (the job, idle,
  /// released first): the views are cleared as the job's first step clears
  /// them, and the held reports are said, on this thread. Returns what `read`
  /// returned.
  int Take(t_procdata& pd);

 private:
  void Readandsearch();

  std::function<int()> read_;
  std::jthread thread_;
  t_procdata page_;
  t_greypixels spare_;  // the image of the job taken over, for the next page to read into
  int started_ = -1;      // what read_ returned
  bool cleared_ = false;  // the page reached step 1, whose views the search leaves alone
  bool holding_ = false;
  std::vector<t_statusevent> said_;
};

}  // namespace gs
