// The main loop: requests before job steps, decoding before encoding, queued
// files only when both jobs are idle, quitting, and the order of start and end.

#include "app/mainloop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/inputqueue.h"
#include "app/snapshot.h"
#include "base/settings.h"
#include "common/tempdir.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "decoder/scanpages.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"

namespace gs {
namespace {

// Each fake only writes to log_ and changes a step number, so the order of entries in log_ is the
// order in which the loop acted. A step number of 0 means that the job is idle.
class Mainlooptest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the first hook is replaced. TearDown puts the whole set back, so a test may
    // override further hooks without undoing them itself.
    saved_ = Loopjobs();
    Openmainloop();  // an earlier Runapplication closed it
    Clearqueue();
    procdata.step = 0;
    printdata.step = 0;
    // Fake jobs that take as many steps as their step number says.
    Loopjobs().decodestep = [this] {
      log_.push_back("decode");
      // Counting down makes the job last as many turns as its number: 2 takes two steps, and at 0
      // the loop sees it idle.
      procdata.step--;
    };
    Loopjobs().encodestep = [this] {
      log_.push_back("encode");
      printdata.step--;
    };
    Loopjobs().decode = [this](const char* path) {
      log_.push_back(std::string("start ") + path);
      // A started file needs exactly one further step, so the tests can count turns.
      procdata.step = 1;
    };
    Loopjobs().encode = [this](const char* path) {
      log_.push_back(std::string("print ") + path);
      printdata.step = 1;
    };
  }
  void TearDown() override {
    // The hooks capture this and, in some tests, locals of the test body that are already gone
    // here. They have to be replaced before anything can call them again.
    Loopjobs() = saved_;
    Clearqueue();
    procdata.step = 0;
    printdata.step = 0;
  }
  // Mainloopturn returns false once a quit is pending, so a stray quit fails here. The assertion
  // leaves only this helper; the test itself goes on.
  void Turns(int n) {
    for (int i = 0; i < n; i++) ASSERT_TRUE(Mainloopturn());
  }

  t_loopjobs saved_;
  std::vector<std::string> log_;
};

TEST_F(Mainlooptest, requestsFirstThenOneStepPerTurnDecodingBeforeEncodingThenTheQueue) {
  procdata.step = 2;
  printdata.step = 1;
  Addfiletoqueue("/p.bmp", QUEUE_DECODE);
  Postrequest([this] { log_.push_back("request 1"); });
  Postrequest([this] { log_.push_back("request 2"); });
  // Each request takes a turn of its own: two turns for the requests, two for the decoding steps,
  // and the fifth for the encoding step and the start of the file.
  Turns(5);
  // The turn whose step leaves both jobs idle starts the queued file too.
  EXPECT_EQ(log_, (std::vector<std::string>{"request 1", "request 2", "decode", "decode", "encode", "start /p.bmp"}));
}

TEST_F(Mainlooptest, queuedFilesStartOneAtATimeInOrderWhenBothJobsAreIdle) {
  printdata.step = 1;
  Addfiletoqueue("/a.bmp", QUEUE_DECODE);
  Addfiletoqueue("/b.txt", QUEUE_ENCODE);
  Addfiletoqueue("/c.bmp", QUEUE_DECODE);
  // Each turn ends one job and starts the next file: encode and a.bmp, decode and b.txt, encode
  // and c.bmp. The step of c.bmp is left for the turns below.
  Turns(3);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"encode", "start /a.bmp", "decode", "print /b.txt", "encode", "start /c.bmp"}));
  // A request waits for no job: it comes before the next step.
  Postrequest([this] { log_.push_back("request"); });
  Turns(2);
  EXPECT_EQ(log_.back(), "decode");
  EXPECT_EQ(log_[log_.size() - 2], "request");
}

TEST_F(Mainlooptest, quitPostedFromAnotherThreadEndsTheLoopAfterEarlierRequests) {
  int ran = 0;
  std::thread poster([&ran] {
    // The requests are posted on the other thread but run inside Runmainloop on this one, so ran
    // needs no lock.
    for (int i = 0; i < 200; i++) Postrequest([&ran] { ran++; });
    Postquit();
  });
  Runmainloop();
  poster.join();
  EXPECT_EQ(ran, 200);
  // The quit is spent: the next loop waits for a new one.
  Postrequest([] { Postquit(); });
  Runmainloop();
}

