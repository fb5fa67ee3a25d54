/*
 * Asks for a password through plain Qt input dialogs, one for each question. Askpasswordprompt()
 * calls Ask() once, or in pairs until both answers agree or one is cancelled. `out` is written
 * only on success, and the local copies of the answers are zeroed before returning.
 */
#include "app/gui/passwordprompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

#include "app/gui/loopdriver.h"
#include "app/mainloop.h"
#include "base/settings.h"

namespace gs {
namespace {

// One question; the typed text is overwritten in the field before it closes.
bool Ask(const QString& title, const QString& label, QByteArray& answer) {
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(title);
  dialog.setLabelText(label);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextEchoMode(opentext ? QLineEdit::Normal : QLineEdit::Password);
  if (QLineEdit* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(static_cast<int>(PASSWORD_CHARS));
  const bool ok = dialog.exec() == QDialog::Accepted;
  QString text = dialog.textValue();
  // The field limits characters, this limits bytes: 32 two-byte letters are 64 bytes, of which 32
  // stay.
  answer = text.toUtf8().left(static_cast<qsizetype>(PASSWORD_CHARS));
  // fill() keeps the length, so the replacement is as long as the typed text.
  text.fill(QLatin1Char('A'));
  dialog.setTextValue(text);
  return ok;
}

void Wipe(QByteArray& bytes) { bytes.fill('\0'); }

}  // namespace

int Askpasswordprompt(bool confirm, char* out) {
  if (Quitposted()) return -1;  // the program is closing: nobody is asked
  Loophold hold;
  QByteArray first, second;
  if (!confirm) {
    const bool ok = Ask(QStringLiteral("Data encrypted"), QStringLiteral("Please enter password:"), first);
    if (ok) Copytext(out, PASSWORD_CHARS + 1, first.constData());
    // Needed after Cancel as well, since Ask() fills the answer either way.
    Wipe(first);
    return ok ? 0 : -1;
  }
  QString label = QStringLiteral("Data will be encrypted. Please enter password:");
  for (;;) {
    // Cancelling either question leaves the loop for the shared clean-up below.
    if (!Ask(QStringLiteral("AES data encryption"), label, first)) break;
    if (!Ask(QStringLiteral("AES data encryption"), QStringLiteral("Confirm password:"), second)) break;
    if (first == second) {
      Copytext(out, PASSWORD_CHARS + 1, first.constData());
      Wipe(first);
      Wipe(second);
      return 0;
    }
    label = QStringLiteral("Different passwords. Please try again:");
  }
  Wipe(first);
  Wipe(second);
  return -1;
}

}  // namespace gs
