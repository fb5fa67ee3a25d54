#pragma once
// The one loop that drives everything on the main thread, with no window:
// requests posted by front ends first, then one job step (decoding before
// encoding), then the input queue, and a bounded idle wait only when nothing
// is pending. The desktop program drives the same turns from its event loop.

#include <functional>

namespace gs {

/// Queues `request` to run on the main thread at the start of a turn.
/// Thread-safe; wakes an idle loop at once. Returns false, and drops the
/// request at once, while the loop is closing (a quit has been posted) or
/// closed (Runapplication has left its loop).
bool Postrequest(std::function<void()> request);

/// Asks the loop to end once the requests posted before it have run; later
/// requests are refused. Thread-safe.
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
  // The scanner, once there is one: its state number (twainstate: 1 when no
  // scanner library is loaded, above 4 while a source is enabled and
  // delivering), and the call that lets an enabled source deliver. While the
  // state is above 4 the loop calls scannerturn first in every turn, still
  // steps a running job, but starts no queued file and never waits.
  std::function<int()> scannerstate;
  std::function<void()> scannerturn;
};
t_loopjobs& Loopjobs();

/// The scanner's state number (twainstate); 1 when no scanner is plugged in.
int Twainstate();

/// Held on the main thread while a request or a job step runs, and so also
/// while a modal dialog opened from inside one is up. While one is held the
/// loop neither runs requests nor starts steps: a turn made from a nested
/// event loop returns at once.
class Jobstepscope {
 public:
  Jobstepscope();
  ~Jobstepscope();
  Jobstepscope(const Jobstepscope&) = delete;
  Jobstepscope& operator=(const Jobstepscope&) = delete;
};
/// True while a Jobstepscope is held (main thread).
bool Jobsteprunning();

/// Held on the main thread while a question of the front end (a modal dialog)
/// waits for the user at the window; a front end holds it together with a
/// Jobstepscope. Requests from other threads are then refused at once
/// rather than left waiting behind the user.
class Questionscope {
 public:
  Questionscope();
  ~Questionscope();
  Questionscope(const Questionscope&) = delete;
  Questionscope& operator=(const Questionscope&) = delete;
};
/// True while a Questionscope is held. Any thread.
bool Questionwaiting();

/// Main thread: runs `watcher` once, on the main thread, as soon as neither
/// job is active: right after the request or step that ended the job, before
/// any queued file or later request can start another one (or at shut-down,
/// once the jobs have been stopped).
void Whenidle(std::function<void()> watcher);

/// One pass of the loop. Returns false when the loop should end (a quit was
/// posted and no request is left), true otherwise. Waits at most 1 ms, and
/// only when `maywait` and no request, job or queued file is pending (a front
/// end that sleeps in its own event loop passes false). A pass that did
/// something (a request, a step, a queued file) publishes a snapshot.
/// Returns true at once, doing nothing, while a Jobstepscope is held.
bool Mainloopturn(bool maywait = true);

/// True when a turn has something to do: a request or a quit waits, a job
/// runs or the input queue holds files. Main thread.
bool Mainloophaswork();

/// True once a quit is posted and until the loop has spent it. Any thread.
bool Quitposted();

/// Runs passes until a quit is posted; clears the quit afterwards.
void Runmainloop();

/// Closes the loop for good: later posts are refused, those still waiting are
/// dropped unrun (their owners learn it when the request is destroyed). A
/// front end that drives Mainloopturn itself calls it once its loop is over.
void Closemainloop();
/// Opens it again (Runapplication does this first).
void Openmainloop();

/// What the front end does at start and end of the run.
struct t_lifecycle {
  std::function<void()> loadsettings;  // read the settings file (defaults when absent)
  std::function<void()> savesettings;  // write it back
  /// Creates the windows (front ends that have them), right after the
  /// settings are read; non-zero ends the run with 1 and the settings unsaved.
  std::function<int()> createwindow;
  /// Called once the settings and print settings are in place, before the
  /// loop (the control server starts here). A non-zero result ends the run at
  /// once with that exit code, without writing the settings.
  std::function<int()> started;
  /// Runs the loop in place of Runmainloop (an event loop of the front end's
  /// own that calls Mainloopturn).
  std::function<void()> runloop;
  /// Marks the points of the shut-down ("loop-exited", "cleanup:password",
  /// "cleanup:1-freeproc", ...) in a debug log.
  std::function<void(const char* mark)> mark;
};

/// Loads from and saves to the settings file beside the executable.
t_lifecycle Defaultlifecycle();

/// The whole run: load the settings, create the window, take the printer's
/// defaults, publish a first snapshot, call `started`, run the loop, close it
/// to new requests (those still waiting are dropped), then save the settings,
/// wipe the password and release the decoder, the encoder and the print
/// settings, in that order, and run the idle watchers left. Returns 0, 1 when
/// the window could not be created, or what `started` returned.
int Runapplication(const t_lifecycle& lifecycle);

}  // namespace gs
