#include "desktop/scanfiles.h"

#include "decoder/scanfiles/scanformat.h"

namespace gs {

bool Isscanpath(const QString& path) { return Isscanfilename(path.toLocal8Bit().toStdString()); }

QStringList Scanextensions() {
  return {"bmp", "png", "tif", "tiff", "jpg", "jpeg", "pnm", "pbm", "pgm", "ppm", "pdf"};
}

QStringList Scanfilter() {
  QStringList patterns;
  for (const QString& e : Scanextensions()) patterns << "*." + e << "*." + e.toUpper();
  return {QStringLiteral("Scanned page (*.bmp *.png *.tif *.jpg *.pnm *.pdf)"), patterns.join(' '),
          QStringLiteral("Bitmap file (*.bmp)"), QStringLiteral("*.bmp *.BMP")};
}

}  // namespace gs
