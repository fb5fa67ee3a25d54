#pragma once
// Which files are scans to decode, for dropped files and the open dialog's
// filter: the decoder's own list of scan extensions.

#include <QStringList>

namespace gs {

/// True when the extension of the file name of `path` is a scan's (".bmp",
/// ".png", ".tif", ".pdf", ...; any case); "data.bmp.zip" is not a scan.
bool Isscanpath(const QString& path);

/// The extensions of the scan formats the decoder reads, without the dot.
QStringList Scanextensions();

/// The open dialog's filter pairs for scans (description and patterns): all
/// scans first, then bitmaps alone.
QStringList Scanfilter();

}  // namespace gs
