#include "desktop/passworddialog.h"

#include <QCoreApplication>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/loopdriver.h"
#include "app/mainloop.h"
#include "base/settings.h"
#include "base/wipe.h"

namespace gs {

const char PASSWORD_WIPE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`";
static_assert(sizeof PASSWORD_WIPE == PASSWORD_CHARS + 1);

QString Cuttoutf8(const QString& text, int bytes) {
  qsizetype end = 0;
  int used = 0;
  while (end < text.size()) {
    const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
    const qsizetype units = pair ? 2 : 1;
    const int n = static_cast<int>(text.mid(end, units).toUtf8().size());
    if (used + n > bytes) break;
    used += n;
    end += units;
  }
  return text.left(end);
}

namespace {

QLineEdit* Passwordfield() {
  auto* field = new QLineEdit;
  field->setEchoMode(opentext != 0 ? QLineEdit::Normal : QLineEdit::Password);
  field->setMaxLength(static_cast<int>(PASSWORD_CHARS));
  // Bytes, not characters, are what the password holds.
  QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
    const QString cut = Cuttoutf8(text, static_cast<int>(PASSWORD_CHARS));
    if (cut.size() != text.size()) field->setText(cut);
  });
  return field;
}

}  // namespace

Passworddialog::Passworddialog(bool confirm, QWidget* parent) : QDialog(parent) {
  setWindowTitle(confirm ? QCoreApplication::translate("Glyphsafe", "AES data encryption") : QCoreApplication::translate("Glyphsafe", "Data encrypted"));
  prompt_ = new QLabel(confirm ? QCoreApplication::translate("Glyphsafe", "Data will be encrypted. Please enter password:")
                               : QCoreApplication::translate("Glyphsafe", "Please enter password:"));
  first_ = Passwordfield();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(first_);
  if (confirm) {
    second_ = Passwordfield();
    layout->addWidget(new QLabel(QCoreApplication::translate("Glyphsafe", "Confirm password:")));
    layout->addWidget(second_);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(320);
}

void Passworddialog::Wipefields() {
  first_->setText(QString::fromLatin1(PASSWORD_WIPE));
  if (second_ != nullptr) second_->setText(QString::fromLatin1(PASSWORD_WIPE));
}

void Passworddialog::accept() {
  QByteArray typed = Cuttoutf8(first_->text(), static_cast<int>(PASSWORD_CHARS)).toUtf8();
  if (second_ != nullptr) {
    QByteArray again = Cuttoutf8(second_->text(), static_cast<int>(PASSWORD_CHARS)).toUtf8();
    const bool same = typed == again;
    again.fill('\0');
    if (!same) {
      typed.fill('\0');
      prompt_->setText(QCoreApplication::translate("Glyphsafe", "Different passwords. Please try again:"));
      first_->clear();
      second_->clear();
      first_->setFocus();
      return;
    }
  }
  password_ = typed;
  typed.fill('\0');
  Wipefields();
  QDialog::accept();
}

int Passworddialog::Result(char* out) {
  const bool given = result() == QDialog::Accepted;
  Copytext(out, PASSWORD_CHARS + 1, given ? password_.constData() : PASSWORD_WIPE);
  password_.fill('\0');
  Wipefields();
  return given ? 0 : -1;
}

int Askpassworddialog(bool confirm, char* out) {
  if (Quitposted()) return -1;  // the program is closing: nobody is asked
  Loophold hold;
  Passworddialog dialog(confirm, QApplication::activeWindow());
  dialog.exec();
  return dialog.Result(out);
}

}  // namespace gs