TEST_F(Mainlooptest, pagesOfAMultiPageScanStartInOrderBeforeTheNextQueuedFile) {
  test::Tempdir dir;
  const std::string tiff = dir.File("pages.tif");
  // The same picture twice gives a TIFF of two pages, which only the page number can tell apart.
  ASSERT_EQ(std::system(("MAGICK_THREAD_LIMIT=1 convert " GS_REFERENCE_DIR "/small.bmp " GS_REFERENCE_DIR
                         "/small.bmp -compress LZW '" + tiff + "'").c_str()),
            0);
  Loopjobs().decode = [this](const char* path) {
    log_.push_back(std::string("start ") + std::filesystem::path(path).filename().string());
    // The real decoder opens the TIFF here, so that the loop has a second page to go on to. That
    // page starts without another call of this hook, hence the single start entry in the log.
    Decodebitmap(path);
  };
  Loopjobs().decodestep = [this] {
    log_.push_back("decode page " + std::to_string(Lastscanposition().page));
    // Ends the page at its first step, whatever work the real decoder has left.
    procdata.step = 0;
  };
  Addfiletoqueue(tiff.c_str(), QUEUE_DECODE);
  Addfiletoqueue("/next.bmp", QUEUE_DECODE);
  Turns(4);
  EXPECT_EQ(log_, (std::vector<std::string>{"start pages.tif", "decode page 1", "decode page 2", "start next.bmp"}));
  // The real decoder was started in this test, and TearDown only sets its step number to 0.
  Freeprocdata(procdata);
}

TEST_F(Mainlooptest, startAndShutDownHappenInOrder) {
  std::vector<std::string> order;
  // Cleared so that the run has to set up the print settings itself.
  pagesetup.initialized = false;
  Loopjobs().freedecoder = [&order] {
    order.push_back("free decoder");
    // Compares the whole array: a wipe that only put a terminator in front would leave the rest of
    // the password and fail.
    EXPECT_EQ(std::memcmp(password, std::string(sizeof password, '\0').data(), sizeof password), 0);
    EXPECT_NE(printdata.step, 0) << "the encoder is released after the decoder";
  };
  t_lifecycle life;
  life.loadsettings = [&order] {
    order.push_back("load");
    EXPECT_FALSE(pagesetup.initialized);
    // Posted while loading but run only by the loop, so it sees what the start has set up in
    // between.
    Postrequest([&order] {
      order.push_back(pagesetup.initialized ? "run with print settings" : "run without print settings");
      Copytext(password, sizeof password, "secret");
      // With an encodestep that does nothing, this job stays at 3 until shut-down ends it; the
      // check for 0 at the end relies on that.
      printdata.step = 3;
      Postquit();
    });
  };
  life.savesettings = [&order] {
    order.push_back("save");
    EXPECT_STREQ(password, "secret") << "settings are saved before the password is wiped";
  };
  Loopjobs().encodestep = [] {};  // the encoder never finishes by itself
  EXPECT_EQ(Runapplication(life), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"load", "run with print settings", "save", "free decoder"}));
  EXPECT_EQ(printdata.step, 0);
}

TEST_F(Mainlooptest, aFrontEndCreatesItsWindowStartsAndRunsItsOwnLoop) {
  std::vector<std::string> order;
  t_lifecycle life;
  life.loadsettings = [&order] { order.push_back("load"); };
  life.createwindow = [&order] {
    order.push_back("window");
    return 0;
  };
  life.started = [&order] {
    order.push_back(pagesetup.initialized ? "started after print settings" : "too early");
    return 0;
  };
  life.runloop = [&order] {
    order.push_back("own loop");
    EXPECT_FALSE(Mainloophaswork());
    Addfiletoqueue("/q.bmp", QUEUE_DECODE);
    EXPECT_TRUE(Mainloophaswork());
    EXPECT_TRUE(Mainloopturn(false));  // starts the file
    EXPECT_TRUE(Mainloophaswork());
    // Ends the job by hand, so no decode entry appears in the log.
    procdata.step = 0;
    EXPECT_FALSE(Mainloophaswork());
    Postquit();
    // A pending quit counts as work. A front end that turns the loop only when there is work would
    // otherwise never notice it.
    EXPECT_TRUE(Mainloophaswork());
    // False reports the quit but does not use it up, which is why Runmainloop has to follow.
    EXPECT_FALSE(Mainloopturn(false));
    Runmainloop();  // spends the quit
  };
  life.savesettings = [&order] { order.push_back("save"); };
  pagesetup.initialized = false;
  EXPECT_EQ(Runapplication(life), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"load", "window", "started after print settings", "own loop", "save"}));
  EXPECT_EQ(log_, (std::vector<std::string>{"start /q.bmp"}));

  // A window that cannot be made ends the run before anything is saved.
  order.clear();
  // The non-zero result becomes the result of the run, and neither the start hook nor the front
  // end's loop is called.
  life.createwindow = [] { return 1; };
  EXPECT_EQ(Runapplication(life), 1);
  EXPECT_EQ(order, (std::vector<std::string>{"load"}));
}

}  // namespace
}  // namespace gs

