#pragma once
// The bar of seven buttons under the status line.

#include <QPushButton>
#include <QWidget>
#include <array>

#include "desktop/panellayout.h"

namespace gs {

enum Buttonid { BTN_PRINT, BTN_SCAN, BTN_OPEN, BTN_STOP, BTN_PAGESETUP, BTN_OPTIONS, BTN_CLOSE };

class Buttonbar : public QWidget {
  Q_OBJECT

 public:
  explicit Buttonbar(QWidget* parent);
  QPushButton* Button(Buttonid id) const { return buttons_[id]; }
  /// Enables the buttons by the job and scanner state.
  void Updatebuttons(bool jobactive, int scannerstate);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::array<QPushButton*, NBUTTONS> buttons_{};
};

}  // namespace gs
