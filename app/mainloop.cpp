/*
 * Drives the program from the main thread. Other threads hand over closures through a
 * mutex-guarded queue; a turn runs one of them, or else serves the scanner, makes one job step
 * and, if no job is left, starts the next page or queued file. A depth counter held around this
 * work turns away turns made from nested event loops. Runapplication wraps the turns in start-up
 * and an ordered shut-down.
 */
#include "app/mainloop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "app/inputqueue.h"
#include "app/jobrunner.h"
#include "app/jobstate.h"
#include "app/scannerloop.h"
#include "app/settingsfile.h"
#include "app/snapshot.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/wipe.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "decoder/scanpages.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"
#include "scanner/twain.h"

namespace gs {
namespace {

constexpr auto IDLE_WAIT = std::chrono::milliseconds(1);

// The lock guards pending, quit and closed. wake is set and called without it, so it must be in
// place before other threads post.
struct t_requests {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<std::function<void()>> pending;
  bool quit = false;    // a quit is posted: the loop ends once pending is empty
  bool closed = false;  // Runapplication has left its loop
  std::function<void()> wake;
};

t_requests& Requests() {
  static t_requests requests;
  return requests;
}

// Main thread only.
int stepdepth = 0;
std::vector<std::function<void()>> idlewatchers;

void Runidlewatchers() {
  if (Jobpending() || idlewatchers.empty()) return;
  std::vector<std::function<void()>> due;
  // Emptying the shared list first gives each watcher a single call and lets one register another
  // through Whenidle without changing the vector being walked.
  due.swap(idlewatchers);
  for (auto& watcher : due) watcher();
}

void Mark(const t_lifecycle& lifecycle, const char* text) {
  if (lifecycle.mark) lifecycle.mark(text);
}

}  // namespace

t_loopjobs& Loopjobs() {
  static t_loopjobs jobs{
      [] { Mainrun().Step(); },
      [] { Nextdataprintingstep(printdata); },
      [](const char* path) { Printfile(path, nullptr); },
      [](const char* path) { Mainrun().Startinput(path); },
      [] { Freeprocdata(procdata); },
      [] { return twainstate; },
      Scannerturn,
  };
  return jobs;
}

int Twainstate() {
  const t_loopjobs& jobs = Loopjobs();
  return jobs.scannerstate ? jobs.scannerstate() : 1;
}

// A count rather than a flag, so the end of an inner scope does not release an outer one.
Jobstepscope::Jobstepscope() { stepdepth++; }
Jobstepscope::~Jobstepscope() { stepdepth--; }
bool Jobsteprunning() { return stepdepth > 0; }

namespace {
// Atomic, unlike stepdepth, because other threads ask for it.
std::atomic<int> questiondepth{0};
}  // namespace

Questionscope::Questionscope() { questiondepth++; }
Questionscope::~Questionscope() { questiondepth--; }
bool Questionwaiting() { return questiondepth.load() > 0; }

void Whenidle(std::function<void()> watcher) { idlewatchers.push_back(std::move(watcher)); }

bool Postrequest(std::function<void()> request) {
  t_requests& r = Requests();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.quit || r.closed) return false;
    r.pending.push_back(std::move(request));
  }
  r.posted.notify_one();
  // Called after the lock is released: a wake-up that asks Mainloophaswork takes the same
  // non-recursive mutex.
  if (r.wake) r.wake();
  return true;
}

void Postquit() {
  t_requests& r = Requests();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    r.quit = true;
  }
  r.posted.notify_one();
  if (r.wake) r.wake();
}

void Setwakeup(std::function<void()> wake) { Requests().wake = std::move(wake); }

bool Mainloopturn(bool maywait) {
  if (Jobsteprunning()) return true;  // called from inside a step or its dialog
  t_requests& r = Requests();
  std::function<void()> request;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.pending.empty()) {
      // Moved out under the lock but run after it is released, so that a request may itself post.
      // The quit is looked at only when nothing is pending, which lets earlier requests finish
      // first.
      request = std::move(r.pending.front());
      r.pending.pop_front();
    } else if (r.quit) {
      return false;
    }
  }
  if (request) {
    {
      Jobstepscope scope;
      request();
      // Destroys the closure and its captures while nested turns are still held off, and before
      // the idle watchers run.
      request = nullptr;
    }
    Runidlewatchers();
    Publishsnapshot();
    return true;
  }
  t_loopjobs& jobs = Loopjobs();
  // Kept for the whole turn: if the state falls to 4 or below during scannerturn, this turn still
  // counts as work and starts no queued file.
  const bool scanning = Twainstate() > 4;
  if (scanning && jobs.scannerturn) {
    Jobstepscope scope;
    jobs.scannerturn();
  }
  // One step, decoding first.
  bool worked = scanning;
  if (procdata.step != 0 || printdata.step != 0) {
    {
      Jobstepscope scope;
      if (procdata.step != 0) {
        if (jobs.decodestep) jobs.decodestep();
      } else if (jobs.encodestep) {
        jobs.encodestep();
      }
    }
    Runidlewatchers();
    worked = true;
  }
  // Asked afresh, so a step that has just ended its job makes room for the next one in the same
  // turn. Waiting scan pages go before queued files.
  if (!scanning && !Jobactive()) {
    Jobstepscope scope;
    if (Mainrun().Startwaitingpage()) {
      worked = true;
    } else {
      char path[PATH_BYTES];
      // An empty queue gives -1, which matches neither kind and leaves worked as it was.
      const int kind = Getfilefromqueue(path);
      if (kind == QUEUE_ENCODE && jobs.encode) jobs.encode(path);
      if (kind == QUEUE_DECODE && jobs.decode) jobs.decode(path);
      worked = worked || kind >= 0;
    }
  }
  if (worked) Publishsnapshot();
  if (Twainstate() > 4 || Jobactive() || Scanpagespending() || Getqueuefreecount() < QUEUE_ENTRIES || !maywait)
    return true;

  std::unique_lock<std::mutex> guard(r.lock);
  // The predicate is tested under the lock before sleeping, so a post made since the start of the
  // turn is not slept through.
  r.posted.wait_for(guard, IDLE_WAIT, [&r] { return !r.pending.empty() || r.quit; });
  return true;
}

