#include "control/handoff.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "app/jobstate.h"
#include "app/mainloop.h"
#include "app/snapshot.h"
#include "base/settings.h"
#include "base/status.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "encoder/printdata.h"
#include "fileproc/fileproc.h"
#include "fileproc/saverestored.h"
#include "scanner/twain.h"

namespace gs {
namespace {

// One request, shared by the waiting thread and the main thread: whichever
// lets go last releases it.
struct t_handoff {
  enum class Stage { waiting, running, done, abandoned };
  std::mutex lock;
  std::condition_variable finished;
  Stage stage = Stage::waiting;
  int result = -1;
  std::function<int()> action;

  void Finish(int value) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stage == Stage::done) return;
      result = value;
      stage = Stage::done;
    }
    finished.notify_all();
  }
};

// What the main loop holds: runs the action once, or, when the loop drops it
// unrun (it is closing), tells the waiter that the main loop is gone.
class Posted {
 public:
  explicit Posted(std::shared_ptr<t_handoff> h) : h_(std::move(h)) {}
  Posted(Posted&& other) noexcept = default;
  Posted& operator=(Posted&&) = delete;
  Posted(const Posted&) = delete;
  ~Posted() {
    if (h_) h_->Finish(HANDOFF_NOWINDOW);
  }
  void operator()() {
    std::shared_ptr<t_handoff> h = std::move(h_);
    {
      std::lock_guard<std::mutex> guard(h->lock);
      if (h->stage == t_handoff::Stage::abandoned) return;  // timed out before it started
      h->stage = t_handoff::Stage::running;
    }
    const int result = h->action();
    // Readers polling the job state must see what the action started.
    Publishsnapshot();
    h->Finish(result);
  }

 private:
  std::shared_ptr<t_handoff> h_;
};

bool Startsjob(int kind) {
  return kind == REQ_DECODE || kind == REQ_ENCODE || kind == REQ_PRINT || kind == REQ_SAVE || kind == REQ_DISCARD;
}

unsigned stopsdone = 0;  // main thread
constexpr auto QUESTION_LOOK = std::chrono::milliseconds(50);

const char* Ornull(const char* text) { return text != nullptr && text[0] != '\0' ? text : nullptr; }

}  // namespace

bool Handofffailed(int result) {
  return (result <= HANDOFF_NOWINDOW && result >= HANDOFF_TIMEOUT) || result == HANDOFF_QUESTION;
}

int Runonmainthread(std::function<int()> action, int timeout_ms) {
  if (Questionwaiting()) return HANDOFF_QUESTION;
  std::shared_ptr<t_handoff> h;
  try {
    h = std::make_shared<t_handoff>();
    h->action = std::move(action);
  } catch (const std::bad_alloc&) {
    return HANDOFF_NOMEMORY;
  }
  // A shared_ptr inside a movable callable: std::function needs it copyable.
  auto posted = std::make_shared<Posted>(h);
  if (!Postrequest([posted] { (*posted)(); })) return HANDOFF_NOWINDOW;
  posted.reset();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  std::unique_lock<std::mutex> guard(h->lock);
  for (;;) {
    // A question may come up while the request waits its turn: look again now and then.
    const auto until = std::min(deadline, std::chrono::steady_clock::now() + QUESTION_LOOK);
    if (h->finished.wait_until(guard, until, [&h] { return h->stage == t_handoff::Stage::done; })) break;
    if (h->stage == t_handoff::Stage::waiting && Questionwaiting()) {
      h->stage = t_handoff::Stage::abandoned;  // the main loop skips it
      return HANDOFF_QUESTION;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // Running: its result is lost. Waiting: the main loop skips it.
      h->stage = t_handoff::Stage::abandoned;
      return HANDOFF_TIMEOUT;
    }
  }
  return h->result;
}

int run_main_t(int kind, const char* path, const char* path2, int fileslot, int timeout_ms) {
  std::string first = path != nullptr ? path : "";
  std::string second = path2 != nullptr ? path2 : "";
  return Runonmainthread(
      [kind, first = std::move(first), second = std::move(second), fileslot] {
        return Controlrunrequest(kind, first.c_str(), second.c_str(), fileslot);
      },
      timeout_ms);
}

unsigned Stopsdone() { return stopsdone; }

int Controlrunrequest(int kind, const char* path, const char* path2, int fileslot) {
  if (Startsjob(kind) && Jobpending()) return HANDOFF_BUSY;
  switch (kind) {
    case REQ_DECODE:
      // A decode's "save_to" becomes the auto-save path here, on the main thread.
      if (Ornull(path2) != nullptr) Copytext(gs_auto_outfile, sizeof gs_auto_outfile, path2);
      Clearlaststatus();
      return Decodebitmap(Ornull(path));
    case REQ_ENCODE:
      Clearlaststatus();
      Printfile(path, Ornull(path2));
      return 0;
    case REQ_PRINT:
      Clearlaststatus();
      Printfile(path, nullptr);
      // The request's confirm flag is the consent: no dialog holds it up.
      printdata.askprinter = 0;
      return 0;
    case REQ_SAVE:
      if (Ornull(path2) != nullptr) Copytext(gs_auto_outfile, sizeof gs_auto_outfile, path2);
      Clearlaststatus();
      return Saverestoredfile(fileslot, 0);
    case REQ_STOP: {
      const bool running = Jobactive();
      Stopbitmapdecoding(procdata);
      Stopprinting(printdata);
      Updatebuttons();
      if (running) {
        stopsdone++;
        // As the Stop button says: the job's last words would tell of a page in progress.
        Message("Processing interrupted", 0);
      }
      return 0;
    }
    case REQ_DISCARD:
      Closefproc(fileslot);
      Message("", 0);
      Updatebuttons();
      return 0;
    case REQ_SCANSOURCE:
      Clearlaststatus();
      return SelectTWAINsource();
    case REQ_SCANLIST:
      Clearlaststatus();
      return ListTWAINsources();
    case REQ_SCANUI:
    case REQ_SCANHEADLESS: {
      // An acquisition ends in a decoding job: checked again here, like one.
      if (Jobactive()) return HANDOFF_BUSY;
      Clearlaststatus();
      int result;
      if (kind == REQ_SCANUI) {
        gs_scan_showui = 1;
        result = OpenTWAINinterface();
      } else {
        gs_scan_cap_report[0] = '\0';
        gs_scan_raw_bytes = 0;
        result = AcquireTWAINheadless();
      }
      Updatebuttons();
      return result;
    }
    case REQ_SCANCLOSE:
      return CloseTWAINmanager();
    default:
      return -1;
  }
}

}  // namespace gs
