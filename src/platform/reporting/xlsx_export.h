#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/reporting/report_types.h"

namespace orvane::reporting {

class PreparedReport;

// Writes the report as a spreadsheet. A report with a table definition becomes a real table:
// its title lines, then a spreadsheet table (header row with filter buttons, frozen panes) of
// one row per detail band (group headers repeated in the rows of their group), numbers as numeric
// cells in the column's number format, then below the table the subtotal and total rows in bold;
// widths fitted to the content. Any other report is written line by line as it reads on the page.
// The file appears only when complete; a failure raises orvane::Exception.
void ExportXlsx(const PreparedReport& report, const QString& path);

// One value of a table row; a cell without text and number is empty. The text of a number is
// what it shows, which only fits the column's width: a number without one gives its width in
// `shownLength` instead, which saves writing out every amount.
struct TableCell {
  QString text;
  std::optional<double> number;
  int shownLength = 0;
};

// The table of a spreadsheet written row by row, for tables too large to keep: what ExportXlsx
// writes for a tabular report, without the pages.
class XlsxTableWriter {
 public:
  XlsxTableWriter(const QString& path, const QString& sheetName, const TableDefinition& table);
  ~XlsxTableWriter();  // without Commit(), no file appears
  XlsxTableWriter(const XlsxTableWriter&) = delete;
  XlsxTableWriter& operator=(const XlsxTableWriter&) = delete;

  // Cells by column. Detail rows make the spreadsheet table; subtotal and total rows are written
  // in bold below it, in their order, so that filtering, sorting and summing the table give
  // right answers. The cells of a group header fill the empty cells of the detail and subtotal
  // rows after it, until a total.
  void AddRow(RowRole role, const std::vector<TableCell>& cells);
  void Commit();

 private:
  void WriteRow(RowRole role, const std::vector<TableCell>& cells);
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace orvane::reporting
