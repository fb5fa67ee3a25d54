#include "desktop/recentfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "app/settingsfile.h"

namespace gs {

t_recentfiles Loadrecentfiles(const QString& path) {
  t_recentfiles recent;
  if (path.isEmpty() || !QFileInfo::exists(path)) return recent;
  const QSettings file(path, QSettings::IniFormat);
  recent.opened = file.value(QStringLiteral("Recent/opened")).toStringList().mid(0, RECENT_MAX);
  recent.saved = file.value(QStringLiteral("Recent/saved")).toStringList().mid(0, RECENT_MAX);
  return recent;
}

bool Saverecentfiles(const QString& path, const t_recentfiles& recent) {
  if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSettings file(path, QSettings::IniFormat);
  file.setValue(QStringLiteral("Recent/opened"), recent.opened);
  file.setValue(QStringLiteral("Recent/saved"), recent.saved);
  file.sync();
  return file.status() == QSettings::NoError;
}

void Addrecent(QStringList& list, const QString& path) {
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > RECENT_MAX) list.removeLast();
}

QString Recentfilespath() {
  const QString settings = QString::fromLocal8Bit(Settingsfilepath().c_str());
  if (settings.isEmpty()) return {};
  return QFileInfo(settings).absolutePath() + QStringLiteral("/recent.ini");
}

}  // namespace gs
