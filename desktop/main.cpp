// glyphsafe: the desktop program; "--headless" hands over to the headless
// program, which needs no display: it prints through Qt on the offscreen
// platform and shows no window.
#include <signal.h>

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include <functional>

#include "desktop/desktop.h"
#include "desktop/headlessprinting.h"
#include "desktop/loopdriver.h"
#include "desktop/translations.h"
#include "headless/headless.h"
#include "headless/quitsignals.h"
#include "control/server.h"
#include "scanner/bindnow.h"

namespace {

bool Hasargument(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; i++)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

void Usage() {
  std::printf(
      "Usage: glyphsafe [FILE...] [--control [--pipe=NAME] [--control-file=PATH]]\n"
      "Opens the Glyphsafe window. Bitmap files (.bmp) named here are decoded, other\n"
      "files encoded and printed, one after another. --control also serves the JSON\n"
      "control interface, as the headless program does.\n\n");
  gs::Headlessusage(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gs::Bindsymbolsatload(argv);
  if (Hasargument(argc, argv, "--headless")) {
    return gs::Headlessmain(
        argc, argv, [&argc, argv](const std::function<int()>& run) { return gs::Runwithprinting(argc, argv, run); });
  }
  if (Hasargument(argc, argv, "--help") || Hasargument(argc, argv, "-h")) {
    Usage();
    return 0;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "glyphsafe: no display to show the window on (DISPLAY is not set); "
                 "use --headless to run without a window\n");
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
