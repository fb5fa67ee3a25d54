#include "desktop/scannerdialogs.h"

#include <QCoreApplication>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "desktop/loopdriver.h"
#include "scanner/twain.h"

namespace gs {
namespace {

constexpr int PREFERRED_DPI = 300;  // three times the default dot raster

// The dialog owns the box and deletes it; accept and reject set the result that the callers test
// after exec.
QDialogButtonBox* Okcancel(QDialog& dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

// Every value other than PIXEL_BW and PIXEL_RGB is shown as grey.
QString Modename(int pixeltype) {
  return pixeltype == PIXEL_BW ? QCoreApplication::translate("Glyphsafe", "Black and white")
         : pixeltype == PIXEL_RGB ? QCoreApplication::translate("Glyphsafe", "Colour")
                                  : QCoreApplication::translate("Glyphsafe", "Grey");
}

// The listed resolution nearest to `want` (the preferred one when none is asked).
int Nearest(const std::vector<int>& dpis, int want) {
  if (want <= 0) want = PREFERRED_DPI;
  // front() needs a list that is not empty; Scansettingsdialog checks that before it calls.
  int best = dpis.front();
  for (int d : dpis) {
    // The strict comparison keeps the earlier of two equally near values: with 200 and 400 listed
    // and 300 wanted, 200 stays.
    if (std::abs(d - want) < std::abs(best - want)) best = d;
  }
  return best;
}

QDoubleSpinBox* Edge(QWidget* parent, const char* name, double max, double value) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setDecimals(2);
  box->setSingleStep(0.1);
  // The range has to be set before the value, because a spin box clamps each value to the range it
  // has at that moment.
  box->setRange(0, max);
  box->setSuffix(QCoreApplication::translate("Glyphsafe", " in"));
  box->setValue(value);
  return box;
}

}  // namespace

bool Selectsourcedialog(const std::vector<std::string>& names, const std::vector<std::string>& labels,
                        const std::string& current, std::string& chosen) {
  // Held until the function returns, so the message box below is covered as well as the dialog.
  Loophold hold;
  if (names.empty()) {
    QMessageBox::information(QApplication::activeWindow(), QCoreApplication::translate("Glyphsafe", "Select source"),
                             QCoreApplication::translate("Glyphsafe", "There are no scanner devices on the system"));
    return false;
  }
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QCoreApplication::translate("Glyphsafe", "Select source"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QCoreApplication::translate("Glyphsafe", "Sources:"), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("sources"));
  for (std::size_t i = 0; i < names.size(); i++) {
    const QString name = QString::fromStdString(names[i]);
    // `labels` may be shorter than `names`; a source without a label is listed by its name alone.
    const QString label = i < labels.size() ? QString::fromStdString(labels[i]) : QString();
    auto* item = new QListWidgetItem(label.isEmpty() ? name : QStringLiteral("%1  (%2)").arg(name, label), list);
    // The shown text may have the label added to it, so the bare name is kept in the item's
    // UserRole data for the way back.
    item->setData(Qt::UserRole, name);
    if (names[i] == current) list->setCurrentItem(item);
  }
  // When `current` matches no name the first source is selected, so that OK has something to
  // return.
  if (list->currentRow() < 0) list->setCurrentRow(0);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(list);
  layout->addWidget(Okcancel(dialog));
  if (dialog.exec() != QDialog::Accepted || list->currentItem() == nullptr) return false;
  chosen = list->currentItem()->data(Qt::UserRole).toString().toStdString();
  return true;
}

bool Scansettingsdialog(const std::string& name, const t_scanchoices& choices, t_scansettings& settings) {
  Loophold hold;
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QCoreApplication::translate("Glyphsafe", "Scan settings - %1").arg(QString::fromStdString(name)));
  auto* form = new QFormLayout(&dialog);

  auto* resolution = new QComboBox(&dialog);
  resolution->setObjectName(QStringLiteral("resolution"));
  if (choices.resolutions.empty()) {
    // The 0 ends up in settings.dpi, and Nearest reads it as no wish when the settings come in
    // again.
    resolution->addItem(QCoreApplication::translate("Glyphsafe", "as the scanner has it"), 0);
  } else {
    // The resolution asked for may not be offered, so the nearest listed one is preselected: 300
    // with 150, 300 and 600 listed and 350 asked for.
    const int pick = Nearest(choices.resolutions, settings.dpi);
    for (int d : choices.resolutions) {
      resolution->addItem(QCoreApplication::translate("Glyphsafe", "%1 dpi").arg(d), d);
      if (d == pick) resolution->setCurrentIndex(resolution->count() - 1);
    }
  }
  form->addRow(QCoreApplication::translate("Glyphsafe", "Resolution:"), resolution);

