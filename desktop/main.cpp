// glyphsafe: the desktop program; "--headless" hands over to the headless
// program, which needs no display: it prints through Qt on the offscreen
// platform and shows no window.
#include <signal.h>

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <functional>

#include "desktop/commandline.h"
#include "desktop/desktop.h"
#include "desktop/headlessprinting.h"
#include "desktop/loopdriver.h"
#include "desktop/translations.h"
#include "headless/headless.h"
#include "headless/quitsignals.h"
#include "control/server.h"
#include "scanner/bindnow.h"

int main(int argc, char** argv) {
  // Help, version and usage errors need no display.
  const gs::t_commandline line = gs::Parsecommandline(argc, argv);
  if (!line.error.empty()) {
    std::fprintf(stderr, "glyphsafe: %s\nTry 'glyphsafe --help' for more information.\n", line.error.c_str());
    return 2;
  }
  if (line.help) {
    gs::Programusage(stdout);
    return 0;
  }
  if (line.version) {
    std::printf("glyphsafe %d.%02d\n", GS_VERSION_MAJOR, GS_VERSION_MINOR);
    return 0;
  }
  gs::Bindsymbolsatload(argv);
  if (line.headless) {
    return gs::Headlessmain(
        argc, argv, [&argc, argv](const std::function<int()>& run) { return gs::Runwithprinting(argc, argv, run); });
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "glyphsafe: no display to show the window on (DISPLAY is not set); "
                 "use --headless --control to run without a window\n");
    return 1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // Before any thread starts, Qt's included: the loop's wake-up, and the
  // watcher through which SIGTERM and SIGINT end the program as a confirmed
  // quit does.
  gs::Installloopwakeup();
  gs::Quitsignals quitsignals;
  gs::Controlparsecommandline(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Glyphsafe"));
  QApplication::setDesktopFileName(QStringLiteral("glyphsafe"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/glyphsafe.png")));
  gs::Loadtranslations();
  gs::t_desktopstart start;
  start.files = gs::Commandlinefiles(QApplication::arguments());
  start.startcontrol = [] { return gs::Controlisenabled() && gs::Startcontrolserver() != 0 ? 1 : 0; };
  start.stopcontrol = gs::Stopcontrolserver;
  start.mark = gs::Controldebugmark;
  return gs::Rundesktop(start);
}
