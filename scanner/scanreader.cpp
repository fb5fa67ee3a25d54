#include "scanner/scanreader.h"

#include <new>
#include <utility>

#include "scanner/framedib.h"
#include "scanner/saneapi.h"

namespace gs {
namespace {

constexpr SANE_Int READ_BYTES = 64 * 1024;
// How long a cancelled reader waits for a device's first bytes before it
// cancels the device all the same.
constexpr auto FIRST_BYTES_GRACE = std::chrono::milliseconds(500);

}  // namespace

Scanreader::~Scanreader() { Stop(); }

void Scanreader::Start(SANE_Handle h, int dpi, std::function<void()> ended) {
  handle_ = h;
  cancel_ = false;
  phase_ = Phase::starting;
  result_ = Readresult::running;
  back_ = false;
  letgo_ = false;
  picture_.clear();
  started_ = Clock::now();
  progress_ = started_.time_since_epoch().count();
  thread_ = std::thread([this, h, dpi, ended = std::move(ended)] { Run(h, dpi, ended); });
}

Readresult Scanreader::Result() {
  std::lock_guard<std::mutex> guard(lock_);
  return result_;
}

bool Scanreader::Waitfinished(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate also covers a reader that finished before the wait began.
  return finished_.wait_for(guard, limit, [this] { return result_ != Readresult::running; });
}

Scanreader::Clock::time_point Scanreader::Lastprogress() const {
  return Clock::time_point(Clock::duration(progress_.load()));
}

void Scanreader::Cancel() { cancel_ = true; }

void Scanreader::Interrupt() {
  std::lock_guard<std::mutex> guard(phaselock_);
  cancel_ = true;
  // Outside the reading phase just the flag is set, and the reader acts on it itself.
  if (phase_ == Phase::reading && handle_ != nullptr) Saneapi().cancel(handle_);
}

bool Scanreader::Stop(std::chrono::milliseconds patience) {
  if (!thread_.joinable()) return true;
  Cancel();
  if (!Waitfinished(patience / 2)) Interrupt();
  if (!Waitback(patience)) {
    Letgo();
    return false;
  }
  thread_.join();
  return true;
}

bool Scanreader::Enter(Phase phase) {
  std::lock_guard<std::mutex> guard(phaselock_);
  phase_ = phase;
  // Under the lock a concurrent Interrupt falls either before this, and its flag is seen here, or
  // after it, and it sees the new phase.
  return !cancel_;
}

bool Scanreader::Join(std::chrono::milliseconds patience, std::vector<std::uint8_t>& picture) {
  {
    // The reader leaves the picture alone once its result is out.
    std::lock_guard<std::mutex> guard(lock_);
    picture = std::move(picture_);
  }
  if (thread_.joinable() && !Waitback(patience)) {
    Letgo();
    return false;
  }
  if (thread_.joinable()) thread_.join();
  handle_ = nullptr;
  return true;
}

void Scanreader::Letgo() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    letgo_ = true;
  }
  thread_.detach();
}

bool Scanreader::Waitback(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  return finished_.wait_for(guard, limit, [this] { return back_; });
}

void Scanreader::Run(SANE_Handle h, int dpi, const std::function<void()>& ended) {
  Readresult result = Readresult::failed;
  try {
    result = Readpicture(h, dpi);
  } catch (const std::bad_alloc&) {
    picture_.clear();
  }
  Enter(Phase::done);
  {
    std::lock_guard<std::mutex> guard(lock_);
    result_ = result;
  }
  finished_.notify_all();
  // SANE wants a cancel after the last frame as well: it ends the
  // acquisition. The result is out before it: a backend can wedge in it
  // (sanei_thread cancels its own reader thread asynchronously, which can
  // deadlock that thread as it exits), and the picture must not wait on that.
  Saneapi().cancel(h);
  bool letgo;
  {
    std::lock_guard<std::mutex> guard(lock_);
    back_ = true;
    letgo = letgo_;
  }
  finished_.notify_all();
  if (ended && !letgo) ended();  // no one waits for a reader let go
}

Readresult Scanreader::Readpicture(SANE_Handle h, int dpi) {
  const t_saneapi& api = Saneapi();
  t_dibbuild build;
  build.dpi = dpi;
  std::vector<SANE_Byte> buffer(READ_BYTES);
  // Each frame is refused by the builder unless it continues the picture, so
  // this ends after at most three frames.
  bool sent = false;  // the device has begun to send
  for (;;) {
    if (!Enter(Phase::starting)) return Readresult::cancelled;
    SANE_Status status = api.start(h);
    const Clock::time_point startreturned = Clock::now();
    Enter(Phase::reading);
    if (status == SANE_STATUS_CANCELLED) return Readresult::cancelled;
    if (status != SANE_STATUS_GOOD) return Readresult::failed;
    SANE_Parameters p{};
    if (api.get_parameters(h, &p) != SANE_STATUS_GOOD) return Readresult::failed;
    const t_saneframe frame{p.format, p.last_frame != SANE_FALSE, p.bytes_per_line, p.pixels_per_line, p.lines,
                            p.depth};
    if (!Beginframe(build, frame)) return Readresult::failed;
    for (;;) {
      // A cancel 200 ms after the start, with nothing received, keeps reading until bytes arrive
      // or 500 ms have passed.
      if (cancel_ && (sent || Clock::now() - startreturned > FIRST_BYTES_GRACE)) return Readresult::cancelled;
      SANE_Int length = 0;
      status = api.read(h, buffer.data(), READ_BYTES, &length);
      if (status == SANE_STATUS_EOF) break;
      if (status == SANE_STATUS_CANCELLED) return Readresult::cancelled;
      if (status != SANE_STATUS_GOOD || length < 0 || length > READ_BYTES) return Readresult::failed;
      // An empty read is not the end of the frame; it leaves the progress time alone, so a silent
      // device still shows as stalled.
      if (length == 0) continue;
      sent = true;
      if (cancel_) return Readresult::cancelled;
      progress_ = Clock::now().time_since_epoch().count();
      if (!Addframebytes(build, std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(length)))) {
        return Readresult::failed;
      }
    }
    if (!Endframe(build)) return Readresult::failed;
    if (frame.last) break;
  }
  if (!Dibcomplete(build)) return Readresult::failed;
  picture_ = Takedib(build);
  return Readresult::picture;
}

}  // namespace gs
