#include "desktop/desktop.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>
#include <cstring>
#include <memory>

#include "desktop/defaultprinter.h"
#include "desktop/displaypanel.h"
#include "desktop/filedialogs.h"
#include "desktop/infopanel.h"
#include "desktop/loopdriver.h"
#include "desktop/mainwindow.h"
#include "desktop/passworddialog.h"
#include "desktop/qtprinterport.h"
#include "desktop/scannerdialogs.h"
#include "desktop/statusline.h"
#include "app/jobstate.h"
#include "app/mainloop.h"
#include "base/settings.h"
#include "control/jobend.h"
#include "base/shellhooks.h"

namespace gs {

void Installguihooks(Mainwindow* window) {
  Installscannerdialogs(window != nullptr);
  t_shellhooks& hooks = Shellhooks();
  if (window == nullptr) {
    hooks = t_shellhooks{};
    Defaultprinterhook() = nullptr;
    Printerporthook() = nullptr;
    Afterturnhook() = nullptr;
    Printsenthook() = nullptr;
    return;
  }
  Defaultprinterhook() = [] { return Qtdefaultprinter(); };
  Printerporthook() = [] { return std::unique_ptr<Printerport>(std::make_unique<Qtprinterport>()); };
  // The status line is drawn at once: a job step may run long before the
  // event loop gets to paint.
  hooks.showstatus = [window](const char* text, int) {
    if (std::strcmp(text, "File saved") == 0) window->Filesaved(QString::fromLocal8Bit(outfile));
    window->Status()->repaint();
  };
  // A job a client started, or one it stopped, changes what the buttons offer.
  Afterturnhook() = [window, last = -1]() mutable {
    const int now = (Jobactive() ? 1 : 0) | (Controlclientjob() ? 2 : 0);
    if (now != last) window->Updatebuttons();
    last = now;
  };
  Printsenthook() = [window](const QString& report) { window->Status()->Setnote(report, QByteArray()); };
  // A page read to its end shows at once which cells were found nowhere.
  hooks.updatebuttons = [window] {
    window->Updatebuttons();
    window->Display()->Area()->update();
  };
  hooks.askpassword = [](bool confirm, char* out) { return Askpassworddialog(confirm, out); };
  hooks.askoutfile = [](const char* name, char* out) { return Askoutfile(name, out); };
  // The save dialog asks before it lets the user pick a file that is there:
  // a name chosen so is meant to be replaced.
  hooks.askoutfileexisting = Existingfile::replace;
  hooks.qualitymapchanged = [window](int x, int y) { window->Display()->Mapchanged(x, y); };
  hooks.displayblockimage = [window](const t_procdata* pd, int x, int y, int result, const t_data* block) {
    window->Display()->Showblock(pd, x, y, result, block);
  };
  hooks.updatefileinfo = [window](int slot, const t_fproc* fp) { window->Info()->Updatefileinfo(slot, fp); };
}

QStringList Commandlinefiles(const QStringList& arguments) {
  QStringList files;
  bool options = true;
  for (qsizetype i = 1; i < arguments.size(); i++) {
    const QString& a = arguments[i];
    if (options && a == QLatin1String("--")) {
      options = false;
    } else if (options && (a == QLatin1String("--pipe") || a == QLatin1String("--control-file"))) {
      i++;  // its value
    } else if (!options || !a.startsWith('-')) {
      files << a;
    }
  }
  return files;
}

int Rundesktop(const t_desktopstart& start) {
  std::unique_ptr<Mainwindow> window;
  std::unique_ptr<Loopdriver> driver;
  t_lifecycle life = Defaultlifecycle();
  life.createwindow = [&window, &driver] {
    window = std::make_unique<Mainwindow>();
    Installguihooks(window.get());
    // The wake-up is in place before the control server's threads can post.
    driver = std::make_unique<Loopdriver>([&window] { window->Closewithoutasking(); });
    window->show();
    return 0;
  };
  life.started = [&start] { return start.startcontrol ? start.startcontrol() : 0; };
  life.mark = start.mark;
  life.runloop = [&window, &driver, &start] {
    QList<QUrl> urls;
    for (const QString& f : start.files) urls << QUrl::fromLocalFile(QFileInfo(f).absoluteFilePath());
    window->Queuefiles(urls);
    driver->Kick();
    QApplication::exec();
    // A quit that ended the window is spent here, as the core's own loop
    // spends it, so that the next run of the loop starts afresh.
    if (driver->Quitreached()) Runmainloop();
  };
  const int code = Runapplication(life);
  if (start.stopcontrol) start.stopcontrol();
  Installguihooks(nullptr);
  driver.reset();
  window.reset();
  return code;
}

}  // namespace gs
