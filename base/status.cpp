/*
 * Passes status texts, errors and button updates on to whoever listens. A call made while its
 * thread holds status is only queued, and Replaystatus later sends the queue through the same
 * functions. Otherwise Message and Reporterror record the last status under a lock, tell the
 * calling thread's job watch, and then update the status line and redraw it through the front
 * end's hook. The lock covers the last status alone.
 */
#include "base/status.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/jobwatch.h"
#include "base/settings.h"
#include "base/shellhooks.h"

namespace gs {
namespace {

std::mutex laststatuslock;
// Where this thread's status calls go instead of the status line, if anywhere.
thread_local std::vector<t_statusevent>* heldstatus = nullptr;
char gs_last_message[STATUS_BYTES];
int gs_last_kind;

void Setlast(const char* text, int kind) {
  std::lock_guard<std::mutex> lock(laststatuslock);
  Copytext(gs_last_message, sizeof gs_last_message, text);
  gs_last_kind = kind;
}

void Redraw() {
  auto& hooks = Shellhooks();
  if (hooks.showstatus) hooks.showstatus(Statusline().message, Statusline().showpercent);
}

}  // namespace

t_statusline& Statusline() {
  static t_statusline line = [] {
    t_statusline l{};
    std::snprintf(l.message, sizeof l.message, "Glyphsafe v%i.%02i", GS_VERSION_MAJOR, GS_VERSION_MINOR);
    return l;
  }();
  return line;
}

void Message(const char* text, int percent) {
  if (text == nullptr) return;
  if (heldstatus != nullptr) {
    heldstatus->push_back({STATUS_MESSAGE, text, percent});
    return;
  }
  Setlast(text, text[0] != '\0' ? STATUS_MESSAGE : STATUS_EMPTY);
  // Clamped for showing: 150 becomes 100 and -5 becomes 0, which leaves -1 to errors.
  const int shown = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  if (const t_jobwatch* watch = Jobwatchhere(); watch != nullptr && watch->status) watch->status(text, shown);
  t_statusline& line = Statusline();
  // The last status and the watch are served before this test, so both work without a status line.
  if (!line.exists) return;
  // Compared as it would be shown, so that a repeated 150 % is not redrawn either.
  if (shown == line.showpercent && std::strncmp(text, line.message, STATUS_BYTES - 1) == 0) return;
  Copytext(line.message, sizeof line.message, text);
  line.showpercent = shown;
  Redraw();
}

void Reporterror(const char* text) {
  if (text == nullptr) return;
  if (heldstatus != nullptr) {
    heldstatus->push_back({STATUS_ERROR, text, -1});
    return;
  }
  Setlast(text, STATUS_ERROR);
  if (const t_jobwatch* watch = Jobwatchhere(); watch != nullptr && watch->status) watch->status(text, -1);
  t_statusline& line = Statusline();
  if (!line.exists) return;
  Copytext(line.message, sizeof line.message, text);
  // Lies outside the range Message shows, so the next Message is redrawn even when its text is the
  // same.
  line.showpercent = -1;
  Redraw();
}

void Updatebuttons() {
  if (heldstatus != nullptr) {
    heldstatus->push_back({STATUS_BUTTONS, {}, 0});
    return;
  }
  auto& hooks = Shellhooks();
  if (hooks.updatebuttons) hooks.updatebuttons();
}

t_laststatus Getlaststatus() {
  // Held until the result is built, so that kind and text come from the same call.
  std::lock_guard<std::mutex> lock(laststatuslock);
  return {gs_last_kind, gs_last_message};
}

void Clearlaststatus() { Setlast("", STATUS_EMPTY); }

// Holds nest: the one before comes back when this one ends, so they must end on the same thread,
// innermost first, and the vector must outlive its hold.
t_statushold::t_statushold(std::vector<t_statusevent>& into) : previous_(heldstatus) { heldstatus = &into; }

t_statushold::~t_statushold() { heldstatus = previous_; }

void Replaystatus(std::span<const t_statusevent> events) {
  for (const t_statusevent& e : events) {
    if (e.kind == STATUS_ERROR) {
      Reporterror(e.text.c_str());
    } else if (e.kind == STATUS_BUTTONS) {
      Updatebuttons();
    } else {
      Message(e.text.c_str(), e.percent);
    }
  }
}

}  // namespace gs
