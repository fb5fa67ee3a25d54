// Not a test: shows the main window on a real display (Xvfb, with a window
// manager for the frame), decodes one page, and saves a capture of the whole
// screen. Options:
//   --block       the block view on the block that needed most corrections
//   --maximize    the window maximised
//   --dark        a dark palette
//   --translate   the window in the locale's language
//   --dialog D    with dialog D up: about, help, close (the question before
//                 quitting), drop (a drag held over the window)
//   --save PATH   the decoded file saved to PATH first
//   --menu        the File menu open, Recent unfolded
// With --options it shows the options dialog instead and captures that.
// Usage: gui_screenshot PAGE.bmp OUT.png [OPTIONS]
//        gui_screenshot --options OUT.png
#include <QApplication>
#include <QScreen>
#include <QtTest/QtTest>
#include <cstdio>
#include <cstring>

#include "guifixture.h"
#include <QMenu>
#include <QMenuBar>

#include "desktop/displaypanel.h"
#include "desktop/infopanel.h"
#include "desktop/optionsdialog.h"
#include "desktop/translations.h"
#include "base/settings.h"

namespace {

bool Has(int argc, char** argv, const char* name) {
  for (int i = 3; i < argc; i++)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

const char* Value(int argc, char** argv, const char* name) {
  for (int i = 3; i + 1 < argc; i++)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return "";
}

void Darkpalette() {
  QPalette dark;
  for (QPalette::ColorRole r : {QPalette::Window, QPalette::Button, QPalette::Base}) dark.setColor(r, QColor(45, 45, 48));
  dark.setColor(QPalette::AlternateBase, QColor(60, 60, 64));
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    dark.setColor(r, QColor(230, 230, 230));
  dark.setColor(QPalette::Highlight, QColor(60, 110, 200));
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    dark.setColor(QPalette::Disabled, r, QColor(120, 120, 120));
  QApplication::setPalette(dark);
}

bool Save(const char* path) {
  QTest::qWait(400);
  return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(path), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: gui_screenshot PAGE.bmp OUT.png [OPTIONS]\n");
    return 2;
  }
  if (Has(argc, argv, "--translate")) gs::Loadtranslations();
  if (Has(argc, argv, "--dark")) Darkpalette();
  if (std::strcmp(argv[1], "--options") == 0) {
    gs::Defaultsettings();
    gs::Optionsdialog dialog;
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
    QTest::qWait(300);
    return dialog.grab().save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
  }
  gs::test::Guifixture f;
  // The real questions, on the screen.
  gs::Questionrunner() = gs::Messageboxquestion;
  if (Has(argc, argv, "--maximize")) f.window->showMaximized();
  if (!QTest::qWaitForWindowExposed(f.window.get())) return 1;
  QTest::qWait(300);
  const QString page = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  f.window->Queuefiles({QUrl::fromLocalFile(page)});
  if (!f.Waitidle()) return 1;
  if (Has(argc, argv, "--block")) {
    gs::Displaypanel* d = f.window->Display();
    int nx = 0, ny = 0;
    const std::vector<std::uint8_t> map = d->Mapcopy(&nx, &ny);
    // The block with the most corrections still read.
    std::size_t best = map.size();
    for (std::size_t i = 0; i < map.size(); i++)
      if (map[i] >= 1 && map[i] <= 16 && (best == map.size() || map[i] > map[best])) best = i;
    if (best == map.size()) best = 0;
    const gs::t_mapgeometry& g = d->Geometry();
    const int x = static_cast<int>(best % static_cast<std::size_t>(nx)), y = static_cast<int>(best / static_cast<std::size_t>(nx));
    QTest::mouseDClick(d->Area(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(g.rect.left + x * g.scale + g.scale / 2, g.rect.top + y * g.scale + g.scale / 2));
    std::printf("block (%d,%d): %d bytes corrected; %s\n", x, y, map[best], qPrintable(d->Positiontext()));
  }
  if (const char* save = Value(argc, argv, "--save"); save[0] != '\0') {
    f.answers.push_back(QString::fromLocal8Bit(save));
    QTest::mouseClick(f.window->Info()->Savebutton(), Qt::LeftButton);
  }
  if (Has(argc, argv, "--menu")) {
    QMenu* file = f.window->menuBar()->findChildren<QMenu*>().value(0);
    for (QMenu* m : f.window->menuBar()->findChildren<QMenu*>())
      if (m->title() == f.window->menuBar()->actions().at(0)->text()) file = m;
    file->popup(f.window->mapToGlobal(QPoint(10, 20)));
    QTest::qWait(200);
    file->setActiveAction(f.window->Recentmenu()->menuAction());
    f.window->Recentmenu()->popup(file->mapToGlobal(QPoint(file->width(), 40)));
  }
  const QString dialog = QString::fromLatin1(Value(argc, argv, "--dialog"));
  if (dialog == QLatin1String("drop")) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(page), QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))});
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &enter);
    return Save(argv[2]) ? 0 : 1;
  }
  if (!dialog.isEmpty()) {
    bool saved = false;
    gs::test::Whenmodal([&](QDialog& d) {
      saved = Save(argv[2]);
      d.reject();
    });
    if (dialog == QLatin1String("about")) f.window->About();
    if (dialog == QLatin1String("help")) f.window->Helpcommand();
    if (dialog == QLatin1String("close")) f.window->close();
    return saved ? 0 : 1;
  }
  return Save(argv[2]) ? 0 : 1;
}
