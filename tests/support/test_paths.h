#pragma once

#include <QString>

namespace orvane::test {

// Folder of the checked-in fixtures (tests/fixtures).
QString FixturesDir();
// Folder of the built programs (orvane-appserver, orvane-bridge, …).
QString BinDir();

}  // namespace orvane::test
