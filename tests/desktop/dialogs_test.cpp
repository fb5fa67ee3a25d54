// The options, password and confirmation dialogs as a person meets them:
// the lists built from the printer resolution, the corrections made on
// opening, what OK and Cancel store, echo, length and wiping of passwords.
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QtTest>
#include <array>
#include <cstring>
#include <functional>

#include "desktop/defaultprinter.h"
#include "desktop/optionsdialog.h"
#include "desktop/pagesetupdialog.h"
#include "desktop/passworddialog.h"
#include "base/settings.h"
#include "encoder/geometry.h"
#include "encoder/pagesetup.h"

namespace gs {

namespace {

// Builds the options, page set-up and password dialogs without a main window and compares their
// widgets with the global settings they read and write. The tests set the globals first and
// construct the dialog afterwards, because the lists and corrections are made from the settings on
// opening. They then work the widgets, call accept or reject, and look at the globals or at the
// password buffer. The page set-up test differs: its dialog blocks the caller, so a timer started
// beforehand has to press OK.
QStringList Texts(const QComboBox* box) {
  QStringList v;
  for (int i = 0; i < box->count(); i++) v << box->itemText(i);
  return v;
}

// A page set-up with margins left, right, top, bottom.
t_pagesetup Setup(Marginunit units, int width, int height, std::array<int, 4> margins) {
  t_pagesetup s;
  s.units = units;
  s.paperwidth = width;
  s.paperheight = height;
  s.left = margins[0];
  s.right = margins[1];
  s.top = margins[2];
  s.bottom = margins[3];
  return s;
}

}  // namespace

class Dialogstest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test runs init and cleanup around each data row too, so a dpi or resolution set by one row
  // does not reach the next. Zero stands for an unknown printer resolution.
  void init() {
    Defaultsettings();
    resx = resy = 0;
  }
  void cleanup() { resx = resy = 0; }

  void optionListsFollowThePrinterResolution_data() {
    QTest::addColumn<int>("rx");
    QTest::addColumn<int>("ry");
    QTest::addColumn<int>("raster");
    QTest::addColumn<int>("rasters");
    QTest::addColumn<QString>("firstraster");
    QTest::addColumn<QString>("lastraster");
    QTest::addColumn<QString>("chosenraster");
    QTest::addColumn<QStringList>("dots");
    QTest::addColumn<QString>("chosendot");
    QTest::addColumn<int>("dpiafter");
    // Shares of a 3 px raster cell: 3/3, 2/3 and 1/3.
    const QStringList threedots = {"* 3 px  (100.0%)", "* 2 px  (66.7%)", "* 1 px  (33.3%)"};
    // 600 / 200 gives a 3 px cell. The list runs from 2 px (600 / 2 = 300 dpi) to 20 px (600 / 20
    // = 30 dpi), which makes 19 entries. Of the three dots, 66.7% lies nearest to the stored 70%.
    QTest::newRow("600 dpi printer, raster 200")
        << 600 << 600 << 200 << 19 << "* 300 dpi  (2 px)" << "30 dpi  (20 px)" << "* 200 dpi  (3 px)" << threedots
        << "* 2 px  (66.7%)" << 200;
    // An unknown resolution yields the same lists as 600 dpi, and the unusable raster 0 is
    // replaced in the setting itself by 200.
    QTest::newRow("no printer, raster 0") << 0 << 0 << 0 << 19 << "* 300 dpi  (2 px)" << "30 dpi  (20 px)"
                                          << "* 200 dpi  (3 px)" << threedots << "* 2 px  (66.7%)" << 200;
    QTest::newRow("1200 x 600 is 600") << 1200 << 600 << 200 << 19 << "* 300 dpi  (2 px)" << "30 dpi  (20 px)"
                                       << "* 200 dpi  (3 px)" << threedots << "* 2 px  (66.7%)" << 200;
    // 59 / 2 is cut to 29 dpi, and 3 px would fall below 30 dpi, so one entry is left. For the
    // dot, 50% is 20 away from 70% and 100% is 30 away, so 1 px wins. The stored raster stays 200
    // although the list cannot show it.
    QTest::newRow("59 dpi: only 2 px") << 59 << 59 << 200 << 1 << "* 29 dpi  (2 px)" << "* 29 dpi  (2 px)"
                                       << "* 29 dpi  (2 px)" << QStringList{"* 2 px  (100.0%)", "* 1 px  (50.0%)"}
                                       << "* 1 px  (50.0%)" << 200;
  }
  void optionListsFollowThePrinterResolution() {
    QFETCH(int, rx);
    QFETCH(int, ry);
    QFETCH(int, raster);
    resx = rx;
    resy = ry;
    dpi = raster;
    dotpercent = 70;
    Optionsdialog d;
    const QStringList rasters = Texts(d.Raster());
    QTEST(static_cast<int>(rasters.size()), "rasters");
    QTEST(rasters.first(), "firstraster");
    QTEST(rasters.last(), "lastraster");
    QTEST(d.Raster()->currentText(), "chosenraster");
    QTEST(Texts(d.Dotsize()), "dots");
    QTEST(d.Dotsize()->currentText(), "chosendot");
    QTEST(dpi, "dpiafter");
  }

