#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

#include "platform/variant/variant.h"

namespace orvane::db {
class Connection;
}

// The payroll costs and expenses report that GenerarReporte writes: the selection's movements of
// expense accounts, their net cost by month, in one of five layouts, as a prepared report, a
// spreadsheet or a PDF.
namespace orvane::server {

enum class ReportFormat { Prepared, Spreadsheet, Pdf };

struct CostsReportRequest {
  int layout = 0;  // 0 detailed by worker … 4 by ledger account
  ReportFormat format = ReportFormat::Prepared;
  QString path;
  int accountingType = 0;
  QDate from, to;
  QString selection;   // the command text of the report window's selection
  QString dateFormat;  // Qt's notation, for the dates the report prints
  // of the amounts in the prepared report and the PDF; spreadsheets hold the numbers themselves
  QChar decimalSeparator = u',';
  QChar thousandSeparator = u'.';
};

// The layouts' names, in index order, as the report window lists them.
QString CostsReportLayoutName(int layout);

// Checks the eight elements of GenerarReporte's parameter array. `dateFormat` is the alias's
// short date format in Qt's notation ("dd/MM/yyyy"). Raises orvane::Exception with the text the
// user reads.
CostsReportRequest ParseCostsReportRequest(const VariantList& params, const QString& dateFormat);

// Another connection held to the same user's rights as the report's, for reading the selection
// in parts at once; none when there is none to spare at the moment.
using SpareConnection = std::function<std::shared_ptr<db::Connection>()>;

// Writes the report of `company` at the request's path, which must lie in the company's report
// folder (GN_PAKAC). The file appears complete or not at all. Raises orvane::Exception with the
// text the user reads: unknown company or accounting type, a path outside the folder or a folder
// that cannot be written, a selection without movements, a failing statement.
void GenerateCostsReport(db::Connection& db, int company, const CostsReportRequest& request,
                         const SpareConnection& spare = {});

class MethodRegistry;
// Adds GenerarReporte to the server object's methods.
void RegisterReportMethods(MethodRegistry& methods);

}  // namespace orvane::server
