/*
 * Finds the fixtures and the built programs, where a non-empty environment variable wins over the
 * path compiled in, and reads files.
 */
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace orvane::test {

QString FixturesDir() {
  const QByteArray fromEnv = qgetenv("ORVANE_FIXTURES");
  return fromEnv.isEmpty() ? QStringLiteral(ORVANE_TEST_FIXTURES) : QString::fromLocal8Bit(fromEnv);
}

QString BinDir() {
  const QByteArray fromEnv = qgetenv("ORVANE_BIN_DIR");
  return fromEnv.isEmpty() ? QStringLiteral(ORVANE_TEST_BIN_DIR) : QString::fromLocal8Bit(fromEnv);
}

QByteArray ReadFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // ADD_FAILURE does not stop the test, so the caller goes on with empty bytes.
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return QByteArray();
  }
  return file.readAll();
}

}  // namespace orvane::test
