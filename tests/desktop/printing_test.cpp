// Printing through Qt: no printer at all, a named printer that is gone, and
// "Print to PDF" from the print dialog, whose pages decode into the file.
#include <QAbstractPrintDialog>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <functional>

#include "desktop/qtprinterport.h"
#include "app/verifywritten.h"
#include "base/settings.h"
#include "base/status.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"

namespace gs {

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
    for (int i = 0; i < 40000; i++) data.append(static_cast<char>((i * 7919) >> 3));
    f.write(data);
    f.close();
    Printerporthook() = [] { return std::unique_ptr<Printerport>(std::make_unique<Qtprinterport>()); };
  }
  void init() {
    Defaultsettings();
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
    Printerporthook() = [] { return std::unique_ptr<Printerport>(std::make_unique<Qtprinterport>()); };
  }

  void aNamedPrinterThatIsGoneIsAnError_neverTheDefault() {
    pagesetup.printername = "NoSuchPrinter";
    QVERIFY(!Print(true));
    QCOMPARE(QString::fromStdString(Getlaststatus().text), QStringLiteral("Unable to access printer"));
  }

  // The user picks a page range in the print dialog as on screen: the range
  // button and spin boxes, the file name, then Print. Of a file of five
  // pages only those in the range are printed; a range past the end prints
  // nothing, not even a blank sheet.
  void aPageRangeFromTheDialogPrintsOnlyThosePages_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("2-3 of 5") << 2 << 3 << QStringList({QStringLiteral("2"), QStringLiteral("3")});
    QTest::newRow("4-9 of 5") << 4 << 9 << QStringList({QStringLiteral("4"), QStringLiteral("5")});
    QTest::newRow("7-9 of 5") << 7 << 9 << QStringList();
  }
  void aPageRangeFromTheDialogPrintsOnlyThosePages() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, pages);
    const QString pdf = dir.filePath(QStringLiteral("range-%1-%2.pdf").arg(from).arg(to));
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    QFile f(big);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray data(120000, '\0');
    for (qsizetype i = 0; i < data.size(); i++) data[i] = static_cast<char>((i * 2654435761U) >> 13);
    f.write(data);
    f.close();
    printheader = 1;
    compression = 0;
    resx = resy = 300;
    pagesetup.units = Marginunit::thousandthsinch;
    pagesetup.left = pagesetup.right = 500;
    pagesetup.top = pagesetup.bottom = 4000;  // a few rows a page: several pages of a small file
    bool asked = false;
    std::function<void()> answer = [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (qobject_cast<QAbstractPrintDialog*>(dialog) == nullptr) {
        QTimer::singleShot(10, answer);
        return;
      }
      auto* range = dialog->findChild<QRadioButton*>(QStringLiteral("printRange"));
      auto* first = dialog->findChild<QSpinBox*>(QStringLiteral("from"));
      auto* last = dialog->findChild<QSpinBox*>(QStringLiteral("to"));
      auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
      if (range != nullptr && first != nullptr && last != nullptr && file != nullptr) {
        asked = true;
        range->setChecked(true);
        last->setValue(to);
        first->setValue(from);
        file->setText(pdf);
      }
      static_cast<QDialog*>(dialog)->accept();
    };
    QTimer::singleShot(10, answer);
    const QString saved = source;
    source = big;
    const bool printed = Print(true);
    source = saved;
    QVERIFY(asked);
    QVERIFY2(printed, Getlaststatus().text.c_str());
    if (pages.isEmpty()) {
      QVERIFY(!QFile::exists(pdf) || QFileInfo(pdf).size() == 0);
      return;
    }
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QVERIFY(list.waitForFinished(30000));
    const QStringList images = QString::fromLocal8Bit(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(images.size(), 2 + pages.size());  // two heading lines, one image a page
    QVERIFY2(images.last().contains(QStringLiteral(" gray ")), qPrintable(images.last()));  // whatever the dialog said
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString headers = QString::fromLocal8Bit(text.readAllStandardOutput());
    const QRegularExpression pageof(QStringLiteral("page (\\d+) of (\\d+)"));
    QStringList printedpages;
    for (auto it = pageof.globalMatch(headers); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      QVERIFY2(m.captured(2) == QStringLiteral("5"), qPrintable(headers));
      printedpages << m.captured(1);
    }
    QCOMPARE(printedpages, pages);
  }

  void printToPdfFromTheDialogKeepsEveryDot() {
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    printheader = 1;
    resx = resy = 600;
    bool asked = false;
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
    QString report;
    Printsenthook() = [&report](const QString& text) { report = text; };
    const bool printed = Print(true);
    Printsenthook() = nullptr;
    QVERIFY2(printed, Getlaststatus().text.c_str());
    QVERIFY(asked);
    QVERIFY(QFile::exists(pdf));
    // What was sent where, for the status line: the cover sheet and the page.
    QCOMPARE(report, QStringLiteral("Sent 2 page(s) of %1 to %2").arg(QFileInfo(source).fileName(), pdf));
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QVERIFY(list.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(list.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral(" gray ")) && out.contains(QStringLiteral(" 600   600 ")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("jpeg")), qPrintable(out));
    const std::string files[] = {pdf.toStdString()};
    const t_verifyresult r = Verifywritten(files, source.toStdString());
    QVERIFY2(r.restored, r.reason.c_str());
  }
};

}  // namespace gs

QTEST_MAIN(gs::Printingtest)
#include "printing_test.moc"
