#include "base/workerpool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace gs {

namespace {

constexpr int MAX_THREADS = 256;

std::atomic<int> chosenthreads{0};

int Defaultthreads() {
  if (const char* env = std::getenv("GLYPHSAFE_THREADS"); env != nullptr) {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && n >= 1 && n <= MAX_THREADS) return static_cast<int>(n);
  }
  // The cores this process may run on (taskset, a container's CPU set), not
  // every core of the machine: more threads than cores only take turns.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return std::clamp(CPU_COUNT(&allowed), 1, MAX_THREADS);
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, MAX_THREADS);
}

}  // namespace

t_workerpool::t_workerpool(int nthreads) {
  const int n = std::clamp(nthreads, 1, MAX_THREADS);
  threads_.reserve(static_cast<std::size_t>(n));
  // Threads the system refuses (an address-space limit) are done without;
  // with none at all the caller's thread runs every task.
  try {
    for (int i = 0; i < n; i++) threads_.emplace_back([this, i] { Work(i); });
  } catch (const std::system_error&) {
  }
}

t_workerpool::~t_workerpool() {
  own_.Cancel();
  {
    std::lock_guard<std::mutex> guard(lock_);
    quit_ = true;
  }
  wake_.notify_all();
  threads_.clear();  // joins
}

t_workbatch::~t_workbatch() { Cancel(); }

void t_workbatch::Start(t_workerpool& pool, int n, t_task task, bool yields) {
  Cancel();
  pool_ = &pool;
  if (pool.Threadless()) {
    {
      std::lock_guard<std::mutex> guard(pool.lock_);
      count_ = std::max(n, 0);
      done_.assign(static_cast<std::size_t>(count_), 1);
      next_ = count_;
      cancelled_ = false;
    }
    // Outside the lock, which the other users of the pool share.
    for (int i = 0; i < std::max(n, 0); i++) task(i, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(pool.lock_);
    task_ = std::move(task);
    count_ = std::max(n, 0);
    next_ = 0;
    cancelled_ = false;
    yields_ = yields;
    done_.assign(static_cast<std::size_t>(count_), 0);
    if (count_ > 0) pool.Queue(this).push_back(this);
  }
  pool.wake_.notify_all();
}

bool t_workbatch::Waitfor(int index, std::chrono::steady_clock::time_point deadline) {
  if (pool_ == nullptr) return false;
  std::unique_lock<std::mutex> guard(pool_->lock_);
  auto over = [&] {
    if (index < 0 || index >= count_) return true;
    // Cancelled: it has finished or never will begin.
    return done_[static_cast<std::size_t>(index)] != 0 || cancelled_;
  };
  waitingfor_ = index;
  pool_->finished_.wait_until(guard, deadline, over);
  waitingfor_ = -1;
  return index >= 0 && index < count_ && done_[static_cast<std::size_t>(index)] != 0;
}

void t_workbatch::Runall(t_workerpool& pool, int n, t_task task) {
  Start(pool, n, std::move(task));
  for (int i = 0; i < n; i++) Waitfor(i, std::chrono::steady_clock::time_point::max());
}

void t_workbatch::Cancel() {
  if (pool_ == nullptr) return;
  t_workerpool& pool = *pool_;
  std::unique_lock<std::mutex> guard(pool.lock_);
  next_ = count_;
  cancelled_ = true;
  std::erase(pool.Queue(this), this);
  cancelling_ = true;
  pool.finished_.wait(guard, [&] { return running_ == 0; });
  cancelling_ = false;
  task_ = nullptr;
  // Over: the pool may go before the batch does.
  pool_ = nullptr;
  pool.finished_.notify_all();
}

void t_workerpool::Work(int worker) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [&] { return quit_ || !queued_.empty() || !yielding_.empty(); });
    if (quit_) return;
    // The batches take turns, a task each, so that one started later is not
    // held up until every task of the others has begun.
    std::deque<t_workbatch*>& queue = !queued_.empty() ? queued_ : yielding_;
    t_workbatch& batch = *queue.front();
    queue.pop_front();
    const int index = batch.next_++;
    if (batch.next_ < batch.count_) queue.push_back(&batch);
    batch.running_++;
    // The task (and the batch) stay valid while a task of it runs: Start,
    // Cancel and the batch's end wait.
    const t_workbatch::t_task& task = batch.task_;
    guard.unlock();
    task(index, worker);
    guard.lock();
    batch.running_--;
    batch.done_[static_cast<std::size_t>(index)] = 1;
    if (batch.waitingfor_ == index || (batch.cancelling_ && batch.running_ == 0)) finished_.notify_all();
  }
}

int Workerthreads() {
  const int n = chosenthreads.load();
  return n > 0 ? n : Defaultthreads();
}

void Setworkerthreads(int n) { chosenthreads.store(std::clamp(n, 0, MAX_THREADS)); }

t_workerpool& Sizedpool(std::unique_ptr<t_workerpool>& pool) {
  const int n = Workerthreads();
  if (!pool || pool->Size() != n) {
    pool.reset();
    pool = std::make_unique<t_workerpool>(n);
  }
  return *pool;
}

std::shared_ptr<t_workerpool> Sharedpool() {
  static std::mutex lock;
  static std::shared_ptr<t_workerpool> pool;
  const int n = Workerthreads();
  std::lock_guard<std::mutex> guard(lock);
  if (!pool || pool->Size() != n) pool = std::make_shared<t_workerpool>(n);
  return pool;
}

void Runshared(int n, const t_workbatch::t_task& task) {
  if (Workerthreads() > 1 && n > 1) {
    const std::shared_ptr<t_workerpool> pool = Sharedpool();
    t_workbatch batch;
    batch.Runall(*pool, n, task);
  } else {
    for (int i = 0; i < n; i++) task(i, 0);
  }
}

}  // namespace gs
