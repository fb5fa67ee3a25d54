// Runonmainthread through the main loop's request queue, until the server
// brings the hand-off of its job requests.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/mainloop.h"
#include "control/handoff.h"

namespace gs {

int Runonmainthread(std::function<int()> action, int timeout_ms) {
  // The caller and the posted lambda each hold a share of this record, so it outlives a caller
  // that timed out while the action was still running.
  struct t_record {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false, abandoned = false;
    int result = -1;
    std::function<int()> action;
  };
  auto r = std::make_shared<t_record>();
  r->action = std::move(action);
  Postrequest([r] {
    {
      // Released before the action runs: with the lock held, wait_for could not retake it and
      // return at the timeout.
      std::lock_guard<std::mutex> guard(r->lock);
      if (r->abandoned) return;
    }
    const int result = r->action();
    std::lock_guard<std::mutex> guard(r->lock);
    r->result = result;
    r->done = true;
    r->finished.notify_all();
  });
  std::unique_lock<std::mutex> guard(r->lock);
  if (!r->finished.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&r] { return r->done; })) {
    // Stops only an action that has not begun; one already running finishes and its result is
    // dropped.
    r->abandoned = true;
    return HANDOFF_TIMEOUT;
  }
  return r->result;
}

}  // namespace gs