namespace gs {
namespace {

TEST_F(Mainlooptest, nothingRunsWhileAStepOrItsDialogIsOnTheStack) {
  printdata.step = 2;
  // The step opens a "dialog" whose event loop turns the main loop again.
  Loopjobs().encodestep = [this] {
    EXPECT_TRUE(Jobsteprunning());
    Postrequest([this] { log_.push_back("request"); });
    // The nested turns return true but run neither the request nor another step. A step entered
    // twice would count printdata.step down under the outer one.
    for (int i = 0; i < 3; i++) EXPECT_TRUE(Mainloopturn());
    log_.push_back("encode");
    printdata.step--;
  };
  Turns(1);
  EXPECT_EQ(log_, (std::vector<std::string>{"encode"}));
  // The waiting request takes this turn, so the second encoding step has not run yet.
  Turns(1);
  EXPECT_EQ(log_, (std::vector<std::string>{"encode", "request"}));
  EXPECT_FALSE(Jobsteprunning());
}

TEST_F(Mainlooptest, idleWatchersRunWhenTheJobEndsBeforeAQueuedFileStarts) {
  printdata.step = 2;
  Addfiletoqueue("/next.bmp", QUEUE_DECODE);
  Whenidle([this] { log_.push_back("idle"); });
  // The second turn does three things in order: it takes the last step, runs the watcher and
  // starts the file.
  Turns(2);
  EXPECT_EQ(log_, (std::vector<std::string>{"encode", "encode", "idle", "start /next.bmp"}));
}

TEST_F(Mainlooptest, everyTurnThatDidSomethingPublishesASnapshot) {
  const auto serial = [] { return Takesnapshot()->serial; };
  Turns(1);  // idle: nothing to publish
  const std::uint64_t before = serial();
  Turns(1);
  EXPECT_EQ(serial(), before);
  Postrequest([] { printdata.step = 1; });
  Turns(1);
  // Running the request is enough to publish. Its turn takes no step, so the snapshot still shows
  // step 1.
  EXPECT_EQ(serial(), before + 1);
  EXPECT_EQ(Takesnapshot()->encode.step, 1);
  Turns(1);  // the step that ends the job
  EXPECT_EQ(serial(), before + 2);
  EXPECT_EQ(Takesnapshot()->encode.step, 0);
}

TEST_F(Mainlooptest, requestsPostedAfterAQuitAreRefused) {
  EXPECT_TRUE(Postrequest([] {}));
  Postquit();
  EXPECT_FALSE(Postrequest([this] { log_.push_back("late"); }));
  // Uses up the quit, after which requests are accepted again.
  Runmainloop();
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(Postrequest([] { Postquit(); }));
  Runmainloop();
}

}  // namespace
}  // namespace gs

namespace gs {
namespace {

TEST_F(Mainlooptest, whileAScannerSourceDeliversJobsStepButQueuedFilesWait) {
  int state = 5;
  Loopjobs().scannerstate = [&state] { return state; };
  Loopjobs().scannerturn = [this] { log_.push_back("scanner"); };
  printdata.step = 1;
  Addfiletoqueue("/queued.bmp", QUEUE_DECODE);
  // The first turn serves the scanner and takes the encoding step. The second finds both jobs idle
  // but still holds the file back, because the state is above 4.
  Turns(2);
  EXPECT_EQ(log_, (std::vector<std::string>{"scanner", "encode", "scanner"}));
  EXPECT_EQ(Twainstate(), 5);
  EXPECT_EQ(Takesnapshot()->scanner.state, 5);
  state = 4;  // the source has delivered
  Turns(1);
  EXPECT_EQ(log_.back(), "start /queued.bmp");
}

}  // namespace
}  // namespace gs
