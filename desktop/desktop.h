#pragma once
// The desktop program's run: the settings, the main window, the core's hooks
// pointed at it, the event loop driving the jobs, and the shut-down.

#include <QStringList>
#include <functional>

namespace gs {

class Mainwindow;

/// Points the core's shell hooks at `window` (null removes them).
void Installguihooks(Mainwindow* window);

/// How the desktop program starts: the control interface, started once the
/// main window exists and stopped when the loop has ended, and the files
/// named on the command line ("Open with" of a file manager), queued like
/// dropped files.
struct t_desktopstart {
  std::function<int()> startcontrol;  // non-zero ends the run with that code
  std::function<void()> stopcontrol;
  std::function<void(const char* mark)> mark;  // the shut-down's debug marks
  QStringList files;
};

/// The files among the command-line arguments: everything that is not an
/// option or the value of "--pipe" or "--control-file"; all after "--".
QStringList Commandlinefiles(const QStringList& arguments);

/// Runs the desktop program with an existing QApplication. Returns the exit
/// code: 0 after a normal run, 1 when the window could not be created, or
/// what `startcontrol` returned.
int Rundesktop(const t_desktopstart& start);

}  // namespace gs
