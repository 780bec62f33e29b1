#pragma once

#include <QString>
#include <QTemporaryDir>

namespace orvane::test {

// Points the installation root ("C:\Orvane\") and the per-user data folder at fresh temporary
// folders for the life of the object, and puts the previous ones back afterwards.
class ScopedFolders {
 public:
  ScopedFolders();
  ~ScopedFolders();
  ScopedFolders(const ScopedFolders&) = delete;
  ScopedFolders& operator=(const ScopedFolders&) = delete;

  // Both end with "/".
  QString Root() const;        // what Paths::Root() now gives
  QString UserFolder() const;  // what Paths::UserFolder() now gives
  QString Temp() const;        // a scratch folder outside both

  // Writes a file under the root (folders created), in UTF-8 unless bytes are given.
  void WriteRootFile(const QString& relativePath, const QByteArray& bytes) const;

 private:
  QTemporaryDir dir_;
};

}  // namespace orvane::test
