#pragma once
// The thread that takes one picture from an enabled SANE device: sane_start,
// the frames read to their end of file and converted into a DIB, then
// sane_cancel. The main thread keeps the device open until the reader is
// joined, and watches the clock: the reader's progress time tells a stalled
// device from a slow one.

#include <sane/sane.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gs {

enum class Readresult { running, picture, cancelled, failed };

class Scanreader {
 public:
  using Clock = std::chrono::steady_clock;

  Scanreader() = default;
  ~Scanreader();  // cancels and joins a reader still running (see Stop)
  Scanreader(const Scanreader&) = delete;
  Scanreader& operator=(const Scanreader&) = delete;

  /// Starts reading from `h`; `dpi` goes into the DIB's header, `ended` is
  /// called on the reader thread when it has finished. Throws
  /// std::system_error when no thread can be started.
  void Start(SANE_Handle h, int dpi, std::function<void()> ended);

  /// True while a reader has been started and not yet joined.
  bool Active() const { return thread_.joinable(); }

  /// Where the reader is (running until it has finished).
  Readresult Result();

  /// Waits at most `limit` for the reader to finish; true when it has.
  bool Waitfinished(std::chrono::milliseconds limit);
  /// Waits at most `limit` for the reader to be back from the device's
  /// sane_cancel, its last call; true when it is.
  bool Waitback(std::chrono::milliseconds limit);

  /// When the transfer started, and when the device last sent bytes.
  Clock::time_point Started() const { return started_; }
  Clock::time_point Lastprogress() const;

  /// Asks the reader to stop: it cancels the device itself at its next
  /// return from it, but not before the device has sent its first bytes or
  /// a short grace has passed. A backend cancelled while its own reader
  /// thread starts can be left holding a lock of that thread's for good.
  void Cancel();

  /// Interrupts a reader that does not come back from the device: sane_cancel
  /// from this thread while it reads (SANE allows it from any thread). Only
  /// for a reader that ignored Cancel().
  void Interrupt();

  /// Stops the reader at once or, if it does not return within half of
  /// `patience`, by interrupting it, then joins it. False when even then it
  /// does not come back from the device within `patience` (a backend wedged
  /// in its own cancel): the thread is let go, and the object must then be
  /// kept, never destroyed, for the thread may still write to it.
  bool Stop(std::chrono::milliseconds patience = std::chrono::milliseconds(2000));

  /// Gives the picture of a finished reader (empty unless the result was
  /// Readresult::picture) and joins it once it is back from ending the
  /// device's acquisition. False when it is not back within `patience`: the
  /// thread is let go, and the object must then be kept (see Stop). Call only
  /// once Result() is not running.
  bool Join(std::chrono::milliseconds patience, std::vector<std::uint8_t>& picture);

 private:
  enum class Phase { starting, reading, done };

  void Run(SANE_Handle h, int dpi, const std::function<void()>& ended);
  Readresult Readpicture(SANE_Handle h, int dpi);
  /// Enters `phase`; false when a cancel came first.
  bool Enter(Phase phase);
  /// Detaches a thread that is not back from the device.
  void Letgo();

  std::thread thread_;
  SANE_Handle handle_ = nullptr;
  Clock::time_point started_{};
  std::atomic<Clock::rep> progress_{0};
  std::atomic<bool> cancel_{false};
  std::mutex phaselock_;  // orders a cancel against the reader's own calls
  Phase phase_ = Phase::starting;
  std::mutex lock_;
  std::condition_variable finished_;
  Readresult result_ = Readresult::running;
  bool back_ = false;   // the reader's sane_cancel has returned
  bool letgo_ = false;  // detached while still in it: it calls nothing more
  std::vector<std::uint8_t> picture_;
};

}  // namespace gs