  void largePitchesOfAFinePrinter() {
    resx = resy = 1200;
    dpi = 200;
    dotpercent = 70;
    Optionsdialog d;
    // The coarsest raster is again 30 dpi: 1200 / 40. At 200 dpi the cell is 6 px, where 4 px
    // (66.7%) is nearer to 70% than 5 px (83.3%).
    QCOMPARE(d.Raster()->count(), 39);  // 2 .. 40 px
    QCOMPARE(d.Raster()->currentText(), QStringLiteral("* 200 dpi  (6 px)"));
    QCOMPARE(d.Dotsize()->currentText(), QStringLiteral("* 4 px  (66.7%)"));
    // Another raster re-selects the dot size from the stored percentage.
    d.Raster()->setCurrentIndex(0);  // 600 dpi, 2 px
    QCOMPARE(Texts(d.Dotsize()), (QStringList{"* 2 px  (100.0%)", "* 1 px  (50.0%)"}));
    QCOMPARE(d.Dotsize()->currentText(), QStringLiteral("* 1 px  (50.0%)"));
  }

  void openingCorrectsWhatItCannotShow_andCancelKeepsOnlyThat_data() {
    QTest::addColumn<int>("redundancyin");
    QTest::addColumn<int>("compressionin");
    QTest::addColumn<QString>("redundancyshown");
    QTest::addColumn<int>("redundancyafter");
    QTest::addColumn<QString>("compressionshown");
    QTest::addColumn<int>("compressionafter");
    // The redundancy list has nine entries and ends at 1 : 10. In these rows 1 and 12 turn into 10
    // but 0 turns into 5, while a compression outside 0 to 9 becomes 9.
    QTest::newRow("1 and none") << 1 << 0 << "1 : 10" << 10 << "* None" << 0;
    QTest::newRow("12 and 15") << 12 << 15 << "1 : 10" << 10 << "* Level 9 (900 KB)" << 9;
    QTest::newRow("0 and -1") << 0 << -1 << "1 : 5" << 5 << "* Level 9 (900 KB)" << 9;
    QTest::newRow("3 and 4") << 3 << 4 << "1 : 3" << 3 << "Level 4 (400 KB)" << 4;
  }
  void openingCorrectsWhatItCannotShow_andCancelKeepsOnlyThat() {
    QFETCH(int, redundancyin);
    QFETCH(int, compressionin);
    redundancy = redundancyin;
    compression = compressionin;
    // Zero is no usable dot size; opening the dialog puts 70 in its place, which is checked after
    // the cancel.
    dotpercent = 0;
    autosave = 1;
    {
      // The inner scope destroys the dialog before the globals are compared, so a write from its
      // destructor would show up as well.
      Optionsdialog d;
      QTEST(d.Redundancy()->currentText(), "redundancyshown");
      QTEST(d.Compression()->currentText(), "compressionshown");
      QCOMPARE(d.Compression()->count(), 10);
      QCOMPARE(d.Redundancy()->count(), 9);
      // Flips the boxes and picks another compression, so that a cancel which stored anything
      // would be visible below.
      for (QCheckBox* box : d.findChildren<QCheckBox*>()) box->setChecked(!box->isChecked());
      d.Compression()->setCurrentIndex(2);
      d.reject();
    }
    QTEST(redundancy, "redundancyafter");
    QTEST(compression, "compressionafter");
    QCOMPARE(dotpercent, 70);
    QCOMPARE(autosave, 1);
  }

