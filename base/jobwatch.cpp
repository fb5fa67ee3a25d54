/*
 * Keeps one watch for the whole process and the id of the thread that may use it; scopes swap both
 * in and put them back, and other threads compare only the atomic id.
 */
#include "base/jobwatch.h"

#include <atomic>
#include <thread>
#include <utility>

namespace gs {
namespace {

t_jobwatch watch;                     // touched by its owner only
std::atomic<std::thread::id> owner{};  // the thread that installed it

}  // namespace

t_jobwatchscope::t_jobwatchscope(t_jobwatch next)
    : previous_(std::move(watch)), previousowned_(owner.load() == std::this_thread::get_id()) {
  watch = std::move(next);
  owner.store(std::this_thread::get_id());
}

t_jobwatchscope::~t_jobwatchscope() {
  watch = std::move(previous_);
  // A default id matches no running thread, so Jobwatchhere then gives null everywhere.
  owner.store(previousowned_ ? std::this_thread::get_id() : std::thread::id());
}

const t_jobwatch* Jobwatchhere() { return owner.load() == std::this_thread::get_id() ? &watch : nullptr; }

}  // namespace gs
