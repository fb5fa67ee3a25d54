#pragma once
// A fixed set of worker threads shared by batches of tasks: a batch runs task
// i for i = 0, 1, ..., n - 1, each taken by the next free worker in rising
// order, and batches of several users run side by side, their tasks handed
// out in turn. The caller owns the results (one slot per task); waiting for a
// task makes what it wrote visible to the waiting thread.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gs {

class t_workerpool;

/// One batch of tasks on a pool. Its owner starts, waits for and cancels it
/// from one thread at a time; destroying it cancels it.
class t_workbatch {
 public:
  /// task(index, worker): worker is 0..Size()-1 of the pool, so that
  /// per-worker buffers can be kept by the caller.
  using t_task = std::function<void(int index, int worker)>;

  t_workbatch() = default;
  ~t_workbatch();
  t_workbatch(const t_workbatch&) = delete;
  t_workbatch& operator=(const t_workbatch&) = delete;

  /// Starts n tasks on `pool`, which must outlive the batch, its next Start
  /// or its Cancel; a batch of these still running is cancelled first. A pool without
  /// workers runs the whole batch on the calling thread before this returns.
  /// A batch that yields hands out a task only while no other batch waits:
  /// long work that short batches started beside it should not wait behind.
  void Start(t_workerpool& pool, int n, t_task task, bool yields = false);
  /// Waits until task `index` has finished or `deadline` passed; true when
  /// it has finished. False at once for an index outside the batch or when
  /// the batch was cancelled before the task began.
  bool Waitfor(int index, std::chrono::steady_clock::time_point deadline);
  /// Runs n tasks and returns when all have finished.
  void Runall(t_workerpool& pool, int n, t_task task);
  /// No further task of the batch begins; returns once those running ended.
  void Cancel();

 private:
  friend class t_workerpool;
  t_workerpool* pool_ = nullptr;
  // Guarded by the pool's lock.
  t_task task_;
  std::vector<char> done_;  // per task of the batch
  int count_ = 0;           // tasks in the batch
  int next_ = 0;            // next task to hand out
  int running_ = 0;         // tasks being run
  bool cancelled_ = false;  // no task of the batch begins any more
  bool yields_ = false;     // queued behind the batches that do not
  // What the owner waits for, so that a worker wakes it only then: the task
  // (-1: none), or the end of the tasks running once cancelled.
  int waitingfor_ = -1;
  bool cancelling_ = false;
};

class t_workerpool {
 public:
  using t_task = t_workbatch::t_task;

  explicit t_workerpool(int nthreads);
  ~t_workerpool();
  t_workerpool(const t_workerpool&) = delete;
  t_workerpool& operator=(const t_workerpool&) = delete;

  /// Workers running; 0 when the system gave none, and then a batch runs
  /// whole on the thread that starts it.
  int Size() const { return std::max(static_cast<int>(threads_.size()), 1); }

  /// The pool's own batch, for a single user: Start cancels the one before.
  void Start(int n, t_task task) { own_.Start(*this, n, std::move(task)); }
  bool Waitfor(int index, std::chrono::steady_clock::time_point deadline) { return own_.Waitfor(index, deadline); }
  void Runall(int n, t_task task) { own_.Runall(*this, n, std::move(task)); }
  void Cancel() { own_.Cancel(); }

 private:
  friend class t_workbatch;
  void Work(int worker);
  bool Threadless() const { return threads_.empty(); }
  std::deque<t_workbatch*>& Queue(const t_workbatch* batch) { return batch->yields_ ? yielding_ : queued_; }

  std::mutex lock_;
  std::condition_variable wake_;      // workers: a batch began or quit
  std::condition_variable finished_;  // batch owners: a task finished or a batch ended
  // Batches with tasks to hand out, served in turn; the yielding ones only
  // when no other waits.
  std::deque<t_workbatch*> queued_, yielding_;
  bool quit_ = false;
  std::vector<std::jthread> threads_;
  t_workbatch own_;  // destroyed (cancelled) before the threads are joined
};

/// The number of worker threads decoding and encoding use: the one given to
/// Setworkerthreads, else the environment's GLYPHSAFE_THREADS (1..256), else
/// every core the calling thread may run on. 1 does all the work on the
/// calling thread.
int Workerthreads();
/// Sets the number of threads (1..256); 0 goes back to the default.
void Setworkerthreads(int n);

/// The pool held in `pool`, made on first use and remade when Workerthreads()
/// changed (the old one finished first).
t_workerpool& Sizedpool(std::unique_ptr<t_workerpool>& pool);

/// The one pool that decoding and encoding share, made on first use and
/// remade when Workerthreads() changed; a user keeps the pool it started a
/// batch on until the batch is over, so that a remade pool never pulls the
/// workers from under it.
std::shared_ptr<t_workerpool> Sharedpool();

/// Runs task(i, worker) for i = 0 .. n - 1 on the shared pool, as a batch of
/// its own, and returns when all have finished; with one worker thread (or
/// one task) all on the calling thread, as worker 0.
void Runshared(int n, const t_workbatch::t_task& task);

}  // namespace gs
