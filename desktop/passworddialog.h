#pragma once
// The password dialogs: "Data encrypted" asks once before decrypting, "AES
// data encryption" asks twice before encrypting. Typed characters show as
// "*" unless "Password in open text" is set; a password is at most 32 bytes
// of UTF-8. The fields are overwritten with a wipe pattern before the dialog
// closes, so the typed password does not stay in them.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace gs {

/// The 32 characters 0x41..0x60 written over password fields and buffers.
extern const char PASSWORD_WIPE[];

/// `text` cut to the longest prefix of whole characters whose UTF-8 takes at
/// most `bytes` bytes.
QString Cuttoutf8(const QString& text, int bytes);

class Passworddialog : public QDialog {
  Q_OBJECT
 public:
  /// `confirm` adds the second field and the comparison.
  Passworddialog(bool confirm, QWidget* parent = nullptr);
  QLineEdit* Field(int i) const { return i == 0 ? first_ : second_; }
  QLabel* Prompt() const { return prompt_; }
  /// After OK: copies the password into `out` (33 bytes); after Cancel the
  /// wipe pattern. The fields hold the wipe pattern either way.
  int Result(char* out);

  void accept() override;

 private:
  void Wipefields();

  QLabel* prompt_;
  QLineEdit* first_;
  QLineEdit* second_ = nullptr;
  QByteArray password_;
};

/// The askpassword hook of the desktop program: 0 when `out` holds the
/// password, -1 when cancelled (or the program is closing).
int Askpassworddialog(bool confirm, char* out);

}  // namespace gs
