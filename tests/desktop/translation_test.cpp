// Under LANG=de_DE.UTF-8 the window speaks German: its menus, buttons,
// panels and the core's status texts as shown; what control clients read
// stays English.
#include <QMenuBar>

#include "desktop/buttonbar.h"
#include "desktop/infopanel.h"
#include "desktop/translations.h"
#include "guifixture.h"

namespace gs::test {

class Translationtest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void theWindowInGerman() {
    QCOMPARE(QLocale().language(), QLocale::German);
    QVERIFY(Loadtranslations());
    Guifixture f;
    const struct {
      QString shown, german;
    } texts[] = {
        {f.window->menuBar()->actions().at(0)->text(), QStringLiteral("&Datei")},
        {f.window->Menuaction(CMD_OPENBITMAP)->text(), QStringLiteral("Bitmap ö&ffnen")},
        {f.window->Menuaction(CMD_EXIT)->text(), QStringLiteral("&Beenden\tAlt+X")},
        {f.window->Buttons()->Button(BTN_PRINT)->text(), QStringLiteral("Drucken")},
        {f.window->Buttons()->Button(BTN_CLOSE)->text(), QStringLiteral("Schließen")},
        {f.window->Info()->Value(Infopanel::ROW_NAME), QStringLiteral(" (Keine)")},
    };
    for (const auto& t : texts) QCOMPARE(t.shown, t.german);
    // The core's words are shown in German and kept in English for clients.
    Message("Processing interrupted", 0);
    QCOMPARE(f.window->Status()->Shown(), QStringLiteral("Verarbeitung abgebrochen"));
    QCOMPARE(QString::fromLatin1(Statusline().message), QStringLiteral("Processing interrupted"));
    // A question, with its number, in German.
    f.answers.push_back(Reference("multi_0001.bmp"));
    QTest::mouseClick(f.window->Buttons()->Button(BTN_OPEN), Qt::LeftButton);
    QVERIFY(f.Waitidle());
    QCOMPARE(f.window->Losequestion(), QStringLiteral("1 von 3 Seiten für multi.bin gelesen: beenden und verwerfen?"));
    QCOMPARE(f.asked.back().title, QStringLiteral("Bitmap öffnen"));
  }
};

}  // namespace gs::test

QTEST_MAIN(gs::test::Translationtest)
#include "translation_test.moc"