  void okStoresEveryChoice() {
    resx = resy = 600;
    geompack = 1;
    Optionsdialog d;
    QCOMPARE(d.Geometrynote()->text(), QStringLiteral("Block geometry: CUSTOM (control interface)"));
    geompack = 0;
    // Raster goes before dot size, since a change of raster rebuilds the dot list and selects
    // anew. Index 2 is the third pitch after 2 and 3 px: 600 / 4 = 150 dpi.
    d.Raster()->setCurrentIndex(2);      // 150 dpi, 4 px
    d.Dotsize()->setCurrentIndex(1);     // 3 px of 4: 75 %
    d.Compression()->setCurrentIndex(0);
    d.Redundancy()->setCurrentIndex(1);  // 1 : 3
    const QList<QCheckBox*> boxes = d.findChildren<QCheckBox*>();
    // Six boxes for the six switches compared below; a box added to the dialog needs its setting
    // added there.
    QCOMPARE(boxes.size(), 6);
    for (QCheckBox* box : boxes) box->setChecked(true);
    d.accept();
    QCOMPARE(dpi, 150);
    QCOMPARE(dotpercent, 75);
    QCOMPARE(compression, 0);
    QCOMPARE(redundancy, 3);
    for (const int s : {printheader, printborder, autosave, bestquality, encryption, opentext}) QCOMPARE(s, 1);
    Optionsdialog plain;
    QCOMPARE(plain.Geometrynote()->text(), QString());
  }

  void noPrinterAtAll_leavesTheResolutionUnknown() {
    // A print server that is not there: what a machine without CUPS sees.
    qputenv("CUPS_SERVER", QTemporaryDir().path().toLocal8Bit() + "/cups.sock");
    // The temporary directory is already deleted here, as the unnamed object ended with the
    // statement above, so the socket path leads nowhere. The variable stays set for the tests that
    // follow.
    QVERIFY(!Qtdefaultprinter());
    Defaultprinterhook() = [] { return Qtdefaultprinter(); };
    // Starts from a known resolution, so that the zeros below prove it was reset and not merely
    // left alone.
    resx = resy = 600;
    Initializeprintsettings();
    // Cleared ahead of the comparisons, because a failing QCOMPARE returns from the function at
    // once.
    Defaultprinterhook() = nullptr;
    QCOMPARE(resx, 0);
    QCOMPARE(resy, 0);
    QVERIFY(pagesetup.printername.empty());
    Closeprintsettings();
  }

