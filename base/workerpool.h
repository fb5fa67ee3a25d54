#pragma once
// A fixed set of worker threads that run the tasks of one batch at a time:
// task i for i = 0, 1, ..., n - 1, each taken by the next free worker, in
// rising order. The caller owns the results (one slot per task); waiting for
// a task makes what it wrote visible to the waiting thread.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gs {

class t_workerpool {
 public:
  /// task(index, worker): worker is 0..Size()-1, so that per-worker buffers
  /// can be kept by the caller.
  using t_task = std::function<void(int index, int worker)>;

  explicit t_workerpool(int nthreads);
  ~t_workerpool();
  t_workerpool(const t_workerpool&) = delete;
  t_workerpool& operator=(const t_workerpool&) = delete;

  /// Workers running; 0 when the system gave none, and then Start runs the
  /// whole batch on the calling thread before it returns.
  int Size() const { return std::max(static_cast<int>(threads_.size()), 1); }

  /// Starts a batch of n tasks; a batch still running is cancelled first.
  void Start(int n, t_task task);
  /// Waits until task `index` has finished or `deadline` passed; true when
  /// it has finished. False at once for an index outside the batch or when
  /// the batch was cancelled before the task began.
  bool Waitfor(int index, std::chrono::steady_clock::time_point deadline);
  /// Runs n tasks and returns when all have finished.
  void Runall(int n, t_task task);
  /// No further task of the batch begins; returns once those running ended.
  void Cancel();

 private:
  void Work(int worker);

  std::mutex lock_;
  std::condition_variable wake_;      // workers: a batch began or quit
  std::condition_variable finished_;  // callers: a task finished or the batch ended
  t_task task_;
  std::vector<char> done_;  // per task of the batch
  int count_ = 0;           // tasks in the batch
  int next_ = 0;            // next task to hand out
  int running_ = 0;         // tasks being run
  bool cancelled_ = false;  // no task of the batch begins any more
  bool quit_ = false;
  std::vector<std::jthread> threads_;
};

/// The number of worker threads decoding and encoding use: the one given to
/// Setworkerthreads, else the environment's GLYPHSAFE_THREADS (1..256), else
/// every core. 1 does all the work on the calling thread.
int Workerthreads();
/// Sets the number of threads (1..256); 0 goes back to the default.
void Setworkerthreads(int n);

/// The pool held in `pool`, made on first use and remade when Workerthreads()
/// changed (the old one finished first). Each user keeps its own, so that a
/// batch of one never cancels another's.
t_workerpool& Sizedpool(std::unique_ptr<t_workerpool>& pool);

}  // namespace gs
