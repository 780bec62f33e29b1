#pragma once

// What the pieces of the costs report share: the values the selection yields, their totals, the
// company's header data and the helpers that turn values into the report's texts.

#include <QImage>
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "costs_report.h"
#include "platform/variant/variant.h"

namespace orvane::db {
class Connection;
}

namespace orvane::server::costs {

constexpr int kLayouts = 5;
constexpr int kMaxMonths = 3;

[[noreturn]] void Fail(const QString& text);

// A value as the report prints it: trimmed text, or nothing for a blank one.
QString Text(const Variant& v);
// A number without decimals (identifications), or the value's text.
QString Number(const Variant& v);
// "1.234.567,89" in the request's separators; negative amounts with a minus sign.
QString Amount(double value, const CostsReportRequest& request);
// The characters of Amount(value), without writing it.
int AmountLength(double value);
// A client's path with forward slashes, cleaned.
QString NativePath(const QString& path);

struct Company {
  QString name, nit;
  QImage logo;
  QString folder;
};

// The company's header data and its report folder. Raises for an unknown company.
Company ReadCompany(db::Connection& db, int company);

// The path must name a file of the company's report folder.
void CheckPath(const Company& company, int code, const QString& path);

// Where a report is written before it takes its name: a folder of its own beside the target, that
// only the server's user may enter, so that no link planted in the company's folder can redirect
// the writing. Commit() renames the finished file onto the target, which replaces a link of that
// name instead of following it. Whatever is not committed goes with the object.
class ReportOutput {
 public:
  explicit ReportOutput(const QString& target);
  ~ReportOutput();
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;
  const QString& Path() const { return file_; }
  void Commit();

 private:
  int parent_ = -1;  // the target's folder, opened once
  QString name_, folder_, file_;
};

struct Line {
  std::array<double, kMaxMonths> months{};
  double Total() const { return months[0] + months[1] + months[2]; }
  void Add(int month, double amount) { months[size_t(month)] += amount; }
  void Add(const Line& other) {
    for (int m = 0; m < kMaxMonths; ++m) {
      months[size_t(m)] += other.months[size_t(m)];
    }
  }
};

struct Employee {
  double number = 0;
  QString id, internalCode, name, contract;
  Line total;
  // account, concept (a movement may have none), cost centre
  std::map<std::tuple<QString, std::optional<int>, QString>, std::pair<QString, Line>> lines;
};

struct Totals {
  int months = 1;
  int firstMonth = 1;
  std::map<std::tuple<double, QString>, Employee> employees;  // by identification, contract
  std::map<QString, Line> costCentres, projects;
  std::map<QString, std::pair<QString, Line>> accounts;  // code → name, amounts
  Line grand;
  int movements = 0;
};

// The columns the report reads of each movement, in the order of the statement's select list.
enum MovementColumn {
  kId,
  kEmployee,
  kInternal,
  kContract,
  kNames,
  kSurnames,
  kAccount,
  kAccountName,
  kNature,
  kCentre,
  kProject,
  kConcept,
  kMonth,
  kValue
};

// The selection's statement with the report's columns (MovementColumn) in place of its own.
// Raises when the selection is not a query.
QString MovementStatement(const QString& selection);

// The movement statement bounded to the employees from :ORV_EMPL_DESDE up to (and without)
// :ORV_EMPL_HASTA, whose parts read at once select what the whole does; empty when the statement
// cannot be bounded so (comments, groups, limits, compound queries, no WHERE).
QString EmployeeRangeStatement(const QString& statement);

// Runs the selection and adds up its movements by month; with spare connections, in parts by
// employee at once.
Totals Collect(db::Connection& db, int company, const CostsReportRequest& request,
               const SpareConnection& spare = {});

// Writes the request's layout of the totals at `path` in the request's format.
void WriteLayout(const Totals& totals, const Company& company, const QString& typeName,
                 const CostsReportRequest& request, const QString& path);

}  // namespace orvane::server::costs
