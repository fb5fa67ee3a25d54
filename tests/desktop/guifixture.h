#pragma once
// A fresh main window over a clean core for each test: default settings
// (no autosave), empty file slots, queue and decoder, the loop driver running.

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QtTest/QtTest>
#include <memory>
#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "desktop/filedialogs.h"
#include "desktop/loopdriver.h"
#include "desktop/mainwindow.h"
#include "desktop/questions.h"
#include "desktop/recentfiles.h"
#include "desktop/statusline.h"
#include "app/inputqueue.h"
#include "app/jobstate.h"
#include "app/mainloop.h"
#include "base/settings.h"
#include "base/status.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "decoder/qualitymap.h"
#include "encoder/printdata.h"
#include "fileproc/fileproc.h"

namespace gs::test {

/// Answers the next modal dialog with `answer` once it is up.
inline void Whenmodal(std::function<void(QDialog&)> answer) {
  QTimer::singleShot(20, [answer] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return Whenmodal(answer);
    answer(*dialog);
  });
}

inline QString Reference(const char* name) { return QStringLiteral(GS_REFERENCE_DIR "/") + QString::fromLatin1(name); }

struct t_asked {
  QString title;
  QStringList filters;
  bool save = false;
};

class Guifixture {
 public:
  Guifixture() {
    Defaultsettings();
    autosave = 0;
    Clearqueue();
    Stopprinting(printdata);
    Freeprocdata(procdata);
    procdata = t_procdata{};
    for (int i = 0; i < NFILE; i++) Closefproc(i);
    Initqualitymap(0, 0);
    Clearlaststatus();
    QFile::remove(Recentfilespath());
    window = std::make_unique<Mainwindow>();
    Installguihooks(window.get());
    driver = std::make_unique<Loopdriver>([this] { quitreached = true; });
    window->show();
    // Every file question is answered from `answers`, oldest first (the
    // paths of one answer to a multi-select question one a line); none left
    // counts as a cancel.
    Filequestionrunner() = [this](const t_filequestion& q) {
      asked.push_back({q.title, q.filters, q.save});
      if (answers.empty()) return QStringList();
      const QString a = answers.front();
      answers.erase(answers.begin());
      return a.split(QLatin1Char('\n'));
    };
    // Yes-or-no questions are answered from `replies` (none left: yes).
    Questionrunner() = [this](const QString&, const QString& text) {
      questions.push_back(text);
      if (replies.empty()) return true;
      const bool r = replies.front();
      replies.erase(replies.begin());
      return r;
    };
  }
  ~Guifixture() {
    Stopbitmapdecoding(procdata);
    Stopprinting(printdata);
    Clearqueue();
    Installguihooks(nullptr);
    driver.reset();
    window.reset();
  }

  /// Drags `urls` onto the window and drops them, as a file manager does.
  bool Drop(const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    if (!enter.isAccepted()) return false;
    dragnote = window->Status()->Shown();
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    return true;
  }

  /// Waits until no job runs and the queue is empty.
  bool Waitidle(int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (Jobactive() || Mainloophaswork()) {
      if (t.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    return true;
  }

  std::unique_ptr<Mainwindow> window;
  std::unique_ptr<Loopdriver> driver;
  std::vector<QString> answers;
  std::vector<t_asked> asked;
  std::vector<bool> replies;
  std::vector<QString> questions;
  bool quitreached = false;
  QString dragnote;  // what the status line said while the drop was held over the window
};

}  // namespace gs::test