  void pageSetupKeepsPaperAndMarginsInTheirUnit() {
    const t_pagesetup inch = Setup(Marginunit::thousandthsinch, 8500, 11000, {1000, 400, 400, 500});
    const t_pagesetup mm = Setup(Marginunit::hundredthsmm, 21000, 29700, {2500, 1000, 1000, 1250});
    // Converts to a page layout and back. Exact equality means neither unit may pick up rounding:
    // 2500 hundredths of a millimetre must not return as 2499.
    for (const t_pagesetup& in : {inch, mm}) {
      t_pagesetup out;
      Takepagelayout(Pagelayoutof(in), out);
      QVERIFY(out.units == in.units);
      QCOMPARE(out.paperwidth, in.paperwidth);
      QCOMPARE(out.paperheight, in.paperheight);
      QCOMPARE(out.left, in.left);
      QCOMPARE(out.right, in.right);
      QCOMPARE(out.top, in.top);
      QCOMPARE(out.bottom, in.bottom);
    }
    // OK in the dialog stores what it shows.
    pagesetup = mm;
    bool seen = false;
    // Runs inside the modal loop of Setuppage and re-arms itself every 10 ms until a dialog is up.
    std::function<void()> ok = [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        QTimer::singleShot(10, ok);
        return;
      }
      seen = true;
      dialog->accept();
    };
    QTimer::singleShot(10, ok);
    Setuppage(nullptr);
    QVERIFY(seen);
    QVERIFY(pagesetup.units == Marginunit::hundredthsmm);
    QCOMPARE(pagesetup.left, 2500);
    QCOMPARE(pagesetup.bottom, 1250);
    QCOMPARE(pagesetup.paperwidth, 21000);
    Closeprintsettings();
  }

  void passwordIsHiddenUnlessOpenText_andCutTo32Bytes() {
    {
      Passworddialog d(false);
      QCOMPARE(d.windowTitle(), QStringLiteral("Data encrypted"));
      QCOMPARE(d.Field(0)->echoMode(), QLineEdit::Password);
      QTest::keyClicks(d.Field(0), QString(40, QLatin1Char('x')));
      QCOMPARE(d.Field(0)->text().size(), 32);
    }
    opentext = 1;
    Passworddialog d(false);
    QCOMPARE(d.Field(0)->echoMode(), QLineEdit::Normal);
    // The limit counts bytes, not characters: 32 / 2 leaves 16 of the 20 typed characters, where a
    // plain length limit of 32 would have let all 20 in.
    for (int i = 0; i < 20; i++) {  // typed: two bytes each in UTF-8
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(0x00E9)));
      QApplication::sendEvent(d.Field(0), &key);
    }
    QCOMPARE(d.Field(0)->text(), QString(16, QChar(0x00E9)));
    d.accept();
    char out[PASSWORD_CHARS + 1];
    QCOMPARE(d.Result(out), 0);
    QCOMPARE(QByteArray(out), QString(16, QChar(0x00E9)).toUtf8());
    QCOMPARE(d.Field(0)->text(), QString::fromLatin1(PASSWORD_WIPE));
  }

  void cancelLeavesTheWipePattern() {
    Passworddialog d(false);
    d.Field(0)->setText(QStringLiteral("secret"));
    d.reject();
    // Filled beforehand to show that a cancel overwrites the caller's buffer too, with 32 pattern
    // characters, instead of leaving it as it was.
    char out[PASSWORD_CHARS + 1] = "previous";
    QCOMPARE(d.Result(out), -1);
    QCOMPARE(QByteArray(out), QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"));
    QCOMPARE(d.Field(0)->text(), QString::fromLatin1(PASSWORD_WIPE));
  }

  void confirmationAsksAgainUntilBothAgree() {
    Passworddialog d(true);
    QCOMPARE(d.windowTitle(), QStringLiteral("AES data encryption"));
    QCOMPARE(d.Field(1)->echoMode(), QLineEdit::Password);
    d.Field(0)->setText(QStringLiteral("one"));
    d.Field(1)->setText(QStringLiteral("two"));
    d.accept();
    // A new QDialog already has the result Rejected, so this value means that accept did not go
    // through.
    QCOMPARE(d.result(), static_cast<int>(QDialog::Rejected));  // still open
    QCOMPARE(d.Prompt()->text(), QStringLiteral("Different passwords. Please try again:"));
    QCOMPARE(d.Field(0)->text(), QString());
    QCOMPARE(d.Field(1)->text(), QString());
    d.Field(0)->setText(QStringLiteral("same"));
    d.Field(1)->setText(QStringLiteral("same"));
    d.accept();
    char out[PASSWORD_CHARS + 1];
    QCOMPARE(d.Result(out), 0);
    QCOMPARE(QByteArray(out), QByteArray("same"));
    QCOMPARE(d.Field(1)->text(), QString::fromLatin1(PASSWORD_WIPE));
  }
};

}  // namespace gs

QTEST_MAIN(gs::Dialogstest)
#include "dialogs_test.moc"
