#pragma once

#include <QString>

namespace orvane::test {

// The costs report's selection as the report window sends it: its command text with the company
// condition that the selection button appends, then the user's criteria.
QString CostsSelection(int company, const QString& criteria = {});

}  // namespace orvane::test
