/*
 * Builds the row of push buttons, spreads them over the bar's width at each resize, and enables
 * them from the job and scanner state. The index into `buttons_` is the Buttonid, so the texts
 * must stay in that enum's order.
 */
#include "desktop/buttonbar.h"

#include <QCoreApplication>

namespace gs {

Buttonbar::Buttonbar(QWidget* parent) : QWidget(parent) {
  static const char* const texts[NBUTTONS] = {
      QT_TRANSLATE_NOOP("Glyphsafe", "Print"),      QT_TRANSLATE_NOOP("Glyphsafe", "Scan"),
      QT_TRANSLATE_NOOP("Glyphsafe", "Open bitmap"), QT_TRANSLATE_NOOP("Glyphsafe", "Stop"),
      QT_TRANSLATE_NOOP("Glyphsafe", "Page setup"),  QT_TRANSLATE_NOOP("Glyphsafe", "Options"),
      QT_TRANSLATE_NOOP("Glyphsafe", "Close")};
  for (int k = 0; k < NBUTTONS; k++) {
    buttons_[k] = new QPushButton(QCoreApplication::translate("Glyphsafe", texts[k]), this);
    buttons_[k]->setFocusPolicy(Qt::NoFocus);  // the keys belong to the block view
  }
}

void Buttonbar::resizeEvent(QResizeEvent*) {
  const auto spans = Buttonlayout(width());
  for (int k = 0; k < NBUTTONS; k++) buttons_[k]->setGeometry(spans[k].x, 0, spans[k].width, height());
}

// Stop is the reverse of the others: it works only while a job runs. Close is not touched here and
// so keeps its state. Opening a bitmap is also allowed in scanner states below 2, where scanning
// is not.
void Buttonbar::Updatebuttons(bool jobactive, int scannerstate) {
  buttons_[BTN_PRINT]->setEnabled(!jobactive);
  buttons_[BTN_SCAN]->setEnabled(!jobactive && (scannerstate == 2 || scannerstate == 3));
  buttons_[BTN_OPEN]->setEnabled(!jobactive && scannerstate <= 3);
  buttons_[BTN_STOP]->setEnabled(jobactive);
  buttons_[BTN_PAGESETUP]->setEnabled(!jobactive);
  buttons_[BTN_OPTIONS]->setEnabled(!jobactive);
}

}  // namespace gs
