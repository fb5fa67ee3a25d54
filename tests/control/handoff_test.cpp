// Handing requests to the main thread: results, time-outs that leave the
// record to whichever side finishes last, the closed loop, the busy check
// made again on the main thread.

#include "control/handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/mainloop.h"
#include "decoder/procdata.h"
#include "encoder/printdata.h"

namespace gs {
namespace {

// Turns the loop on a thread of its own, as the main thread would.
class Mainthread {
 public:
  Mainthread()
      : thread_([this] {
          while (!stop_) Mainloopturn();
        }) {}
  ~Mainthread() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Handoff, resultsComeBackAndUnknownKindsGiveMinusOne) {
  Mainthread main;
  EXPECT_EQ(Runonmainthread([] { return 42; }, 5000), 42);
  EXPECT_EQ(run_main_t(0, nullptr, nullptr, 0, 5000), -1);
  EXPECT_EQ(run_main_t(12, "x", "y", 3, 5000), -1);
  EXPECT_EQ(run_main_t(REQ_STOP, nullptr, nullptr, 0, 5000), 0);
}

TEST(Handoff, aRequestThatTimedOutBeforeItStartedNeverRuns) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(Runonmainthread(
                [ran] {
                  *ran = true;
                  return 0;
                },
                10),
            HANDOFF_TIMEOUT);
  {
    Mainthread main;
    EXPECT_EQ(Runonmainthread([] { return 1; }, 5000), 1);  // the skipped one went before it
  }
  EXPECT_FALSE(*ran);
}

TEST(Handoff, aRequestThatTimedOutWhileRunningIsReleasedByTheMainThread) {
  Mainthread main;
  auto finished = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(Runonmainthread(
                [finished] {
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
                  *finished = true;
                  return 7;
                },
                10),
            HANDOFF_TIMEOUT);
  EXPECT_EQ(Runonmainthread([] { return 0; }, 5000), 0);
  EXPECT_TRUE(*finished);
}

TEST(Handoff, aClosingLoopRefusesAtOnce) {
  Postquit();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_main_t(REQ_STOP, nullptr, nullptr, 0, 60000), HANDOFF_NOWINDOW);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  Runmainloop();  // spends the quit
}

TEST(Handoff, jobRequestsCheckTheBusyStateAgainOnTheMainThread) {
  procdata.step = 3;  // a decode runs (never stepped here)
  for (const int kind : {REQ_DECODE, REQ_ENCODE, REQ_PRINT, REQ_SAVE, REQ_DISCARD}) {
    EXPECT_EQ(Controlrunrequest(kind, "/nonexistent", "", 0), HANDOFF_BUSY) << kind;
  }
  EXPECT_EQ(printdata.step, 0) << "no encoding started";
  EXPECT_EQ(Controlrunrequest(REQ_STOP, "", "", 0), 0);
  EXPECT_EQ(procdata.step, 0);
}

}  // namespace
}  // namespace gs
