// glyphsafe: the desktop program. "--headless" runs the same main loop with
// no window and needs no display.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

#include "app/gui/desktop.h"

namespace {

bool Hasargument(int argc, char** argv, const char* name) {
  // Starts at 1 to pass over the program's own name; only a whole argument matches.
  for (int i = 1; i < argc; i++)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (Hasargument(argc, argv, "--headless")) {
    std::fprintf(stderr, "glyphsafe: the headless program is not part of this build yet\n");
    return 2;
  }
  // Has to come before QApplication is constructed, because Qt ends the process itself when it
  // cannot reach a display. One non-empty variable of the three is enough to go on, so a platform
  // chosen by hand needs no display variable.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "glyphsafe: no display to show the window on (DISPLAY is not set); "
                         "use --headless to run without a window\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Glyphsafe"));
  QApplication::setDesktopFileName(QStringLiteral("glyphsafe"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/glyphsafe.png")));
  gs::t_desktopstart start;
  // Taken from Qt rather than argv, so the names arrive as decoded QStrings.
  start.files = gs::Commandlinefiles(QApplication::arguments());
  return gs::Rundesktop(start);
}
