// The worker pool: every task of a batch runs once, waiting for one makes its
// result visible, a cancelled batch begins no further task, batches share the
// workers, and the thread count follows its setting.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "base/workerpool.h"

namespace gs {
namespace {

using namespace std::chrono_literals;

TEST(Workerpool, everyTaskRunsOnceOnAWorkerOfThePool) {
  t_workerpool pool(4);
  ASSERT_EQ(pool.Size(), 4);
  std::vector<int> ran(1000, 0), by(1000, -1);
  pool.Runall(1000, [&](int i, int worker) {
    ran[static_cast<std::size_t>(i)]++;
    by[static_cast<std::size_t>(i)] = worker;
  });
  for (int i = 0; i < 1000; i++) {
    EXPECT_EQ(ran[static_cast<std::size_t>(i)], 1) << i;
    EXPECT_GE(by[static_cast<std::size_t>(i)], 0);
    EXPECT_LT(by[static_cast<std::size_t>(i)], 4);
  }
}

TEST(Workerpool, waitingForATaskSeesWhatItWrote) {
  t_workerpool pool(3);
  std::vector<int> out(64, 0);
  pool.Start(64, [&](int i, int) { out[static_cast<std::size_t>(i)] = i * i; });
  for (int i = 0; i < 64; i++) {
    ASSERT_TRUE(pool.Waitfor(i, std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(out[static_cast<std::size_t>(i)], i * i);
  }
  EXPECT_FALSE(pool.Waitfor(64, std::chrono::steady_clock::now()));  // outside the batch
}

TEST(Workerpool, aCancelledBatchBeginsNoFurtherTask) {
  t_workerpool pool(2);
  std::atomic<int> begun{0};
  pool.Start(1000, [&](int, int) {
    begun++;
    std::this_thread::sleep_for(1ms);
  });
  std::this_thread::sleep_for(5ms);
  pool.Cancel();
  const int after = begun.load();
  EXPECT_LT(after, 1000);
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(begun.load(), after);
  // A task never begun is never finished; waiting for it ends at once.
  EXPECT_FALSE(pool.Waitfor(999, std::chrono::steady_clock::now() + 10s));
  // The pool takes the next batch.
  std::atomic<int> second{0};
  pool.Runall(10, [&](int, int) { second++; });
  EXPECT_EQ(second.load(), 10);
}

TEST(Workerpool, batchesSideBySideTakeTurnsAndCancelAlone) {
  t_workerpool pool(2);
  std::atomic<int> begun{0};
  t_workbatch slow;
  slow.Start(pool, 1000, [&](int, int) {
    begun++;
    std::this_thread::sleep_for(1ms);
  });
  // A batch started later runs while the first still has tasks to begin.
  std::vector<int> out(10, 0);
  t_workbatch quick;
  quick.Runall(pool, 10, [&](int i, int) { out[static_cast<std::size_t>(i)] = i + 1; });
  for (int i = 0; i < 10; i++) EXPECT_EQ(out[static_cast<std::size_t>(i)], i + 1);
  EXPECT_LT(begun.load(), 1000);
  // Cancelling one leaves the other whole.
  std::vector<int> more(50, 0);
  quick.Start(pool, 50, [&](int i, int) { more[static_cast<std::size_t>(i)] = 1; });
  slow.Cancel();
  for (int i = 0; i < 50; i++) {
    EXPECT_TRUE(quick.Waitfor(i, std::chrono::steady_clock::now() + 10s)) << i;
    EXPECT_EQ(more[static_cast<std::size_t>(i)], 1) << i;
  }
  EXPECT_FALSE(slow.Waitfor(999, std::chrono::steady_clock::now()));
}

// A yielding batch hands out no task while another batch has tasks to begin,
// and takes the worker back when that one is done.
TEST(Workerpool, aYieldingBatchWaitsWhileAnotherHasTasks) {
  t_workerpool pool(1);
  std::atomic<int> background{0}, searchbegun{0}, between{0};
  t_workbatch cells;
  cells.Start(
      pool, 400,
      [&](int, int) {
        const int s = searchbegun.load();
        if (s > 0 && s < 40) between++;
        background++;
        std::this_thread::sleep_for(50us);
      },
      true);
  std::this_thread::sleep_for(2ms);
  t_workbatch search;
  search.Start(pool, 40, [&](int, int) { searchbegun++; });
  for (int i = 0; i < 40; i++) ASSERT_TRUE(search.Waitfor(i, std::chrono::steady_clock::now() + 10s));
  EXPECT_EQ(between.load(), 0);
  EXPECT_LT(background.load(), 400) << "the search waited behind every cell";
  for (int i = 0; i < 400; i++) ASSERT_TRUE(cells.Waitfor(i, std::chrono::steady_clock::now() + 10s));
  EXPECT_EQ(background.load(), 400);
}

TEST(Workerpool, threadCountFollowsItsSetting) {
  Setworkerthreads(3);
  EXPECT_EQ(Workerthreads(), 3);
  std::unique_ptr<t_workerpool> pool;
  EXPECT_EQ(Sizedpool(pool).Size(), 3);
  Setworkerthreads(1);
  EXPECT_EQ(Sizedpool(pool).Size(), 1);
  // The shared pool is remade for a new count; one still held lives on.
  Setworkerthreads(2);
  const std::shared_ptr<t_workerpool> two = Sharedpool();
  EXPECT_EQ(two->Size(), 2);
  Setworkerthreads(3);
  EXPECT_EQ(Sharedpool()->Size(), 3);
  EXPECT_EQ(two->Size(), 2);
  Setworkerthreads(0);
  EXPECT_GE(Workerthreads(), 1);
}

// By default, as many threads as the cores the thread may run on (taskset);
// the environment's count goes first.
TEST(Workerpool, defaultCountIsTheCoresAllowed) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cores;
  for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; c++)
    if (CPU_ISSET(c, &all)) cores.push_back(c);
  const char* env = std::getenv("GLYPHSAFE_THREADS");
  const std::string saved = env != nullptr ? env : "";
  ::unsetenv("GLYPHSAFE_THREADS");
  Setworkerthreads(0);
  for (std::size_t n = 1; n <= cores.size(); n++) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t i = 0; i < n; i++) CPU_SET(cores[i], &some);
    ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(Workerthreads(), static_cast<int>(n));
  }
  ::setenv("GLYPHSAFE_THREADS", "5", 1);
  EXPECT_EQ(Workerthreads(), 5);
  ::sched_setaffinity(0, sizeof all, &all);
  if (env != nullptr)
    ::setenv("GLYPHSAFE_THREADS", saved.c_str(), 1);
  else
    ::unsetenv("GLYPHSAFE_THREADS");
}

}  // namespace
}  // namespace gs
