/*
 * Judges a path by its name alone, without opening the file.
 */
#include "app/gui/scanfiles.h"

namespace gs {

bool Isscanpath(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  // In "a.bmp/page" the last dot belongs to the directory.
  if (dot < 0 || dot < slash) return false;
  return path.mid(dot).compare(QLatin1String(".bmp"), Qt::CaseInsensitive) == 0;
}

QStringList Scanfilter() { return {QStringLiteral("Bitmap file (*.bmp)"), QStringLiteral("*.bmp *.BMP")}; }

}  // namespace gs
