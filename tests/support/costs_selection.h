#pragma once

#include <QString>

namespace orvane::test {

// The command text of the costs report's selection as its data module holds it.
QString CostsSelectionText();
// The costs report's selection as the report window sends it: its command text with the company
// condition that the selection button appends, then the user's criteria.
QString CostsSelection(int company, const QString& criteria = {});

}  // namespace orvane::test
