// The window as a user of a Linux desktop meets it: it grows, its keys, many
// pages opened at once, questions before work is lost or paper printed, the
// saved file's place, a control client's job, a dark palette.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QMenu>
#include <QTemporaryDir>

#include "desktop/buttonbar.h"
#include "desktop/displaypanel.h"
#include "desktop/infopanel.h"
#include "desktop/translations.h"
#include "control/handoff.h"
#include "control/server.h"
#include "control/jobend.h"
#include "guifixture.h"

namespace gs::test {

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it, so a
// test starts with a window of its own from a new Guifixture. What lives outside the fixture, such
// as the application's font and palette, HOME, the print data or the control server, is put back
// by the test that changes it.
class Windowtest : public QObject {
  Q_OBJECT

  std::unique_ptr<Guifixture> f;

  // Picks `pages` in one file question: their paths are joined by line breaks into a single
  // answer, queued before the click that leads to the question. Returns once the fixture is idle
  // again, so callers can look at the result at once.
  void Open(const QStringList& pages) {
    QStringList paths;
    for (const QString& p : pages) paths << Reference(p.toLatin1().constData());
    f->answers.push_back(paths.join('\n'));
    QTest::mouseClick(f->window->Buttons()->Button(BTN_OPEN), Qt::LeftButton);
    QVERIFY(f->Waitidle());
  }

  // The text's contrast on the status line: the pixel farthest from the
  // background colour against the background.
  static double Statuscontrast(QWidget* line) {
    const QImage shot = line->grab().toImage();
    // The reference is a single pixel near the right end, half way down, so the text has to be
    // short enough not to reach it.
    const QColor background(shot.pixel(shot.width() - 4, shot.height() / 2));
    double best = 1;
    // The outermost two pixels are left out, so that a frame there does not count as text. A line
    // without text gives 1, the ratio of a colour to itself.
    for (int y = 2; y < shot.height() - 2; y++)
      for (int x = 2; x < shot.width() - 2; x++) best = std::max(best, Contrastratio(QColor(shot.pixel(x, y)), background));
    return best;
  }

 private Q_SLOTS:
  void initTestCase() { Loadtranslations(); }
  void init() { f = std::make_unique<Guifixture>(); }
  // Also runs after a failed test, so its window never stays open into the next one.
  void cleanup() { f.reset(); }

  void theMapAndTheBlockViewGrowWithTheWindow() {
    Open({QStringLiteral("border.bmp")});
    Displaypanel* d = f->window->Display();
    const int small = d->Geometry().scale;
    const QSize smallarea = d->Area()->size();
    QVERIFY(small > 1);
    f->window->resize(1400, 1000);
    QCoreApplication::processEvents();
    QVERIFY2(d->Geometry().scale > small, qPrintable(QString::number(d->Geometry().scale)));
    QVERIFY(d->Area()->width() > smallarea.width() + 250 && d->Area()->height() > smallarea.height() + 350);
    // The squares as painted grow with the scale.
    const t_mapgeometry& g = d->Geometry();
    const QImage map = d->Area()->grab().toImage();
    // Looks near the right edge of the first square, half way down: at a scale of 10, 8 pixels
    // right and 5 down. The colour there shows that the square is painted to almost the full new
    // scale.
    QCOMPARE(QColor(map.pixel(g.rect.left + g.scale - 2, g.rect.top + g.scale / 2)), QColor(119, 247, 64));
    // The block view fills the larger area, and keeps its block when the
    // window shrinks again.
    d->Doubleclick(QPoint(g.rect.left + g.scale * 3 + 1, g.rect.top + g.scale * 2 + 1));
    QCOMPARE(d->Blockimage().height(), d->Area()->height());
    f->window->resize(800, 600);
    QCoreApplication::processEvents();
    QCOMPARE(d->Geometry().scale, small);
    QCOMPARE(d->Blockimage().height(), smallarea.height());
    // The double click fell one pixel inside column 3 and row 2 (scale * 3 + 1, scale * 2 + 1) at
    // the large scale. The same block at the small scale shows that the view holds the block and
    // not the pixel.
    QCOMPARE(d->Positiontext(), QStringLiteral("(3,2)\nGood"));
    QVERIFY(f->window->minimumWidth() <= 640 && f->window->minimumHeight() <= 520);
  }

  void theFontsFollowTheDesktopsFontSize() {
    const QFont desktop = QApplication::font();
    const int small = f->window->Status()->fontMetrics().height();
    QFont larger = desktop;
    larger.setPointSizeF(desktop.pointSizeF() * 1.5);
    QApplication::setFont(larger);
    // Destroys the old fixture first; the assignment alone would build the new one while the old
    // one still lives.
    f.reset();
    f = std::make_unique<Guifixture>();
    const int large = f->window->Status()->fontMetrics().height();
    const int row = f->window->Info()->findChild<QLabel*>()->fontMetrics().height();
    // Put back before the checks, because a failing QVERIFY returns at once and would leave the
    // larger font to later tests.
    QApplication::setFont(desktop);
    // The font grew by 1.5, but heights are whole pixels, so 1.3 leaves room for rounding: a
    // height of 15 has to become 20 or more.
    QVERIFY2(large > small * 1.3, qPrintable(QStringLiteral("%1 %2").arg(small).arg(large)));
    QVERIFY(row > QFontMetrics(larger).height());  // the rows stay larger than the menus
  }

