/*
 * Tests paths with the decoder's own rule, but builds the dialog filter from the extension list
 * held here, so the two must be kept in step.
 */
#include "desktop/scanfiles.h"

#include <QCoreApplication>

#include "decoder/scanfiles/scanformat.h"

namespace gs {

bool Isscanpath(const QString& path) { return Isscanfilename(path.toLocal8Bit().toStdString()); }

QStringList Scanextensions() {
  return {"bmp", "png", "tif", "tiff", "jpg", "jpeg", "pnm", "pbm", "pgm", "ppm", "pdf"};
}

QStringList Scanfilter() {
  QStringList patterns;
  // Both cases are listed, as in "*.bmp *.BMP", for platforms that match names by case.
  for (const QString& e : Scanextensions()) patterns << "*." + e << "*." + e.toUpper();
  return {QCoreApplication::translate("Filedialogs", "Scanned page (*.bmp *.png *.tif *.jpg *.pnm *.pdf)"),
          patterns.join(' '), QCoreApplication::translate("Filedialogs", "Bitmap file (*.bmp)"),
          QStringLiteral("*.bmp *.BMP")};
}

}  // namespace gs