  auto* mode = new QComboBox(&dialog);
  mode->setObjectName(QStringLiteral("mode"));
  if (choices.pixeltypes.empty()) mode->addItem(QCoreApplication::translate("Glyphsafe", "as the scanner has it"), -1);
  for (int p : choices.pixeltypes) {
    mode->addItem(Modename(p), p);
    // A negative pixel type means that no mode was chosen yet, and grey is tried first. If the
    // wanted mode is not offered, the box stays on its first entry.
    if (p == (settings.pixeltype < 0 ? PIXEL_GRAY : settings.pixeltype)) mode->setCurrentIndex(mode->count() - 1);
  }
  form->addRow(QCoreApplication::translate("Glyphsafe", "Mode:"), mode);

  // The area: the whole bed unless a part of it is asked for.
  const bool hasbed = choices.bedwidth > 0 && choices.bedheight > 0;
  auto* part = new QCheckBox(QCoreApplication::translate("Glyphsafe", "Scan only this part of the bed"), &dialog);
  part->setObjectName(QStringLiteral("part"));
  // Without a bed size there is nothing to measure a part against, so the box is unchecked and
  // disabled, and hasframe comes back false.
  part->setChecked(hasbed && settings.hasframe);
  part->setEnabled(hasbed);
  form->addRow(part);
  const float* f = settings.frame;
  // The frame is left, top, right, bottom. One without a positive width and height is ignored, and
  // the edges start at the whole bed.
  const bool frameset = settings.hasframe && f[2] > f[0] && f[3] > f[1];
  QDoubleSpinBox* edges[4] = {
      Edge(&dialog, "left", choices.bedwidth, frameset ? f[0] : 0),
      Edge(&dialog, "top", choices.bedheight, frameset ? f[1] : 0),
      Edge(&dialog, "right", choices.bedwidth, frameset ? f[2] : choices.bedwidth),
      Edge(&dialog, "bottom", choices.bedheight, frameset ? f[3] : choices.bedheight),
  };
  // The macro only marks the words for the translation tools; they are looked up in the loop
  // below, when the rows are made.
  const char* labels[4] = {QT_TRANSLATE_NOOP("Glyphsafe", "Left:"), QT_TRANSLATE_NOOP("Glyphsafe", "Top:"),
                           QT_TRANSLATE_NOOP("Glyphsafe", "Right:"), QT_TRANSLATE_NOOP("Glyphsafe", "Bottom:")};
  for (int i = 0; i < 4; i++) {
    // toggled fires on a change only, so the starting state has to be set by hand.
    edges[i]->setEnabled(part->isChecked());
    QObject::connect(part, &QCheckBox::toggled, edges[i], &QWidget::setEnabled);
    form->addRow(QCoreApplication::translate("Glyphsafe", labels[i]), edges[i]);
  }
  auto* problem = new QLabel(&dialog);
  problem->setObjectName(QStringLiteral("problem"));
  form->addRow(problem);
  QDialogButtonBox* buttons = Okcancel(dialog);
  form->addRow(buttons);
  // A part of the bed must have a size.
  auto check = [&] {
    // Equal edges fail too: left 2.00 with right 2.00 disables OK. With the part unchecked the
    // edges don't matter.
    const bool ok = !part->isChecked() ||
                    (edges[2]->value() > edges[0]->value() && edges[3]->value() > edges[1]->value());
    buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
    problem->setText(ok ? QString() : QCoreApplication::translate("Glyphsafe", "Right must lie beyond left, bottom below top."));
  };
  // The check refers to local variables of this function, which stay alive while exec runs and the
  // boxes can change.
  for (QDoubleSpinBox* e : edges) QObject::connect(e, &QDoubleSpinBox::valueChanged, &dialog, check);
  QObject::connect(part, &QCheckBox::toggled, &dialog, check);
  // The starting values can already be bad, since Edge clamps them to the bed: a checked frame
  // from 9 to 12 on a bed 8.5 wide becomes 8.50 and 8.50.
  check();

  if (dialog.exec() != QDialog::Accepted) return false;
  settings.dpi = resolution->currentData().toInt();
  settings.pixeltype = mode->currentData().toInt();
  settings.hasframe = part->isChecked();
  // The edges are stored even when the part is unchecked, so hasframe tells whether they count.
  for (int i = 0; i < 4; i++) settings.frame[i] = static_cast<float>(edges[i]->value());
  return true;
}

// With false both hooks become null, so code that calls through them has to test them first.
void Installscannerdialogs(bool install) {
  t_scannerhooks& hooks = Scannerhooks();
  hooks.selectsource = install ? Selectsourcedialog : nullptr;
  hooks.scansettings = install ? Scansettingsdialog : nullptr;
}

}  // namespace gs
