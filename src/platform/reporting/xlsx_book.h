#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace orvane::reporting {

// How a cell looks: each distinct one becomes a cell format of the workbook.
struct CellStyle {
  bool bold = false;
  int fontSize = 11;
  QByteArray numberFormat;  // a format code ("#,##0.00"); empty for the general format
  bool filled = false;
  unsigned fillRgb = 0;  // 0xRRGGBB, when filled
  bool bottomBorder = false;
  bool wrap = false;
  bool verticalCenter = false;

  bool operator==(const CellStyle&) const = default;
};

// A workbook of one sheet, written as its cells arrive: the rows become the sheet's XML at once
// and are compressed on other threads meanwhile, so that a sheet costs little memory and its
// writing overlaps whatever makes its rows. Cells come in reading order (rows from the top, the
// cells of a row from the left); rows and columns count from 0.
class XlsxBook {
 public:
  explicit XlsxBook(const QString& sheetName);
  ~XlsxBook();
  XlsxBook(const XlsxBook&) = delete;
  XlsxBook& operator=(const XlsxBook&) = delete;

  // The index of the cell format; 0 is the general one.
  int Style(const CellStyle& style);

  void Text(int row, int col, const QString& text, int style = 0);
  void Number(int row, int col, double value, int style = 0);

  void SetWidth(int col, double characters);
  // Rows above `row` stay in place while the rest scrolls.
  void FreezeAbove(int row);
  // A spreadsheet table over the rows from `headerRow` (its titles) to `lastRow`, columns 0 to
  // names.size() - 1. A column's data style gives the format of rows the user adds to it.
  void SetTable(int headerRow, int lastRow, const QStringList& names,
                const std::vector<int>& dataStyles);

  // Writes the file at `path` (created or replaced). Raises orvane::Exception.
  void Write(const QString& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace orvane::reporting
