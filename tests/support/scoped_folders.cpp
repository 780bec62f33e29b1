/*
 * Gives a test its own installation root and user data folder inside one temporary folder. The
 * path settings are static, so the whole test program sees them while the object lives.
 */
#include "scoped_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "platform/rtl/paths.h"

namespace orvane::test {

ScopedFolders::ScopedFolders() {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
  QDir(dir_.path()).mkpath(QStringLiteral("root"));
  QDir(dir_.path()).mkpath(QStringLiteral("home"));
  QDir(dir_.path()).mkpath(QStringLiteral("temp"));
  rtl::Paths::SetRoot(dir_.path() + QStringLiteral("/root"));
  rtl::Paths::SetUserDataFolder(dir_.path() + QStringLiteral("/home"));
}

ScopedFolders::~ScopedFolders() {
  rtl::Paths::SetRoot(QString());
  rtl::Paths::SetUserDataFolder(QString());
}

QString ScopedFolders::Root() const { return dir_.path() + QStringLiteral("/root/"); }

// The constructor creates only "home"; the two levels below it are not made here.
QString ScopedFolders::UserFolder() const {
  return dir_.path() + QStringLiteral("/home/Nexamark/Orvane/");
}

QString ScopedFolders::Temp() const { return dir_.path() + QStringLiteral("/temp/"); }

// Replaces a file that already exists. Root() ends with a slash, so relativePath needs none in
// front.
void ScopedFolders::WriteRootFile(const QString& relativePath, const QByteArray& bytes) const {
  const QString path = Root() + relativePath;
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  // A short write throws as well, so a test does not go on with half a file.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

}  // namespace orvane::test
