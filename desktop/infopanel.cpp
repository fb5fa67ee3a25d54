/*
 * Shows one file slot at a time as rows of label and value, with two buttons that only emit
 * signals carrying the current slot. Both a tab change and an outside update go through
 * Updatefileinfo, which takes its texts from Fileinfotext and remembers them per slot. When an
 * occupied slot turns empty, its last text is set aside; Keepsaved, called after that update,
 * brings it back marked as saved until another file takes the slot.
 */
#include "desktop/infopanel.h"

#include <QCoreApplication>

#include <QFontMetrics>
#include <QFrame>
#include <algorithm>

#include "app/jobrunner.h"
#include "desktop/fileinfotext.h"
#include "fileproc/fileproc.h"
#include "fileproc/recovery.h"

namespace gs {
namespace {

struct t_rowshape {
  const char* label;
  int gap;  // space above the row: larger between groups
};

// Indexed by Infopanel::Row, so the order must match that enum. The labels are only marked for
// translation here; the constructor looks them up.
constexpr t_rowshape ROWS[Infopanel::NROWS] = {
    {QT_TRANSLATE_NOOP("Glyphsafe", "File"), 0},          {QT_TRANSLATE_NOOP("Glyphsafe", "Original size"), 24},
    {QT_TRANSLATE_NOOP("Glyphsafe", "Modified on"), 12},  {QT_TRANSLATE_NOOP("Glyphsafe", "Total pages"), 12},
    {QT_TRANSLATE_NOOP("Glyphsafe", "Good blocks"), 24},  {QT_TRANSLATE_NOOP("Glyphsafe", "Bad blocks"), 12},
    {QT_TRANSLATE_NOOP("Glyphsafe", "ECC corrections"), 12}, {QT_TRANSLATE_NOOP("Glyphsafe", "Pages to scan"), 24},
};

// A value in the user's language: the words around the numbers; a file's
// name stays as it is.
QString Translatedvalue(const std::string& text, bool name) {
  QString t = QString::fromStdString(text);
  // Names leave before the tests below, or a file called "5 bytes" would be reworded.
  if (name) return t == QLatin1String(" (None)") ? QCoreApplication::translate("Glyphsafe", " (None)") : t;
  if (t == QLatin1String(" Saved")) return QCoreApplication::translate("Glyphsafe", " Saved");
  if (t == QLatin1String(" Finished, press \"Save\"")) return QCoreApplication::translate("Glyphsafe", " Finished, press \"Save\"");
  if (t == QLatin1String(" Held for its file")) return QCoreApplication::translate("Glyphsafe", " Held for its file");
  // The leading space makes field 0 empty: " 1234 bytes" yields "1234" as field 1.
  if (t.endsWith(QLatin1String(" bytes"))) return QCoreApplication::translate("Glyphsafe", " %1 bytes").arg(t.section(' ', 1, 1));
  return t;
}

}  // namespace

Infopanel::Infopanel(const QFont& font, int lineheight, QWidget* parent) : QWidget(parent), lineheight_(lineheight) {
  tabs_ = new QTabBar(this);
  for (int i = 1; i <= NFILE; i++) tabs_->addTab(QCoreApplication::translate("Glyphsafe", "File %1").arg(i));
  tabs_->setFocusPolicy(Qt::NoFocus);
  page_ = new QFrame(this);
  static_cast<QFrame*>(page_)->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  for (int r = 0; r < NROWS; r++) {
    labels_[r] = new QLabel(QCoreApplication::translate("Glyphsafe", ROWS[r].label), page_);
    labels_[r]->setFont(font);
    values_[r] = new QLabel(page_);
    values_[r]->setFont(font);
    values_[r]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without this the label would guess the format, and a file name containing tags could be
    // rendered as rich text.
    values_[r]->setTextFormat(Qt::PlainText);
    values_[r]->setWordWrap(false);
  }
  values_[ROW_NAME]->setText(QCoreApplication::translate("Glyphsafe", " (None)"));
  discard_ = new QPushButton(QCoreApplication::translate("Glyphsafe", "Discard"), page_);
  save_ = new QPushButton(QCoreApplication::translate("Glyphsafe", "Save"), page_);
  for (QPushButton* b : {discard_, save_}) {
    b->setEnabled(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  // Connected only now because adding the first tab already emits currentChanged, and the handler
  // needs the value labels and both buttons.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index < NFILE) Updatefileinfo(index, &fproc[index]);
  });
  connect(discard_, &QPushButton::clicked, this, [this] { Q_EMIT discardclicked(Currentslot()); });
  connect(save_, &QPushButton::clicked, this, [this] { Q_EMIT saveclicked(Currentslot()); });
}

void Infopanel::resizeEvent(QResizeEvent*) {
  const int tabheight = tabs_->sizeHint().height();
  tabs_->setGeometry(0, 0, width(), tabheight);
  // Starts one pixel higher than the tab bar's lower edge, so that the frame and the tabs overlap.
  page_->setGeometry(0, tabheight - 1, width(), height() - tabheight + 1);
  const int L = 0, R = page_->width(), h = lineheight_;
  // The label column fits the widest label in the font the host gives.
  const QFontMetrics metrics(labels_[0]->font());
  int labelwidth = 0;
  // Starts after the name row, which gets a label width of its own so that its value has as much
  // room as possible.
  for (int r = ROW_SIZE; r < NROWS; r++)
    labelwidth = std::max(labelwidth, metrics.horizontalAdvance(labels_[r]->text()) + 10);
  const int namewidth = metrics.horizontalAdvance(labels_[ROW_NAME]->text()) + 10;
  int y = 12;
  for (int r = 0; r < NROWS; r++) {
    if (r > 0) y += h + ROWS[r].gap;
    const int width = r == ROW_NAME ? namewidth : labelwidth;
    labels_[r]->setGeometry(L + 10, y + 1, width, h + 2);
    values_[r]->setGeometry(L + 10 + width, y, R - L - 20 - width, h + 4);
  }
  // Margins of 10 at the left, between and at the right: a page 310 wide gives buttons of 140, at
  // 10 and 160.
  const int by = y + h + 24, b = (R - L - 30) / 2;
  discard_->setGeometry(L + 10, by, b, 32);
  save_->setGeometry(L + 10 + b + 10, by, b, 32);
}

void Infopanel::Updatefileinfo(int slot, const t_fproc* fp) {
  if (slot < 0 || slot >= NFILE) return;
  {
    const QSignalBlocker quiet(tabs_);  // selecting the tab must not ask again
    tabs_->setCurrentIndex(slot);
  }
  const auto k = static_cast<std::size_t>(slot);
  t_fileinfotext t =
      Fileinfotext(fp, Badblocks(Mainrun().Outcome(), Mainrun().Fileofslot(slot)), Isrecoveryslot(slot));
  // candiscard doubles as the sign that the slot holds a file. A new file replaces the remembered
  // text and ends any kept one.
  if (t.candiscard) {
    live_[k] = t;
    kept_[k] = false;
  } else if (kept_[k]) {
    t = live_[k];
    // Cleared in the copy only; live_ keeps the text as it was while the file was in the slot.
    t.candiscard = t.cansave = false;
    t.missing = " Saved";
  } else {
    // Only the change from occupied to empty is recorded. Repeated updates of an empty slot leave
    // freed_ and lastfreed_ alone, so Keepsaved can still find them.
    if (live_[k].candiscard) {
      freed_ = slot;
      lastfreed_ = live_[k];
    }
    live_[k] = t;
  }
  const std::string* texts[NROWS] = {&t.name, &t.size, &t.time, &t.pages, &t.good, &t.bad, &t.corrections, &t.missing};
  for (int r = 0; r < NROWS; r++) values_[r]->setText(Translatedvalue(*texts[r], r == ROW_NAME));
  discard_->setEnabled(t.candiscard);
  save_->setEnabled(t.cansave);
}

void Infopanel::Keepsaved() {
  if (freed_ < 0) return;
  const int slot = freed_;
  // Used up here: a second call does nothing until another slot has been freed.
  freed_ = -1;
  // The freed slot's text was replaced by the empty one: take it back.
  live_[static_cast<std::size_t>(slot)] = lastfreed_;
  kept_[static_cast<std::size_t>(slot)] = true;
  // If the slot is still empty, this shows the kept text with both buttons disabled; if a new file
  // is already there, its data wins and the mark is dropped.
  Updatefileinfo(slot, &fproc[slot]);
}

}  // namespace gs