  void eachShortcut_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("asked");  // file question or dialog title; empty: the window closes
    QTest::newRow("Ctrl+O") << QKeySequence(Qt::CTRL | Qt::Key_O) << QStringLiteral("Open bitmap");
    QTest::newRow("Ctrl+P") << QKeySequence(Qt::CTRL | Qt::Key_P) << QStringLiteral("Open file to print");
    QTest::newRow("F1") << QKeySequence(Qt::Key_F1) << QStringLiteral("Glyphsafe help");
    QTest::newRow("Ctrl+Q") << QKeySequence(Qt::CTRL | Qt::Key_Q) << QString();
    QTest::newRow("Alt+X") << QKeySequence(Qt::ALT | Qt::Key_X) << QString();
  }

  void eachShortcut() {
    QFETCH(QKeySequence, keys);
    QFETCH(QString, asked);
    // Shortcuts reach only the active window, so the keys wait until it is.
    f->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    QString dialog;
    // Set up before the keys are sent, so that it is waiting when the help dialog opens; it notes
    // the title and closes the dialog.
    if (asked.startsWith(QStringLiteral("Glyphsafe"))) Whenmodal([&dialog](QDialog& d) {
        dialog = d.windowTitle();
        d.accept();
      });
    QTest::keySequence(f->window.get(), keys);
    if (asked.isEmpty()) {
      QVERIFY(!f->window->isVisible());
    } else if (asked.startsWith(QStringLiteral("Glyphsafe"))) {
      QTRY_COMPARE(dialog, asked);
    } else {
      QCOMPARE(f->asked.size(), std::size_t{1});
      QCOMPARE(f->asked[0].title, asked);
    }
  }

  void openTakesSeveralPagesAtOnce() {
    // Chosen out of page order on purpose: the file must still come out complete.
    Open({QStringLiteral("multi_0002.bmp"), QStringLiteral("multi_0001.bmp"), QStringLiteral("multi_0003.bmp")});
    QCOMPARE(f->asked.size(), std::size_t{1});
    QCOMPARE(f->window->Info()->Value(Infopanel::ROW_NAME), QStringLiteral(" multi.bin"));
    QCOMPARE(f->window->Info()->Value(Infopanel::ROW_MISSING), QStringLiteral(" Finished, press \"Save\""));
    // File > Recent lists them newest first, and keeps them for the next run.
    const QStringList newest = {Reference("multi_0003.bmp"), Reference("multi_0001.bmp"), Reference("multi_0002.bmp")};
    // The reverse of the order chosen: 2, 1, 3 gives 3, 1, 2.
    QCOMPARE(f->window->Recent().opened, newest);
    QCOMPARE(f->window->Recentmenu()->actions().size(), 3);
    QCOMPARE(Loadrecentfiles(Recentfilespath()).opened, newest);
  }

  void closingWithAFilePartlyReadAsksFirst() {
    f->window->close();  // nothing to lose: no question
    QVERIFY(f->questions.empty());
    f->window->show();
    Open({QStringLiteral("multi_0001.bmp")});
    // Used one for each close: the first is refused and the window stays, the second is accepted.
    f->replies = {false, true};
    f->window->close();
    QCOMPARE(f->questions.back(), QStringLiteral("1 of 3 pages read for multi.bin: quit and lose them?"));
    QVERIFY(f->window->isVisible());
    f->window->close();
    QVERIFY(!f->window->isVisible());
    // A quit a control client confirmed does not ask.
    f->window->show();
    f->questions.clear();
    f->window->Closewithoutasking();
    QVERIFY(f->questions.empty() && !f->window->isVisible());
  }

