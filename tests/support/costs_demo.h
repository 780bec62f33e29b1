#pragma once

#include <QString>
#include <array>
#include <map>
#include <vector>

namespace orvane::db {
class Connection;
}

// The costs report's demo period and the database's own figures for it, to check what the
// report writes against sums taken independently of the server.
namespace orvane::test {

// January to March of last year: every movement of it is older than the demo company's closing
// delay.
int DemoYear();
// "dd/mm/yyyy", the module's short date format on the demo server.
QString DemoDate(int day, int month, int year = DemoYear());

// The layouts' titles as the report prints them, in index order.
extern const char* const kCostsLayoutNames[5];

// Where a layout keeps its key columns in the spreadsheet, and where its months start.
struct CostsShape {
  std::vector<int> keyColumns;
  const char* groupBy;  // the same keys for the independent sums
  int firstMonth;
  const char* noKey;  // the line of the movements without the layout's key
};
const CostsShape& CostsLayoutShape(int layout);

using CostsAmounts = std::array<double, 4>;  // three months and the total

// The net amounts (credits negative) of company 1, accounting type 1, expense accounts, January
// to March of the demo year, by the layout's keys joined with '|', month by month. `criteria` is
// a further condition on the movements A and their employees B ("UPPER(B.NOM_EMPL) LIKE 'A%'").
std::map<QString, CostsAmounts> CostsSums(db::Connection& db, int layout,
                                          const QString& criteria = {});
// The grand total of those sums.
double CostsGrandTotal(const std::map<QString, CostsAmounts>& sums);

// An amount as the printed report shows it: the suite's Spanish separators unless told others.
QString FormattedAmount(double value, QChar decimal = u',', QChar thousand = u'.');

}  // namespace orvane::test
