#include "app/mainloop.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "app/inputqueue.h"
#include "app/jobstate.h"
#include "app/settingsfile.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/wipe.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"

namespace gs {
namespace {

constexpr auto IDLE_WAIT = std::chrono::milliseconds(1);

struct t_requests {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<std::function<void()>> pending;
  bool quit = false;
  std::function<void()> wake;
};

t_requests& Requests() {
  static t_requests requests;
  return requests;
}

}  // namespace

t_loopjobs& Loopjobs() {
  static t_loopjobs jobs{
      [] { Nextdataprocessingstep(procdata); },
      [] { Nextdataprintingstep(printdata); },
      [](const char* path) { Printfile(path, nullptr); },
      [](const char* path) { Decodebitmap(path); },
      [] { Freeprocdata(procdata); },
  };
  return jobs;
}

void Postrequest(std::function<void()> request) {
  t_requests& r = Requests();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    r.pending.push_back(std::move(request));
  }
  r.posted.notify_one();
  if (r.wake) r.wake();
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
  t_requests& r = Requests();
  std::function<void()> request;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.pending.empty()) {
      request = std::move(r.pending.front());
      r.pending.pop_front();
    } else if (r.quit) {
      return false;
    }
  }
  if (request) {
    request();
    return true;
  }
  // One step, decoding first.
  t_loopjobs& jobs = Loopjobs();
  if (procdata.step != 0) {
    if (jobs.decodestep) jobs.decodestep();
  } else if (printdata.step != 0) {
    if (jobs.encodestep) jobs.encodestep();
  }
  if (Jobactive()) return true;

  char path[PATH_BYTES];
  const int kind = Getfilefromqueue(path);
  if (kind == QUEUE_ENCODE && jobs.encode) jobs.encode(path);
  if (kind == QUEUE_DECODE && jobs.decode) jobs.decode(path);
  if (Jobactive() || Getqueuefreecount() < QUEUE_ENTRIES || !maywait) return true;

  std::unique_lock<std::mutex> guard(r.lock);
  r.posted.wait_for(guard, IDLE_WAIT, [&r] { return !r.pending.empty() || r.quit; });
  return true;
}

bool Mainloophaswork() {
  if (Jobactive() || Getqueuefreecount() < QUEUE_ENTRIES) return true;
  t_requests& r = Requests();
  std::lock_guard<std::mutex> guard(r.lock);
  return !r.pending.empty() || r.quit;
}

void Runmainloop() {
  while (Mainloopturn()) {
  }
  t_requests& r = Requests();
  std::lock_guard<std::mutex> guard(r.lock);
  r.quit = false;
}

t_lifecycle Defaultlifecycle() {
  t_lifecycle life;
  life.loadsettings = [] { Loadsettings(Settingsfilepath()); };
  life.savesettings = [] { Savesettings(Settingsfilepath()); };
  return life;
}

int Runapplication(const t_lifecycle& lifecycle) {
  if (lifecycle.loadsettings) lifecycle.loadsettings();
  if (lifecycle.createwindow && lifecycle.createwindow() != 0) return 1;
  Updatebuttons();
  Initializeprintsettings();
  if (lifecycle.started) lifecycle.started();
  if (lifecycle.runloop) {
    lifecycle.runloop();
  } else {
    Runmainloop();
  }
  if (lifecycle.savesettings) lifecycle.savesettings();
  Wipepassword();
  if (Loopjobs().freedecoder) Loopjobs().freedecoder();
  Stopprinting(printdata);
  Closeprintsettings();
  return 0;
}

}  // namespace gs
