// The desktop print path to a real print server: the page set-up taken from
// the default printer at start-up, the print dialog showing that printer,
// Print pressed as it stands. cups_print_test.py --dialog starts the server,
// runs this with the file to print in GS_PRINT_FILE and reads back what the
// queue made of it.
#include <QAbstractPrintDialog>
#include <QApplication>
#include <QComboBox>
#include <QtTest/QtTest>
#include <functional>

#include "desktop/defaultprinter.h"
#include "desktop/qtprinterport.h"
#include "base/settings.h"
#include "base/status.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"

namespace gs {

class Cupsdialogtest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void printsThroughTheDialogOnTheDefaultPrinter() {
    const QByteArray file = qgetenv("GS_PRINT_FILE");
    const QByteArray queue = qgetenv("GS_PRINT_QUEUE");
    if (file.isEmpty() || queue.isEmpty()) QSKIP("needs a print server: run by cups_print_test.py --dialog");
    Defaultsettings();
    printheader = 1;
    Defaultprinterhook() = [] { return Qtdefaultprinter(); };
    Printerporthook() = [] { return std::unique_ptr<Printerport>(std::make_unique<Qtprinterport>()); };
    Initializeprintsettings();
    QCOMPARE(QByteArray::fromStdString(pagesetup.printername), queue);
    QCOMPARE(resx, 600);
    QString shown;
    std::function<void()> answer = [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (qobject_cast<QAbstractPrintDialog*>(dialog) == nullptr) {
        QTimer::singleShot(10, answer);
        return;
      }
      if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"))) shown = printers->currentText();
      static_cast<QDialog*>(dialog)->accept();
    };
    QTimer::singleShot(10, answer);
    Clearlaststatus();
    Printfile(file.constData(), nullptr);
    while (printdata.step != 0) Nextdataprintingstep(printdata);
    QVERIFY2(printdata.finished != 0, Getlaststatus().text.c_str());
    QCOMPARE(shown.toUtf8(), queue);
    Printerporthook() = nullptr;
    Defaultprinterhook() = nullptr;
  }
};

}  // namespace gs

QTEST_MAIN(gs::Cupsdialogtest)
#include "cupsdialog_test.moc"
