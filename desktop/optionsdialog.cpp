#include "desktop/optionsdialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/loopdriver.h"
#include "desktop/optionlists.h"
#include "base/settings.h"
#include "encoder/geometry.h"
#include "encoder/pagesetup.h"

namespace gs {
namespace {

// The list texts in the user's language; the numbers stay as they are.
QString Translateditem(const std::string& text) {
  QString t = QString::fromStdString(text);
  t.replace(QStringLiteral("None"), QCoreApplication::translate("Glyphsafe", "None"));
  t.replace(QStringLiteral("Level "), QCoreApplication::translate("Glyphsafe", "Level "));
  return t;
}

void Fill(QComboBox* box, const t_optionlist& list) {
  box->clear();
  for (const t_listitem& item : list.items) box->addItem(Translateditem(item.text), item.value);
  box->setCurrentIndex(list.selected);
}

// The chosen item's value, the first item's when none is chosen.
int Chosen(const QComboBox* box) {
  const int i = box->currentIndex() >= 0 ? box->currentIndex() : 0;
  return box->count() > 0 ? box->itemData(i).toInt() : 0;
}

QCheckBox* Check(const char* text, int setting) {
  auto* box = new QCheckBox(QCoreApplication::translate("Glyphsafe", text));
  box->setChecked(setting != 0);
  return box;
}

}  // namespace

Optionsdialog::Optionsdialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QCoreApplication::translate("Glyphsafe", "Options"));
  Correctoptions(dpi, dotpercent, compression, redundancy);
  const int printerres = std::min(resx, resy);
  res_ = Optionsresolution(resx, resy);

  raster_ = new QComboBox;
  dotsize_ = new QComboBox;
  compression_ = new QComboBox;
  redundancy_ = new QComboBox;
  Fill(raster_, Rasterlist(res_, Largestpitch(printerres), dpi));
  Builddotlist(dpi);
  Fill(compression_, Compressionlist(compression));
  const t_optionlist redundancies = Redundancylist(redundancy);
  Fill(redundancy_, redundancies);
  // Recovery pages per 10 data pages; -1 lets short files go without.
  recovery_ = new QComboBox;
  recovery_->addItem(QCoreApplication::translate("Glyphsafe", "Automatic (1 per 10 pages, from 3 pages)"), -1);
  recovery_->addItem(QCoreApplication::translate("Glyphsafe", "None"), 0);
  for (int n = 1; n <= 10; n++)
    recovery_->addItem(QCoreApplication::translate("Glyphsafe", "%1 per 10 pages").arg(n), n);
  recovery_->setCurrentIndex(std::max(0, recovery_->findData(recoverypages)));
  header_ = Check(QT_TRANSLATE_NOOP("Glyphsafe", "Header and footer"), printheader);
  border_ = Check(QT_TRANSLATE_NOOP("Glyphsafe", "Border around the page"), printborder);
  autosave_ = Check(QT_TRANSLATE_NOOP("Glyphsafe", "Autosave complete files"), autosave);
  bestquality_ = Check(QT_TRANSLATE_NOOP("Glyphsafe", "Determine best quality"), bestquality);
  encrypt_ = Check(QT_TRANSLATE_NOOP("Glyphsafe", "Encrypt data"), encryption);
  opentext_ = Check(QT_TRANSLATE_NOOP("Glyphsafe", "Password in open text"), opentext);
  note_ = new QLabel(geommode != 0 || geompack != 0 ? QCoreApplication::translate("Glyphsafe", "Block geometry: CUSTOM (control interface)")
                                                    : QString());

  auto* printing = new QGroupBox(QCoreApplication::translate("Glyphsafe", "Printing"));
  auto* form = new QFormLayout(printing);
  form->addRow(QCoreApplication::translate("Glyphsafe", "Dot density"), raster_);
  form->addRow(QCoreApplication::translate("Glyphsafe", "Dot size"), dotsize_);
  form->addRow(QCoreApplication::translate("Glyphsafe", "Compression"), compression_);
  form->addRow(QCoreApplication::translate("Glyphsafe", "Redundancy"), redundancy_);
  form->addRow(QCoreApplication::translate("Glyphsafe", "Recovery pages"), recovery_);
  form->addRow(header_);
  form->addRow(border_);
  auto* decoding = new QGroupBox(QCoreApplication::translate("Glyphsafe", "Decoding"));
  auto* decodinglayout = new QVBoxLayout(decoding);
  decodinglayout->addWidget(autosave_);
  decodinglayout->addWidget(bestquality_);
  auto* encryptiongroup = new QGroupBox(QCoreApplication::translate("Glyphsafe", "Encryption"));
  auto* encryptionlayout = new QVBoxLayout(encryptiongroup);
  encryptionlayout->addWidget(encrypt_);
  encryptionlayout->addWidget(opentext_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(printing, 0, 0, 3, 1);
  grid->addWidget(decoding, 0, 1);
  grid->addWidget(encryptiongroup, 1, 1);
  grid->addWidget(buttons, 2, 1, Qt::AlignBottom);
  grid->addWidget(note_, 3, 0, 1, 2);

  // Another raster re-selects the dot size from the stored percentage.
  connect(raster_, &QComboBox::currentIndexChanged, this,
          [this](int index) { Builddotlist(index >= 0 ? raster_->itemData(index).toInt() : dpi); });
}

void Optionsdialog::Builddotlist(int raster) { Fill(dotsize_, Dotlist(res_, raster, dotpercent)); }

void Optionsdialog::accept() {
  dpi = Chosen(raster_);
  dotpercent = Chosen(dotsize_);
  compression = Chosen(compression_);
  redundancy = (redundancy_->currentIndex() >= 0 ? redundancy_->currentIndex() : 0) + 2;
  recoverypages = recovery_->currentData().toInt();
  printheader = header_->isChecked() ? 1 : 0;
  printborder = border_->isChecked() ? 1 : 0;
  autosave = autosave_->isChecked() ? 1 : 0;
  bestquality = bestquality_->isChecked() ? 1 : 0;
  encryption = encrypt_->isChecked() ? 1 : 0;
  opentext = opentext_->isChecked() ? 1 : 0;
  QDialog::accept();
}

void Options(QWidget* parent) {
  Loophold hold;
  Optionsdialog dialog(parent);
  dialog.exec();
}

}  // namespace gs
