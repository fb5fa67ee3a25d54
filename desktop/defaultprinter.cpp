/*
 * Asks Qt for the default printer and converts its name, paper and resolutions into a
 * t_printerinfo. A printer without a name counts as none, and an invalid paper size leaves the
 * paper fields as they were constructed.
 */
#include "desktop/defaultprinter.h"

#include <QPageSize>
#include <QPrinterInfo>
#include <cmath>

namespace gs {

std::optional<t_printerinfo> Qtdefaultprinter() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull() || info.printerName().isEmpty()) return std::nullopt;
  t_printerinfo printer;
  printer.name = info.printerName().toStdString();
  printer.units = Marginunit::thousandthsinch;
  const QPageSize paper = info.defaultPageSize();
  if (paper.isValid()) {
    const QSizeF inches = paper.size(QPageSize::Inch);
    // Rounded, not cut, to thousandths: 8.27 inches gives 8270.
    printer.paperwidth = static_cast<int>(std::lround(inches.width() * 1000));
    printer.paperheight = static_cast<int>(std::lround(inches.height() * 1000));
  }
  // Qt names one figure per resolution: the same both ways.
  for (const int r : info.supportedResolutions())
    if (r > 0) printer.resolutions.emplace_back(r, r);
  return printer;
}

}  // namespace gs
