#pragma once
// Handing work from a connection thread to the main thread, which alone
// changes application state. The request is a shared record: when the waiter
// times out, whichever side finishes last releases it.

#include <functional>

namespace gs {

/// Hand-off failures (the main thread's own results are 0 or above, or -1).
inline constexpr int HANDOFF_NOWINDOW = -1000;  // the main loop is gone or closing
inline constexpr int HANDOFF_NOMEMORY = -1001;
inline constexpr int HANDOFF_NOTPOSTED = -1002;
inline constexpr int HANDOFF_TIMEOUT = -1003;
/// Result of a request that would start or change a job while one runs: the
/// busy check is made again on the main thread, right before the action.
inline constexpr int HANDOFF_BUSY = -1004;

/// Result of a request refused because a question at the window holds the
/// main thread (see Questionwaiting): answered at once, never run.
inline constexpr int HANDOFF_QUESTION = -1005;
inline constexpr const char* QUESTION_TEXT = "waiting for the user at the window";

/// True for the hand-off's own failures (the main loop gone, no memory, not
/// posted, timed out, held by a question), as against the main thread's results.
bool Handofffailed(int result);

/// Request kinds of the job commands.
inline constexpr int REQ_DECODE = 1, REQ_ENCODE = 2, REQ_PRINT = 3, REQ_SAVE = 4, REQ_STOP = 5, REQ_DISCARD = 6,
                     REQ_SCANSOURCE = 7, REQ_SCANLIST = 8, REQ_SCANUI = 9, REQ_SCANHEADLESS = 10,
                     REQ_SCANCLOSE = 11;

/// Runs request `kind` with its arguments on the main thread and waits at
/// most `timeout_ms`. Returns the main thread's result or a hand-off failure.
/// Paths are taken whole (callers refuse paths that do not fit a path buffer).
int run_main_t(int kind, const char* path, const char* path2, int fileslot, int timeout_ms);

/// Main thread: carries out request `kind` (see handoff.cpp for the table)
/// and returns its result; -1 for an unknown kind.
int Controlrunrequest(int kind, const char* path, const char* path2, int fileslot);

/// Main thread: how many stop requests have ended a running job so far.
unsigned Stopsdone();

/// Runs `action` on the main thread between job steps and waits at most
/// `timeout_ms`; for the commands that change settings or geometry. Returns
/// what `action` returned, or a hand-off failure (a timed-out action that has
/// not started by then never runs). While a question holds the main thread,
/// an action not yet started is given up with HANDOFF_QUESTION at once.
int Runonmainthread(std::function<int()> action, int timeout_ms);

}  // namespace gs
