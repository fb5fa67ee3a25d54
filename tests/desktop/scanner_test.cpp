// The desktop program's scanner: our own list of sources and our own scan
// settings (SANE has neither), the menu and the Scan button, greyed without
// libsane; a page "scanned" through SANE's pnm backend decodes into the
// original file.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>

#include "desktop/buttonbar.h"
#include "desktop/statusline.h"
#include "guifixture.h"
#include "scanner/twain.h"

namespace gs::test {

// Drives the main window's scanner commands against SANE's test and pnm backends, so no device is
// needed. Environment variables choose the library, its configuration directory and the backend
// options, and they have to be set before Startwindow, which loads the library and then builds the
// window. The modal dialogs block their caller, so a test hands its answer to Whenmodal before it
// triggers the command. The scanner state and source names are globals, which cleanup puts back
// between tests.
class Scannertest : public QObject {
  Q_OBJECT

  QTemporaryDir conf;
  // Holds the window of the current test; cleanup destroys it before the scanner library is
  // closed.
  std::unique_ptr<Guifixture> f;

  // Answers the next modal dialog with `answer` once it is up.
  void Startwindow() {
    // The library comes first, because the window greys its scanner commands by the state that
    // loading leaves in twainstate.
    LoadTWAINlibrary();
    f = std::make_unique<Guifixture>();
  }

 private Q_SLOTS:
  void initTestCase() {
    // SANE's dll backend loads the backends named here, one a line. The directory is set without a
    // trailing colon, so the system's own configuration is not searched and the sources are the
    // same on any machine.
    QFile dll(conf.filePath(QStringLiteral("dll.conf")));
    QVERIFY(dll.open(QIODevice::WriteOnly));
    dll.write("test\npnm\n");
    dll.close();
    ::setenv("SANE_CONFIG_DIR", conf.path().toLocal8Bit().constData(), 1);
  }
  // Runs after each test, also after a failed one. The order goes from the user to the used:
  // window, manager, library, then the globals. SANE_CONFIG_DIR is set again because one test
  // points it at a temporary directory that is gone by now.
  void cleanup() {
    f.reset();
    CloseTWAINmanager();
    CloseTWAINlibrary();
    twainstate = 1;
    gs_scan_source_name[0] = gs_scan_source[0] = '\0';
    ::unsetenv("GLYPHSAFE_SANE_LIBRARY");
    ::unsetenv("GLYPHSAFE_SANE_OPTIONS");
    ::setenv("SANE_CONFIG_DIR", conf.path().toLocal8Bit().constData(), 1);
  }

  void withoutLibsaneTheScannerCommandsAreGreyed() {
    ::setenv("GLYPHSAFE_SANE_LIBRARY", "libsane-absent.so.1", 1);
    Startwindow();
    QCOMPARE(twainstate, 1);
    QVERIFY(!f->window->Menuaction(CMD_SELECTSOURCE)->isEnabled());
    QVERIFY(!f->window->Menuaction(CMD_ACQUIRE)->isEnabled());
    QVERIFY(!f->window->Buttons()->Button(BTN_SCAN)->isEnabled());
    // Opening files does not depend on the scanner library.
    QVERIFY(f->window->Buttons()->Button(BTN_OPEN)->isEnabled());
  }

  void selectSourceShowsOurListOfSources() {
    Startwindow();
    QVERIFY(f->window->Menuaction(CMD_SELECTSOURCE)->isEnabled());
    QVERIFY(f->window->Buttons()->Button(BTN_SCAN)->isEnabled());
    // A name a control client gave does not stand in for the list.
    Copytext(gs_scan_source, sizeof gs_scan_source, "test:1");
    QStringList shown;
    // An entry reads as source name, two spaces, then the description in brackets; just the name,
    // here pnm:1, is kept as the choice.
    Whenmodal([&shown](QDialog& d) {
      auto* list = d.findChild<QListWidget*>(QStringLiteral("sources"));
      for (int i = 0; i < list->count(); i++) shown << list->item(i)->text();
      list->setCurrentRow(static_cast<int>(shown.indexOf(QStringLiteral("pnm:1  (Noname PNM file reader)"))));
      d.accept();
    });
    f->window->Menuaction(CMD_SELECTSOURCE)->trigger();
    QVERIFY(shown.contains(QStringLiteral("test:0  (Noname frontend-tester)")));
    QCOMPARE(QString::fromLatin1(gs_scan_source_name), QStringLiteral("pnm:1"));
    // Cancelled: no source.
    Whenmodal([](QDialog& d) { d.reject(); });
    // Cancelling also clears the source chosen before, and leaves no message.
    f->window->Menuaction(CMD_SELECTSOURCE)->trigger();
    QCOMPARE(QString::fromLatin1(gs_scan_source_name), QString());
    QCOMPARE(Getlaststatus().kind, STATUS_EMPTY);
  }

