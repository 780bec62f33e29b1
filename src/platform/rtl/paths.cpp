/*
 * Rewrites paths from the system's drive-and-backslash form for a file system that tells letter
 * case apart, and supplies the two folders such paths hang from. Both folders can be overridden;
 * the overrides are function-local statics read and written under one mutex, and an empty one
 * means the default is worked out at the call. Mapping first settles the base, then resolves the
 * parts from left to right against the real folders.
 */
#include "platform/rtl/paths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace orvane::rtl {

namespace {

QMutex& Lock() {
  static QMutex mutex;
  return mutex;
}
QString& RootOverride() {
  static QString value;
  return value;
}
QString& UserDataOverride() {
  static QString value;
  return value;
}

QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// The existing entry of the folder whose name equals the part but for letter case, or the part.
QString MatchEntry(const QString& folder, const QString& part) {
  const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  // An exact match wins over an entry that differs in letter case, and it saves listing the
  // folder.
  if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
      dir.exists(part)) {
    return part;
  }
  const QStringList entries =
      dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& e : entries) {
    if (e.compare(part, Qt::CaseInsensitive) == 0) return e;
  }
  return part;
}

}  // namespace

QString Paths::Root() {
  {
    QMutexLocker locker(&Lock());
    if (!RootOverride().isEmpty()) return RootOverride();
  }
  const QString fromEnv = qEnvironmentVariable("ORVANE_ROOT");
  return WithSlash(QDir::cleanPath(fromEnv.isEmpty() ? QStringLiteral("/opt/orvane") : fromEnv));
}

void Paths::SetRoot(const QString& folder) {
  QMutexLocker locker(&Lock());
  RootOverride() = folder.isEmpty() ? QString() : WithSlash(QDir::cleanPath(folder));
}

QString Paths::UserFolder() {
  QString base;
  {
    QMutexLocker locker(&Lock());
    base = UserDataOverride();
  }
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return WithSlash(QDir::cleanPath(base)) + QStringLiteral("Nexamark/Orvane/");
}

void Paths::SetUserDataFolder(const QString& folder) {
  QMutexLocker locker(&Lock());
  UserDataOverride() = folder;
}

QString Paths::Native(const QString& systemPath) {
  QString out = systemPath;
  out.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return out;
}

QString Paths::Map(const QString& systemPath) {
  QString path = Native(systemPath.trimmed());
  static const QLatin1String kSystemRoot("c:/orvane");
  QString base;
  // The prefix counts only when the path ends there or a slash follows, so "C:\Orvane\a" goes
  // under the root while "C:\OrvaneOld\a" does not.
  if (path.startsWith(kSystemRoot, Qt::CaseInsensitive) &&
      (path.size() == kSystemRoot.size() || path.at(kSystemRoot.size()) == QLatin1Char('/'))) {
    base = Root();
    path = path.mid(kSystemRoot.size());
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  } else if (path.startsWith(QLatin1Char('/'))) {
    base = QStringLiteral("/");
    path.remove(0, 1);
  }
  const bool trailing = path.endsWith(QLatin1Char('/'));
  QString out = base;
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (int i = 0; i < parts.size(); ++i) {
    // The part is looked up in the folder resolved so far, so the order matters. Below a folder
    // that does not exist the listing is empty, and the remaining parts keep their text.
    out += MatchEntry(out, parts[i]);
    if (i + 1 < parts.size() || trailing) out += QLatin1Char('/');
  }
  if (parts.isEmpty() && base.isEmpty()) return path;
  return out;
}

}  // namespace orvane::rtl
