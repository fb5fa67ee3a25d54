#pragma once
// The options dialog: dot raster and size, compression, redundancy, header
// and footer, border, decoding and encryption switches. Opening it corrects
// settings it cannot show (stored at once); OK stores the choices, Cancel
// nothing more.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;

namespace gs {

class Optionsdialog : public QDialog {
  Q_OBJECT
 public:
  explicit Optionsdialog(QWidget* parent = nullptr);

  QComboBox* Raster() const { return raster_; }
  QComboBox* Dotsize() const { return dotsize_; }
  QComboBox* Compression() const { return compression_; }
  QComboBox* Redundancy() const { return redundancy_; }
  QComboBox* Recoverypages() const { return recovery_; }
  QLabel* Geometrynote() const { return note_; }

  void accept() override;

 private:
  void Builddotlist(int raster);

  int res_ = 0;
  QComboBox* raster_;
  QComboBox* dotsize_;
  QComboBox* compression_;
  QComboBox* redundancy_;
  QComboBox* recovery_;
  QCheckBox* header_;
  QCheckBox* border_;
  QCheckBox* autosave_;
  QCheckBox* bestquality_;
  QCheckBox* encrypt_;
  QCheckBox* opentext_;
  QLabel* note_;
};

/// Shows the dialog modally (the main loop holds still meanwhile).
void Options(QWidget* parent);

}  // namespace gs
