#pragma once
// Which files are scans to decode: the one place that knows it, for dropped
// files and the open dialog's filter.

#include <QStringList>

namespace gs {

/// True when the extension of the file name of `path` is a scan's (".bmp",
/// any case); "data.bmp.zip" is not a scan.
bool Isscanpath(const QString& path);

/// The open dialog's filter pair for scans: description and patterns.
QStringList Scanfilter();

}  // namespace gs
