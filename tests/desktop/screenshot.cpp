// Not a test: shows the main window on a real display (Xvfb), decodes one
// page, optionally opens the block view on the first block that needed
// corrections, and saves a capture of the whole screen.
// With --options it shows the options dialog instead and captures that.
// Usage: gui_screenshot PAGE.bmp OUT.png [--block]
//        gui_screenshot --options OUT.png
#include <QApplication>
#include <QScreen>
#include <QtTest/QtTest>
#include <cstdio>
#include <cstring>

#include "guifixture.h"
#include "desktop/displaypanel.h"
#include "desktop/optionsdialog.h"
#include "base/settings.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: gui_screenshot PAGE.bmp OUT.png [--block]\n");
    return 2;
  }
  if (std::strcmp(argv[1], "--options") == 0) {
    gs::Defaultsettings();
    gs::Optionsdialog dialog;
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
    QTest::qWait(300);
    return dialog.grab().save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
  }
  const bool block = argc > 3 && std::strcmp(argv[3], "--block") == 0;
  gs::test::Guifixture f;
  if (!QTest::qWaitForWindowExposed(f.window.get())) return 1;
  f.window->Queuefiles({QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath())});
  if (!f.Waitidle()) return 1;
  if (block) {
    gs::Displaypanel* d = f.window->Display();
    int nx = 0, ny = 0;
    const std::vector<std::uint8_t> map = d->Mapcopy(&nx, &ny);
    // The block with the most corrections still read.
    std::size_t best = map.size();
    for (std::size_t i = 0; i < map.size(); i++)
      if (map[i] >= 1 && map[i] <= 16 && (best == map.size() || map[i] > map[best])) best = i;
    if (best == map.size()) return 1;
    const gs::t_mapgeometry& g = d->Geometry();
    const int x = static_cast<int>(best % static_cast<std::size_t>(nx)), y = static_cast<int>(best / static_cast<std::size_t>(nx));
    QTest::mouseDClick(d->Area(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(g.rect.left + x * g.scale + g.scale / 2, g.rect.top + y * g.scale + g.scale / 2));
    std::printf("block (%d,%d): %d bytes corrected; %s\n", x, y, map[best], qPrintable(d->Positiontext()));
  }
  QTest::qWait(300);
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  return shot.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
