#include "desktop/pagesetupdialog.h"

#include <QPageSetupDialog>
#include <QPrinter>
#include <cmath>

#include "desktop/loopdriver.h"

namespace gs {
namespace {

int Scaled(double v, int per) { return static_cast<int>(std::lround(v * per)); }

}  // namespace

QPageLayout Pagelayoutof(const t_pagesetup& setup) {
  const bool metric = setup.units == Marginunit::hundredthsmm;
  const QPageLayout::Unit unit = metric ? QPageLayout::Millimeter : QPageLayout::Inch;
  const double per = metric ? 100.0 : 1000.0;
  QPageSize paper(QPageSize::A4);
  if (setup.paperwidth > 0 && setup.paperheight > 0 && setup.units != Marginunit::none) {
    paper = QPageSize(QSizeF(setup.paperwidth / per, setup.paperheight / per),
                      metric ? QPageSize::Millimeter : QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
  }
  QMarginsF margins(1.0, 0.5, 0.5, 0.5);  // no unit: an inch left, half an inch elsewhere
  if (setup.units != Marginunit::none) {
    margins = QMarginsF(setup.left / per, setup.top / per, setup.right / per, setup.bottom / per);
  }
  return QPageLayout(paper, QPageLayout::Portrait, margins, unit, QMarginsF());
}

void Takepagelayout(const QPageLayout& layout, t_pagesetup& setup) {
  const bool metric = layout.units() == QPageLayout::Millimeter || layout.units() == QPageLayout::Cicero ||
                      layout.units() == QPageLayout::Didot;
  const QPageLayout::Unit unit = metric ? QPageLayout::Millimeter : QPageLayout::Inch;
  const int per = metric ? 100 : 1000;
  const QMarginsF m = layout.margins(unit);
  const QSizeF paper = layout.fullRect(unit).size();
  setup.units = metric ? Marginunit::hundredthsmm : Marginunit::thousandthsinch;
  setup.paperwidth = Scaled(paper.width(), per);
  setup.paperheight = Scaled(paper.height(), per);
  setup.left = Scaled(m.left(), per);
  setup.top = Scaled(m.top(), per);
  setup.right = Scaled(m.right(), per);
  setup.bottom = Scaled(m.bottom(), per);
  setup.minleft = setup.mintop = setup.minright = setup.minbottom = 0;
  setup.initialized = true;
}

void Setuppage(QWidget* parent) {
  Loophold hold;
  QPrinter printer(QPrinter::HighResolution);
  if (!pagesetup.printername.empty()) printer.setPrinterName(QString::fromStdString(pagesetup.printername));
  printer.setFullPage(true);  // margins are measured from the paper's edge
  printer.setPageLayout(Pagelayoutof(pagesetup));
  QPageSetupDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return;
  Takepagelayout(printer.pageLayout(), pagesetup);
  // A printer chosen in the dialog is the one to print on.
  if (printer.outputFormat() == QPrinter::NativeFormat) pagesetup.printername = printer.printerName().toStdString();
}

}  // namespace gs
