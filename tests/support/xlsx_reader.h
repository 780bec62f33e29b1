#pragma once

#include <QHash>
#include <QMap>
#include <QStringList>
#include <QString>
#include <QVariant>

// Reads back the spreadsheets the programs write, cell by cell, independently of the writer.
namespace orvane::test {

struct XlsxCell {
  QVariant value;        // double for numbers, QString for text
  int style = 0;         // index of the cell format
  QString numberFormat;  // format code of the cell's number format, empty for "General"
  bool bold = false;
};

// A spreadsheet table of a sheet (a "table object": header row, filter buttons, banded rows).
struct XlsxTable {
  QString ref;         // "A5:I120", header row included; empty when the sheet has none
  QStringList columns;  // the table's column names
  QString autoFilter;  // the range of its filter buttons
  int headerRows = 0;
  bool totalsRow = false;  // a totals row of the table's own
};

struct XlsxSheet {
  QString name;
  QHash<QString, XlsxCell> cells;  // by reference, "B3"
  QString frozenAt;                // top left cell of the scrolling pane ("A5"), empty if none
  QString autoFilter;              // range ("A4:I120"), empty if none
  QHash<int, double> widths;       // column (0-based) → width
  int lastRow = 0;                 // 1-based, 0 when empty
  XlsxTable table;                 // the first table of the workbook

  XlsxCell Cell(const QString& ref) const { return cells.value(ref); }
  QVariant Value(int row, int column) const;  // 1-based row, 0-based column
};

// Raises std::runtime_error when the file is not a readable workbook.
XlsxSheet ReadFirstSheet(const QString& path);

QString CellRef(int row, int column);

// Every entry of a zip file by name. Raises std::runtime_error when the file is not one or an
// entry does not read back whole (its checksum or size).
QMap<QString, QByteArray> ReadZip(const QString& path);

}  // namespace orvane::test
