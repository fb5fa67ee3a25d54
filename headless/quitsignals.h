#pragma once
// SIGTERM and SIGINT end the program the way a confirmed "quit" does: the
// main loop is asked to end and the shut-down runs in full.

#include <thread>

#include "base/uniquefd.h"

namespace gs {

class Quitsignals {
 public:
  /// Blocks SIGTERM and SIGINT for this thread and every thread started after
  /// it (call before any), and watches for them on a thread of its own.
  Quitsignals();
  /// Stops watching.
  ~Quitsignals();
  Quitsignals(const Quitsignals&) = delete;
  Quitsignals& operator=(const Quitsignals&) = delete;

 private:
  Uniquefd signals_;  // signalfd of SIGTERM and SIGINT
  Uniquefd stop_;     // eventfd: the destructor ends the watcher
  std::thread watcher_;
};

}  // namespace gs
