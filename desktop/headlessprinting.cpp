#include "desktop/headlessprinting.h"

#include <QGuiApplication>
#include <memory>

#include "desktop/defaultprinter.h"
#include "desktop/qtprinterport.h"
#include "encoder/pagesetup.h"

namespace gs {

int Runwithprinting(int& argc, char** argv, const std::function<int()>& run) {
  // Nothing is ever shown: the offscreen platform needs no display, whatever
  // platform the environment names.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Glyphsafe"));
  Defaultprinterhook() = [] { return Qtdefaultprinter(); };
  Printerporthook() = [] { return std::unique_ptr<Printerport>(std::make_unique<Qtprinterport>()); };
  const int code = run();
  Printerporthook() = nullptr;
  Defaultprinterhook() = nullptr;
  return code;
}

}  // namespace gs
