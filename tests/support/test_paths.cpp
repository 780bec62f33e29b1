#include "test_paths.h"

#include <QCoreApplication>
#include <QDir>

namespace orvane::test {

QString FixturesDir() {
  const QByteArray fromEnv = qgetenv("ORVANE_FIXTURES");
  return fromEnv.isEmpty() ? QStringLiteral(ORVANE_TEST_FIXTURES) : QString::fromLocal8Bit(fromEnv);
}

QString BinDir() {
  const QByteArray fromEnv = qgetenv("ORVANE_BIN_DIR");
  return fromEnv.isEmpty() ? QStringLiteral(ORVANE_TEST_BIN_DIR) : QString::fromLocal8Bit(fromEnv);
}

}  // namespace orvane::test
