#include "desktop/infopanel.h"

#include <QFontMetrics>
#include <QFrame>
#include <algorithm>

#include "app/jobrunner.h"
#include "desktop/fileinfotext.h"
#include "fileproc/fileproc.h"

namespace gs {
namespace {

struct t_rowshape {
  const char* label;
  int gap;  // space above the row: larger between groups
};

constexpr t_rowshape ROWS[Infopanel::NROWS] = {
    {"File", 0},        {"Original size", 24}, {"Modified on", 12},     {"Total pages", 12},
    {"Good blocks", 24}, {"Bad blocks", 12},   {"ECC corrections", 12}, {"Pages to scan", 24},
};

}  // namespace

Infopanel::Infopanel(const QFont& font, int lineheight, QWidget* parent) : QWidget(parent), lineheight_(lineheight) {
  tabs_ = new QTabBar(this);
  for (int i = 1; i <= NFILE; i++) tabs_->addTab(QStringLiteral("File %1").arg(i));
  tabs_->setFocusPolicy(Qt::NoFocus);
  page_ = new QFrame(this);
  static_cast<QFrame*>(page_)->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  for (int r = 0; r < NROWS; r++) {
    labels_[r] = new QLabel(QString::fromLatin1(ROWS[r].label), page_);
    labels_[r]->setFont(font);
    values_[r] = new QLabel(page_);
    values_[r]->setFont(font);
    values_[r]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    values_[r]->setTextFormat(Qt::PlainText);
    values_[r]->setWordWrap(false);
  }
  values_[ROW_NAME]->setText(QStringLiteral(" (None)"));
  discard_ = new QPushButton(QStringLiteral("Discard"), page_);
  save_ = new QPushButton(QStringLiteral("Save"), page_);
  for (QPushButton* b : {discard_, save_}) {
    b->setEnabled(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index < NFILE) Updatefileinfo(index, &fproc[index]);
  });
  connect(discard_, &QPushButton::clicked, this, [this] { Q_EMIT discardclicked(Currentslot()); });
  connect(save_, &QPushButton::clicked, this, [this] { Q_EMIT saveclicked(Currentslot()); });
}

void Infopanel::resizeEvent(QResizeEvent*) {
  const int tabheight = tabs_->sizeHint().height();
  tabs_->setGeometry(0, 0, width(), tabheight);
  page_->setGeometry(0, tabheight - 1, width(), height() - tabheight + 1);
  const int L = 0, R = page_->width(), h = lineheight_;
  // The label column fits the widest label in the font the host gives.
  const QFontMetrics metrics(labels_[0]->font());
  int labelwidth = 0;
  for (int r = ROW_SIZE; r < NROWS; r++)
    labelwidth = std::max(labelwidth, metrics.horizontalAdvance(QString::fromLatin1(ROWS[r].label)) + 10);
  const int namewidth = metrics.horizontalAdvance(QString::fromLatin1(ROWS[ROW_NAME].label)) + 10;
  int y = 12;
  for (int r = 0; r < NROWS; r++) {
    if (r > 0) y += h + ROWS[r].gap;
    const int width = r == ROW_NAME ? namewidth : labelwidth;
    labels_[r]->setGeometry(L + 10, y + 1, width, h + 2);
    values_[r]->setGeometry(L + 10 + width, y, R - L - 20 - width, h + 4);
  }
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
  const t_fileinfotext t = Fileinfotext(fp, Notfoundblocks(Mainrun().Outcome(), Mainrun().Fileofslot(slot)));
  const std::string* texts[NROWS] = {&t.name, &t.size, &t.time, &t.pages, &t.good, &t.bad, &t.corrections, &t.missing};
  for (int r = 0; r < NROWS; r++) values_[r]->setText(QString::fromStdString(*texts[r]));
  discard_->setEnabled(t.candiscard);
  save_->setEnabled(t.cansave);
}

}  // namespace gs
