#pragma once
// The one status channel of every job, and the button-state refresh.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace gs {

inline constexpr std::size_t STATUS_BYTES = 256;

/// Kinds of gs_last_kind.
inline constexpr int STATUS_EMPTY = 0;
inline constexpr int STATUS_MESSAGE = 1;
inline constexpr int STATUS_ERROR = 2;

/// Reports a status text with a progress percentage (0 = none). Null is ignored.
void Message(const char* text, int percent);
/// Reports an error text. Null is ignored. Redrawn even when repeated.
void Reporterror(const char* text);
/// Brings the button bar in line with the job state (nothing without one).
void Updatebuttons();

/// The status line's own state (main thread): what it shows.
struct t_statusline {
  char message[STATUS_BYTES];
  int showpercent;  // 0 none, 1..100 progress, -1 error
  bool exists;      // false until a front end creates a status line
};
t_statusline& Statusline();

/// The last text given to Message or Reporterror, as one consistent copy.
struct t_laststatus {
  int kind;
  std::string text;
};
t_laststatus Getlaststatus();
/// Clears the last text (the control interface does this before an action).
void Clearlaststatus();

/// One call of Message, Reporterror or Updatebuttons held back on a worker
/// thread (kind STATUS_MESSAGE, STATUS_ERROR or STATUS_BUTTONS).
inline constexpr int STATUS_BUTTONS = 3;
struct t_statusevent {
  int kind;
  std::string text;
  int percent;
};

/// While one lives, the status calls of its thread are not shown but kept in
/// `into`, so that a page searched beside the job reports in its own turn.
class t_statushold {
 public:
  explicit t_statushold(std::vector<t_statusevent>& into);
  ~t_statushold();
  t_statushold(const t_statushold&) = delete;
  t_statushold& operator=(const t_statushold&) = delete;

 private:
  std::vector<t_statusevent>* previous_;
};

/// Makes the held calls, in order, on this thread (the main thread).
void Replaystatus(std::span<const t_statusevent> events);

}  // namespace gs