bool Mainloophaswork() {
  if (Twainstate() > 4 || Jobactive() || Scanpagespending() || Getqueuefreecount() < QUEUE_ENTRIES) return true;
  t_requests& r = Requests();
  std::lock_guard<std::mutex> guard(r.lock);
  // A quit counts as work, so that a front end makes the turn that returns false.
  return !r.pending.empty() || r.quit;
}

bool Quitposted() {
  t_requests& r = Requests();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.quit;
}

void Closemainloop() {
  t_requests& r = Requests();
  // Destroying a request can run code of its owner, which may post again and need the lock.
  std::deque<std::function<void()>> dropped;  // destroyed outside the lock
  {
    std::lock_guard<std::mutex> guard(r.lock);
    r.closed = true;
    dropped.swap(r.pending);
  }
}

void Openmainloop() {
  t_requests& r = Requests();
  std::lock_guard<std::mutex> guard(r.lock);
  r.closed = false;
}

void Runmainloop() {
  while (Mainloopturn()) {
  }
  t_requests& r = Requests();
  std::lock_guard<std::mutex> guard(r.lock);
  // Until this is cleared, Postrequest refuses everything, even after the loop has been reopened.
  r.quit = false;
}

t_lifecycle Defaultlifecycle() {
  t_lifecycle life;
  life.loadsettings = [] { Loadsettings(Settingsfilepath()); };
  life.savesettings = [] { Savesettings(Settingsfilepath()); };
  return life;
}

int Runapplication(const t_lifecycle& lifecycle) {
  Openmainloop();
  // The loop stays free for requests, stops and signals while a page is
  // decoded from its format.
  Readscanpagesapart(true);
  if (lifecycle.loadsettings) lifecycle.loadsettings();
  // The scanner library before the window: its menu greys the scanner
  // commands when there is none.
  Startscanner();
  if (lifecycle.createwindow && lifecycle.createwindow() != 0) {
    Closemainloop();
    return 1;
  }
  Updatebuttons();
  Initializeprintsettings();
  Publishsnapshot();
  if (lifecycle.started) {
    // Any non-zero code leaves here, before the settings are saved; the print settings are already
    // initialized and so must be closed, unlike in the window failure above.
    if (const int code = lifecycle.started(); code != 0) {
      Closemainloop();
      Closeprintsettings();
      return code;
    }
  }
  if (lifecycle.runloop) {
    lifecycle.runloop();
  } else {
    Runmainloop();
  }
  // Comes before the clean-up, so that no late request is accepted while the jobs are being taken
  // down.
  Closemainloop();
  Mark(lifecycle, "wm_destroy");
  Mark(lifecycle, "loop-exited");
  if (lifecycle.savesettings) lifecycle.savesettings();
  Mark(lifecycle, "cleanup:password");
  Wipepassword();
  Mark(lifecycle, "cleanup:1-freeproc");
  if (Loopjobs().freedecoder) Loopjobs().freedecoder();
  Stopbitmapdecoding(procdata);
  Finishscanreads();
  Readscanpagesapart(false);
  Mark(lifecycle, "cleanup:2-stopprint");
  Stopprinting(printdata);
  Mark(lifecycle, "cleanup:3-twainmgr");
  Closescannermanager();
  Mark(lifecycle, "cleanup:4-twainlib");
  Closescannerlibrary();
  Mark(lifecycle, "cleanup:5-printsettings");
  Closeprintsettings();
  // Both jobs have been stopped by now, so watchers still registered get their one call before the
  // last snapshot.
  Runidlewatchers();
  Publishsnapshot();
  Mark(lifecycle, "cleanup:6-done");
  return 0;
}

}  // namespace gs