  void withNoScannerTheListSaysSo() {
    QTemporaryDir empty;
    // Opening for writing and closing at once leaves an empty dll.conf, so SANE loads no backend
    // and finds no device.
    QFile dll(empty.filePath(QStringLiteral("dll.conf")));
    QVERIFY(dll.open(QIODevice::WriteOnly));
    dll.close();
    ::setenv("SANE_CONFIG_DIR", empty.path().toLocal8Bit().constData(), 1);
    Startwindow();
    QString text;
    // Any other dialog leaves the text empty and fails the comparison below, but is closed all the
    // same, so the test cannot hang.
    Whenmodal([&text](QDialog& d) {
      if (auto* box = qobject_cast<QMessageBox*>(&d)) text = box->text();
      d.accept();
    });
    QVERIFY(f->window->Buttons()->Button(BTN_SCAN)->isEnabled());  // not looked yet
    f->window->Menuaction(CMD_SELECTSOURCE)->trigger();
    QCOMPARE(text, QStringLiteral("There are no scanner devices on the system"));
    QCOMPARE(QString::fromLatin1(gs_scan_source_name), QString());
    // What the search found holds for the session: Scan is greyed and says why.
    QPushButton* scan = f->window->Buttons()->Button(BTN_SCAN);
    QVERIFY(!scan->isEnabled());
    QVERIFY2(scan->toolTip().contains(QStringLiteral("No scanner was found")), qPrintable(scan->toolTip()));
    QCOMPARE(f->window->Status()->Shown(), QStringLiteral("No scanner found"));
    // A fresh update of the buttons must not forget the failed search and enable Scan again.
    f->window->Updatebuttons();
    QVERIFY(!scan->isEnabled());
  }

  void theScanButtonAsksTheSettingsScansAndDecodes() {
    QTemporaryDir work;
    const QString pgm = work.filePath(QStringLiteral("page.pgm"));
    // The pnm backend reads this file as its page; the filename option below hands it over.
    QVERIFY(QImage(Reference("small.bmp")).convertToFormat(QImage::Format_Grayscale8).save(pgm, "PGM"));
    ::setenv("GLYPHSAFE_SANE_OPTIONS", ("filename=" + pgm.toStdString()).c_str(), 1);
    Startwindow();
    autosave = 1;
    const QString restored = work.filePath(QStringLiteral("restored.bin"));
    // The fixture answers the question for a file name from this queue, so the entry must be there
    // before decoding ends. The fixture itself exists from Startwindow on.
    f->answers.push_back(restored);
    // With a source already named, the first dialog to appear is the one with the scan settings.
    Copytext(gs_scan_source_name, sizeof gs_scan_source_name, "pnm:0");
    QString title;
    int resolutions = 0;
    Whenmodal([&](QDialog& d) {
      title = d.windowTitle();
      resolutions = d.findChild<QComboBox*>(QStringLiteral("resolution"))->count();
      d.accept();
    });
    QTest::mouseClick(f->window->Buttons()->Button(BTN_SCAN), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Scan settings - pnm:0"));
    QVERIFY(resolutions > 1);
    // The page may already have been handed over when the click returns, so either a source in
    // state 5 or a running job will do.
    QVERIFY(twainstate == 5 || Jobactive());
    QVERIFY(!f->window->Buttons()->Button(BTN_SCAN)->isEnabled());
    // Two waits are needed: the scanner returns to state 3 once the page is delivered, while
    // decoding and saving may still be going on.
    QTRY_VERIFY_WITH_TIMEOUT(twainstate == 3, 30000);
    QVERIFY(f->Waitidle());
    QFile got(restored), original(Reference("small.bin"));
    QVERIFY(got.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == original.readAll());
    QVERIFY(f->window->Buttons()->Button(BTN_SCAN)->isEnabled());

    // Cancelled settings: no scan, no word.
    Clearlaststatus();
    // The status was cleared just before, so an empty one here shows that cancelling wrote
    // nothing.
    Whenmodal([](QDialog& d) { d.reject(); });
    f->window->Menuaction(CMD_ACQUIRE)->trigger();
    QCOMPARE(twainstate, 3);
    QVERIFY(!Jobactive());
    QCOMPARE(Getlaststatus().kind, STATUS_EMPTY);
  }
};

}  // namespace gs::test

// Qt Test knows initTestCase and cleanup by their names and does not count them as tests.
QTEST_MAIN(gs::test::Scannertest)
#include "scanner_test.moc"
