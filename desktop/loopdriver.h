#pragma once
// Drives the core's main loop from the Qt event loop: Qt events first, then
// one turn (a request, or one job step, or the next queued file) per pass.
// A zero-delay timer runs only while the loop has work; a request posted from
// another thread wakes it. While a turn or a modal dialog is on the stack the
// loop is held: no request runs and no job step starts until it returns.

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/mainloop.h"

namespace gs {

class Loopdriver : public QObject {
  Q_OBJECT

 public:
  /// `quit` is called once a posted quit has been reached.
  explicit Loopdriver(std::function<void()> quit, QObject* parent = nullptr);
  ~Loopdriver() override;

  /// Starts the timer when there is work and the loop is not held. Main thread.
  void Kick();
  /// Thread-safe form of Kick, installed as the core's wake-up.
  void Wake();
  /// True while the timer runs (the loop has work it has not done).
  bool Running() const { return timer_.isActive(); }
  /// True once a posted quit has been reached; the driver then turns no more.
  bool Quitreached() const { return quitreached_; }

 private:
  void Tick();

  QTimer timer_;
  std::function<void()> quit_;
  bool quitreached_ = false;
};

/// The loop driver of the running program, or null.
Loopdriver* Activeloopdriver();

/// Called after every turn of the loop (main thread): a request may have
/// started or ended a job without a command of the window.
std::function<void()>& Afterturnhook();

/// Installs the core's wake-up that kicks the active driver (once; later
/// calls do nothing). Call it before any other thread can post: the first
/// driver does so itself, the program earlier, before its signal watcher.
void Installloopwakeup();

/// Holds the loop while it lives (a modal dialog is on the stack), as a job
/// step does; the loop is woken again when the last hold ends.
class Loophold {
 public:
  Loophold();
  ~Loophold();
  Loophold(const Loophold&) = delete;
  Loophold& operator=(const Loophold&) = delete;

 private:
  std::unique_ptr<Jobstepscope> scope_;
};

/// True while a hold, a request or a job step is on the stack.
bool Loopheld();

}  // namespace gs
