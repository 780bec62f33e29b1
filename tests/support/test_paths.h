#pragma once

#include <QByteArray>
#include <QString>

namespace orvane::test {

// Folder of the checked-in fixtures (tests/fixtures).
QString FixturesDir();
// Folder of the built programs (orvane-appserver, orvane-bridge, …).
QString BinDir();

// The whole content of a file; a file that cannot be read fails the running test and gives
// nothing.
QByteArray ReadFileBytes(const QString& path);

}  // namespace orvane::test