  void aDroppedFileThatIsNotAScanAsksBeforePrinting() {
    const QUrl text = QUrl::fromLocalFile(Reference("text.txt")), page = QUrl::fromLocalFile(Reference("small.bmp"));
    f->replies = {false};
    QVERIFY(f->Drop({text, page}));
    QCOMPARE(f->dragnote, QStringLiteral("Drop to decode 1 page, and to print 1 other file (asks first)"));
    QCOMPARE(f->questions.back(), QStringLiteral("1 file that is not a scan: text.txt. Encode and print it?"));
    // Has to come before Waitidle(), which lets the queue run empty.
    QCOMPARE(Getqueuefreecount(), QUEUE_ENTRIES - 1);  // only the scan
    QVERIFY(f->Waitidle());
    // Scans alone print nothing: no question.
    f->questions.clear();
    QVERIFY(f->Drop({page}));
    QCOMPARE(f->dragnote, QStringLiteral("Drop to decode 1 page"));
    QVERIFY(f->questions.empty());
    QVERIFY(f->Waitidle());
    f->replies = {true};
    Stopprinting(printdata);
    QVERIFY(f->Drop({text}));
    QCOMPARE(f->dragnote, QStringLiteral("Drop to encode and print 1 file (asks first)"));
    // Either the file still waits in its queue entry or printing has already taken it up; both
    // show that the yes was followed.
    QVERIFY(Getqueuefreecount() == QUEUE_ENTRIES - 1 || printdata.step != 0);
    // The queue and printdata are not part of the fixture, so the next test would inherit them.
    Clearqueue();
    Stopprinting(printdata);
  }

  void theStatusNamesTheSavedFileUnderHome() {
    QTemporaryDir home;
    const QByteArray oldhome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    Open({QStringLiteral("border.bmp")});
    f->answers.push_back(home.filePath(QStringLiteral("Documents/report.pdf")));
    QTest::mouseClick(f->window->Info()->Savebutton(), Qt::LeftButton);
    QCOMPARE(f->window->Status()->Shown(), QStringLiteral("Saved report.pdf in ~/Documents"));
    qputenv("HOME", oldhome);
  }

  void stopEndsTheJobAControlClientStarted() {
    // Shared, because the request holds its own copy of the pointer and the test waits on the same
    // object afterwards.
    auto end = std::make_shared<t_jobend>();
    const std::string page = Reference("hires.bmp").toStdString();
    bool started = false;
    // `started` is captured by reference, so the request has to run before this function returns;
    // the loop below waits for that, for at most 20 seconds.
    Postrequest([end, page, &started] { started = Startwatchedjob(REQ_DECODE, page, std::string(), end) == 0; });
    f->driver->Kick();
    // Turn by turn until the request has run, before the job can end.
    QElapsedTimer waited;
    waited.start();
    while (!started && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QVERIFY(started && Jobactive());
    QVERIFY(f->window->Buttons()->Button(BTN_STOP)->isEnabled());
    f->window->Updatecontrolstate();
    QCOMPARE(f->window->Controlstate()->text(), QStringLiteral("A control client runs a job"));
    QTest::mouseClick(f->window->Buttons()->Button(BTN_STOP), Qt::LeftButton);
    QVERIFY(f->Waitidle());
    QVERIFY(Waitjobend(*end, 5000));  // the client is told
    QCOMPARE(QString::fromLatin1(Statusline().message), QStringLiteral("Processing interrupted"));
    f->window->Updatecontrolstate();
    QVERIFY(f->window->Controlstate()->text().isEmpty());
  }

  void aConnectedControlClientShows() {
    const char* argv[] = {"glyphsafe", "--control", "--pipe=gswindowtest"};
    Controlparsecommandline(3, argv);
    QCOMPARE(Startcontrolserver(), 0);
    const std::string discovery = Controlfilepath();
    QVERIFY(QFile::exists(QString::fromStdString(discovery)));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::snprintf(at.sun_path, sizeof at.sun_path, "%s", Controlsocketpath().c_str());
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    // The comma expression refreshes the state before every try, as the server notices the client
    // in its own time. The inner parentheses keep the macro from taking it as two arguments.
    QTRY_COMPARE((f->window->Updatecontrolstate(), f->window->Controlstate()->text()),
                 QStringLiteral("1 control client connected"));
    ::close(fd);
    QTRY_VERIFY((f->window->Updatecontrolstate(), f->window->Controlstate()->text().isEmpty()));
    Stopcontrolserver();
    QVERIFY(!QFile::exists(QString::fromStdString(discovery)));  // it named this process
  }

  void aDarkPaletteIsReadable() {
    const QPalette light = QApplication::palette();
    QPalette dark;
    for (QPalette::ColorRole r : {QPalette::Window, QPalette::Button, QPalette::Base}) dark.setColor(r, QColor(45, 45, 48));
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
      dark.setColor(r, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    QCOMPARE(f->window->Status()->palette().color(QPalette::Button), QColor(45, 45, 48));
    Message("Decoding page 1", 0);
    const double text = Statuscontrast(f->window->Status());
    Reporterror("Input queue full");
    const double error = Statuscontrast(f->window->Status());
    // Both ratios are measured by now, so the light palette returns before a failing check can
    // leave the test.
    QApplication::setPalette(light);
    QVERIFY2(text > 4.5, qPrintable(QString::number(text)));
    QVERIFY2(error > 4.5, qPrintable(QString::number(error)));
  }
};

}  // namespace gs::test

// Supplies main() with a QApplication. The .moc file has to be included here because the Q_OBJECT
// class is defined in a source file, not in a header.
QTEST_MAIN(gs::test::Windowtest)
#include "window_test.moc"
