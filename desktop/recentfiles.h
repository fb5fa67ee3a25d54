#pragma once
// File > Recent: the pages opened and the files saved lately, newest first,
// kept in "recent.ini" in the configuration folder so they outlive the run.

#include <QString>
#include <QStringList>

namespace gs {

inline constexpr int RECENT_MAX = 8;  // entries kept of each kind

struct t_recentfiles {
  QStringList opened;  // pages opened to decode
  QStringList saved;   // restored files saved
};

/// The lists as the file at `path` holds them (empty when there is none).
t_recentfiles Loadrecentfiles(const QString& path);
/// Writes `recent` to `path`, creating its folder; false when it cannot.
bool Saverecentfiles(const QString& path, const t_recentfiles& recent);
/// Puts `path` at the front of `list`, once, and keeps RECENT_MAX entries.
void Addrecent(QStringList& list, const QString& path);
/// "recent.ini" beside the settings file; empty when there is no folder.
QString Recentfilespath();

}  // namespace gs
