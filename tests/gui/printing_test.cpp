// Printing through Qt: no printer at all, a named printer that is gone, and
// "Print to PDF" from the print dialog, whose pages decode into the file.
#include <QAbstractPrintDialog>
#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <functional>

#include "app/gui/qtprinterport.h"
#include "app/verifywritten.h"
#include "base/settings.h"
#include "base/status.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"

namespace gs {

// Drives whole print jobs through the Qt printer port and checks the status text or the PDF that
// results. The port is installed once through the global hook, while the page settings are reset
// before each test. Each test then calls Print, which starts a job on the shared printdata and
// steps it until it stops.
class Printingtest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString source;

  // Runs a print job of `source` to its end; true when it finished.
  bool Print(bool ask) {
    Clearlaststatus();
    Printfile(source.toLocal8Bit().constData(), nullptr);
    printdata.askprinter = ask ? 1 : 0;
    while (printdata.step != 0) Nextdataprintingstep(printdata);
    // The step returns to 0 after a failure too, so only this flag tells a finished job from one
    // that gave up.
    return printdata.finished != 0;
  }

 private Q_SLOTS:
  void initTestCase() {
    // A print server that is not there: a machine without CUPS.
    qputenv("CUPS_SERVER", (dir.path() + QStringLiteral("/cups.sock")).toLocal8Bit());
    source = dir.filePath(QStringLiteral("notes.bin"));
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray data;
    // Repeatable bytes: i = 1 gives 7919 >> 3 = 989, stored as its low byte 0xDD.
    for (int i = 0; i < 40000; i++) data.append(static_cast<char>((i * 7919) >> 3));
    f.write(data);
    f.close();
    Printerporthook() = [] { return std::unique_ptr<Printerport>(std::make_unique<Qtprinterport>()); };
  }
  void init() {
    Defaultsettings();
    // Drops the printer name an earlier test has set, which would otherwise carry over.
    pagesetup = t_pagesetup{};
    resx = resy = 0;
  }
  void cleanupTestCase() { Printerporthook() = nullptr; }

  void withoutAPrinterEveryPathFailsWithItsMessage() {
    QVERIFY(!Print(false));
    QCOMPARE(QString::fromStdString(Getlaststatus().text), QStringLiteral("Unable to access printer"));
    Printerporthook() = nullptr;
    QVERIFY(!Print(true));
    QCOMPARE(QString::fromStdString(Getlaststatus().text), QStringLiteral("Unable to access printer"));
    // init() does not install the port, so it is put back here for the tests that follow.
    Printerporthook() = [] { return std::unique_ptr<Printerport>(std::make_unique<Qtprinterport>()); };
  }

  void aNamedPrinterThatIsGoneIsAnError_neverTheDefault() {
    pagesetup.printername = "NoSuchPrinter";
    // Asking is on, but no timer is armed to answer a dialog: the job has to fail before one
    // opens.
    QVERIFY(!Print(true));
    QCOMPARE(QString::fromStdString(Getlaststatus().text), QStringLiteral("Unable to access printer"));
  }

  void printToPdfFromTheDialogKeepsEveryDot() {
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    printheader = 1;
    resx = resy = 600;
    bool asked = false;
    // Print blocks while the dialog is open, so the answer comes from a timer run by the dialog's
    // own event loop. It re-arms itself every 10 ms until the print dialog is the active modal
    // widget.
    std::function<void()> answer = [&] {
      auto* dialog = qobject_cast<QAbstractPrintDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        QTimer::singleShot(10, answer);
        return;
      }
      asked = true;
      dialog->printer()->setOutputFileName(pdf);
      static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    };
    QTimer::singleShot(10, answer);
    QVERIFY2(Print(true), Getlaststatus().text.c_str());
    QVERIFY(asked);
    QVERIFY(QFile::exists(pdf));
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QVERIFY(list.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(list.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral(" gray ")) && out.contains(QStringLiteral(" 600   600 ")), qPrintable(out));
    // JPEG is lossy and would blur the dots.
    QVERIFY2(!out.contains(QStringLiteral("jpeg")), qPrintable(out));
    const std::string files[] = {pdf.toStdString()};
    const t_verifyresult r = Verifywritten(files, source.toStdString());
    QVERIFY2(r.restored, r.reason.c_str());
  }
};

}  // namespace gs

QTEST_MAIN(gs::Printingtest)
#include "printing_test.moc"
