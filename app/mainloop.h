#pragma once
// The one loop that drives everything on the main thread, with no window:
// requests posted by front ends first, then one job step (decoding before
// encoding), then the input queue, and a bounded idle wait only when nothing
// is pending. The desktop program drives the same turns from its event loop.

#include <functional>

namespace gs {

/// Queues `request` to run on the main thread at the start of a turn.
/// Thread-safe; wakes an idle loop at once.
void Postrequest(std::function<void()> request);

/// Asks the loop to end once the requests posted before it have run.
/// Thread-safe.
void Postquit();

/// Installs `wake`, called on the posting thread after every Postrequest and
/// Postquit, so that a front end with an event loop of its own (Qt) can wake
/// it. Install it before other threads start posting.
void Setwakeup(std::function<void()> wake);

/// How the loop steps the jobs, starts queued files and releases the decoder.
/// Front ends and tests may replace them; the defaults drive the real jobs.
/// Whether a job is active is always read from procdata.step and
/// printdata.step.
struct t_loopjobs {
  std::function<void()> decodestep;              // one step of the decoding job
  std::function<void()> encodestep;              // one step of the encoding job
  std::function<void(const char* path)> encode;  // a queued file to encode and print
  std::function<void(const char* path)> decode;  // a queued bitmap to decode
  std::function<void()> freedecoder;             // releases the decoder's buffers
};
t_loopjobs& Loopjobs();

/// One pass of the loop. Returns false when the loop should end (a quit was
/// posted and no request is left), true otherwise. Waits at most 1 ms, and
/// only when `maywait` and no request, job or queued file is pending (a front
/// end that sleeps in its own event loop passes false).
bool Mainloopturn(bool maywait = true);

/// True when a turn has something to do: a request or a quit waits, a job
/// runs or the input queue holds files. Main thread.
bool Mainloophaswork();

/// Runs passes until a quit is posted; clears the quit afterwards.
void Runmainloop();

/// What the front end does at start and end of the run.
struct t_lifecycle {
  std::function<void()> loadsettings;  // read the settings file (defaults when absent)
  std::function<void()> savesettings;  // write it back
  /// Creates the windows (front ends that have them), right after the
  /// settings are read; non-zero ends the run with 1 and the settings unsaved.
  std::function<int()> createwindow;
  /// Everything is set up, the loop is next: the control server starts here.
  std::function<void()> started;
  /// Runs the loop in place of Runmainloop (an event loop of the front end's
  /// own that calls Mainloopturn).
  std::function<void()> runloop;
};

/// Loads from and saves to the settings file beside the executable.
t_lifecycle Defaultlifecycle();

/// The whole run: load the settings, create the window, take the printer's
/// defaults, run the loop, then save the settings, wipe the password and
/// release the decoder, the encoder and the print settings, in that order.
/// Returns 0, or 1 when the window could not be created.
int Runapplication(const t_lifecycle& lifecycle);

}  // namespace gs
