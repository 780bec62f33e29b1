#pragma once

#include <QString>

namespace orvane::reporting {

class PreparedReport;

// Writes the report as a spreadsheet. A report with a table definition becomes a real table:
// its title lines, a header row with frozen panes and an autofilter, one row per band that the
// builder marked as a row (group headers repeated in the rows of their group), numbers as numeric
// cells in the column's number format, subtotal and total rows in bold, and widths fitted to the
// content. Any other report is written line by line as it reads on the page. The file appears
// only when complete; a failure raises orvane::Exception.
void ExportXlsx(const PreparedReport& report, const QString& path);

}  // namespace orvane::reporting
