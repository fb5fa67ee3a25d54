/*
 * Loads up to three translators, all owned by the application: English plurals, the program's own
 * language and Qt's texts. Qt asks the translator installed last first, so the order of
 * installation lets the user's language win over the English plurals.
 */
#include "desktop/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace gs {

bool Loadtranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  // The application object must exist before this is called.
  if (app == nullptr) return false;
  const QLocale locale;
  // English plurals under every language; a language's own comes first.
  auto* plurals = new QTranslator(app);
  if (plurals->load(QStringLiteral("glyphsafe_en"), QStringLiteral(":/i18n"))) QCoreApplication::installTranslator(plurals);
  // Installed beside the program (PREFIX/bin/../share/glyphsafe/translations),
  // else the copy built into it.
  const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/glyphsafe/translations");
  auto* own = new QTranslator(app);
  // For each folder Qt tries the full locale and then shorter names, such as glyphsafe_de_AT
  // before glyphsafe_de.
  const bool found = own->load(locale, QStringLiteral("glyphsafe"), QStringLiteral("_"), installed) ||
                     own->load(locale, QStringLiteral("glyphsafe"), QStringLiteral("_"), QStringLiteral(":/i18n"));
  if (found) QCoreApplication::installTranslator(own);
  auto* qt = new QTranslator(app);
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  // Neither the plurals nor Qt's own texts count towards the result.
  return found;
}

}  // namespace gs
