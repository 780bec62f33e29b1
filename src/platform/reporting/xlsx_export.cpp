/*
 * Turns a prepared report, or rows handed over one at a time, into a spreadsheet file. A report
 * with a table definition has its rows rebuilt from page cells and passed to XlsxTableWriter; any
 * other is laid out line by line into an XlsxBook. The table writer sends details to the book as
 * they arrive and holds subtotals and totals back until Commit, because the book takes cells in
 * reading order. Both routes end in the same step, which writes under a temporary name and then
 * renames.
 */
#include "platform/reporting/xlsx_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "platform/reporting/prepared_report.h"
#include "platform/reporting/text_layout.h"
#include "platform/reporting/xlsx_book.h"
#include "platform/rtl/exception.h"

namespace orvane::reporting {

namespace {

constexpr double kMaxWidth = 60;

// Line breaks become spaces before markup is stripped, so a cell holds a single line of text.
QString CellText(const PageItem& item) {
  QString text = item.text;
  text.replace(u'\n', u' ');
  return (item.flags & kMarkup) ? StripMarkup(text) : text;
}

// Drops the characters a sheet name may not contain and cuts the rest to the 31 that Excel allows:
// "Ventas 1/2" becomes "Ventas 12". A title with nothing left gets a fixed name, since a sheet
// name cannot be empty.
QString SheetName(const QString& title) {
  QString name;
  for (QChar c : title) {
    if (!QStringView(u"[]:*?/\\").contains(c)) {
      name += c;
    }
  }
  name = name.trimmed().left(31);
  return name.isEmpty() ? QStringLiteral("Reporte") : name;
}

// The temporary file sits in the target's own directory, so the later rename stays within one
// directory. For "a.xlsx" the name looks like ".a.xlsx.1b2c3d4e.tmp"; the random part keeps
// parallel exports apart.
QString TemporaryFor(const QString& path) {
  const QFileInfo info(path);
  return info.dir().filePath(
      QStringLiteral(".%1.%2.tmp")
          .arg(info.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces).left(8)));
}

// The file appears under its name only when complete; under its temporary name it disappears on
// error.
void Commit(XlsxBook& book, const QString& path) {
  const QString temporary = TemporaryFor(path);
  try {
    book.Write(temporary);
  } catch (Exception& e) {
    QFile::remove(temporary);
    QString message = e.Message();
    e.SetMessage(message.replace(temporary, path));  // the user knows the file by its name
    throw;
  } catch (...) {
    QFile::remove(temporary);
    throw;
  }
  if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) !=
      0) {
    // Read before the removal below, which may change errno.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(temporary);
    throw InOutError(QStringLiteral("No fue posible escribir el archivo %1: %2").arg(path, reason));
  }
}

// Column widths fitted to the longest text of each column.
class Widths {
 public:
  explicit Widths(int columns) : widths_(size_t(columns), 0) {}
  void Fit(int col, qsizetype chars) {
    // Columns outside the table are ignored.
    if (col >= 0 && size_t(col) < widths_.size()) {
      widths_[size_t(col)] = std::max(widths_[size_t(col)], double(chars));
    }
  }
  void Apply(XlsxBook& book) const {
    for (size_t c = 0; c < widths_.size(); ++c) {
      // Two characters of margin, then limits: a longest text of 3 gives 6, 20 gives 22, and 100
      // gives 60.
      book.SetWidth(int(c), std::clamp(widths_[c] + 2, 6.0, kMaxWidth));
    }
  }

 private:
  std::vector<double> widths_;
};

}  // namespace

struct XlsxTableWriter::Impl {
  Impl(const QString& path, const QString& sheetName, int columns)
      : path(path), book(SheetName(sheetName)), widths(columns), columns(columns) {}

  QString path;
  XlsxBook book;
  Widths widths;
  int columns = 0;
  int headerRow = 0;
  // The next row to write. It only grows, which keeps the book's cells in reading order.
  int row = 0;
  int boldText = 0, header = 0;
  // Cell formats by column; 0 marks a column that is not numeric.
  std::vector<int> numberFormat, boldNumber;
  // The latest group header values by column, used to fill empty cells until a total clears them.
  std::vector<TableCell> carry;
  QStringList titles;  // unique, as a table's columns must be
  // Subtotal and total rows, written below the table when it is complete: inside it they would
  // be filtered, sorted and summed with the details. Until then the table's rows go straight to
  // the file.
  std::vector<std::pair<RowRole, std::vector<TableCell>>> totals;
};

namespace {

bool Present(const TableCell& cell) { return cell.number || !cell.text.isEmpty(); }

// A number's text never reaches the sheet, but when there is one it decides the width; otherwise
// the caller's shownLength does.
qsizetype ShownLength(const TableCell& cell) {
  return cell.text.isEmpty() ? cell.shownLength : cell.text.size();
}

}  // namespace

XlsxTableWriter::XlsxTableWriter(const QString& path, const QString& sheetName,
                                 const TableDefinition& table)
    : d_(std::make_unique<Impl>(path, sheetName, int(table.columns.size()))) {
  XlsxBook& book = d_->book;
  CellStyle bold;
  bold.bold = true;
  d_->boldText = book.Style(bold);
  CellStyle title = bold;
  title.fontSize = 12;
  CellStyle header = bold;
  header.filled = true;
  header.fillRgb = 0xD9E1F2;
  header.bottomBorder = true;
  header.wrap = true;
  header.verticalCenter = true;
  d_->header = book.Style(header);
  d_->numberFormat.assign(size_t(d_->columns), 0);
  d_->boldNumber.assign(size_t(d_->columns), 0);
  for (int c = 0; c < d_->columns; ++c) {
    if (table.columns[c].type != CellType::Number) continue;
    CellStyle number;
    number.numberFormat = table.columns[c].numberFormat.toUtf8();
    d_->numberFormat[size_t(c)] = book.Style(number);
    number.bold = true;
    d_->boldNumber[size_t(c)] = book.Style(number);
  }

  int& row = d_->row;
  for (qsizetype i = 0; i < table.titleLines.size(); ++i) {
    if (!table.titleLines[i].isEmpty()) {
      book.Text(row, 0, table.titleLines[i], i == 0 ? book.Style(title) : d_->boldText);
    }
    // An empty title line still takes up its row. With two title lines, rows 0 and 1 hold them,
    // row 2 stays blank, the header is row 3 and details start at row 4.
    ++row;
  }
  if (!table.titleLines.isEmpty()) {
    ++row;
  }
  d_->headerRow = row;
  for (int c = 0; c < d_->columns; ++c) {
    QString title = table.columns[c].title.trimmed();
    if (title.isEmpty()) title = QStringLiteral("Columna %1").arg(c + 1);
    // A repeated title gets a number: a second "Importe" becomes "Importe 2", a third "Importe 3".
    for (int n = 2; d_->titles.contains(title); ++n) {
      title = table.columns[c].title.trimmed() + QStringLiteral(" %1").arg(n);
    }
    d_->titles.append(title);
    book.Text(row, c, title, d_->header);
    d_->widths.Fit(c, title.size());
  }
  ++row;
  d_->carry.assign(size_t(d_->columns), TableCell());
}

XlsxTableWriter::~XlsxTableWriter() = default;

void XlsxTableWriter::AddRow(RowRole role, const std::vector<TableCell>& cells) {
  const int columns = std::min(d_->columns, int(cells.size()));
  if (role == RowRole::GroupHeader) {
    for (int c = 0; c < columns; ++c) {
      // Empty cells leave the carried value alone, so an inner group's header that fills column 1
      // keeps the outer group's value in column 0.
      if (Present(cells[size_t(c)])) {
        d_->carry[size_t(c)] = cells[size_t(c)];
      }
    }
    return;
  }
  if (role != RowRole::Detail && role != RowRole::Subtotal && role != RowRole::Total) {
    return;
  }
  if (role != RowRole::Detail) {
    // The group's cells go with a subtotal, so that it says whose it is.
    std::vector<TableCell> row(size_t(d_->columns));
    for (int c = 0; c < d_->columns; ++c) {
      const TableCell* cell = c < columns ? &cells[size_t(c)] : nullptr;
      // The carried values are copied now, because later group headers will have replaced them by
      // the time Commit writes this row. A total belongs to no group and takes none.
      if ((!cell || !Present(*cell)) && role != RowRole::Total) cell = &d_->carry[size_t(c)];
      if (cell) row[size_t(c)] = *cell;
    }
    d_->totals.emplace_back(role, std::move(row));
    if (role == RowRole::Total) {
      // Groups after a total start with nothing carried over.
      std::fill(d_->carry.begin(), d_->carry.end(), TableCell());
    }
    return;
  }
  WriteRow(role, cells);
}

void XlsxTableWriter::WriteRow(RowRole role, const std::vector<TableCell>& cells) {
  const int columns = std::min(d_->columns, int(cells.size()));
  XlsxBook& book = d_->book;
  const bool bold = role != RowRole::Detail;
  const int row = d_->row++;
  for (int c = 0; c < d_->columns; ++c) {
    const TableCell* cell = c < columns ? &cells[size_t(c)] : nullptr;
    if ((!cell || !Present(*cell)) && role != RowRole::Total) {
      cell = &d_->carry[size_t(c)];
    }
    if (!cell || !Present(*cell)) {
      continue;
    }
    if (cell->number) {
      const int number = bold ? d_->boldNumber[size_t(c)] : d_->numberFormat[size_t(c)];
      // A number in a column without a number format falls back to plain bold or to the general
      // format.
      book.Number(row, c, *cell->number, number ? number : bold ? d_->boldText : 0);
    } else {
      book.Text(row, c, cell->text, bold ? d_->boldText : 0);
    }
    d_->widths.Fit(c, ShownLength(*cell));
  }
}

void XlsxTableWriter::Commit() {
  XlsxBook& book = d_->book;
  // The details are a spreadsheet table: header row, filter buttons, banded rows. A table needs
  // a row below its header, empty when there are no details.
  if (d_->row == d_->headerRow + 1) ++d_->row;
  // Fixed before the totals are written, so the table's range ends at the last detail.
  const int lastRow = d_->row - 1;
  book.FreezeAbove(d_->headerRow + 1);
  if (d_->columns > 0) book.SetTable(d_->headerRow, lastRow, d_->titles, d_->numberFormat);
  // Subtotals and the grand total below the table, after an empty row.
  if (!d_->totals.empty()) ++d_->row;
  for (const auto& [role, cells] : d_->totals) WriteRow(role, cells);
  d_->widths.Apply(book);
  // Qualified because the member function of the same name hides the free one.
  orvane::reporting::Commit(book, d_->path);
}

namespace {

// The rows of a tabular report, rebuilt from the cells of its pages.
void WriteTable(const PreparedReport& report, const QString& path) {
  XlsxTableWriter writer(path, report.Title(), report.Table());
  const int columns = int(report.Table().columns.size());
  std::vector<TableCell> cells(static_cast<size_t>(columns));
  int32_t currentRow = -1;
  RowRole currentRole = RowRole::None;
  // Hands over the row collected so far and empties the cells for the next; -1 means no row is
  // pending.
  auto flush = [&]() {
    if (currentRow >= 0) {
      writer.AddRow(currentRole, cells);
      std::fill(cells.begin(), cells.end(), TableCell());
      currentRow = -1;
    }
  };
  for (int p = 0; p < report.PageCount(); ++p) {
    const Page page = report.GetPage(p);
    for (const PageItem& item : page.items) {
      if (!(item.flags & kCell) || item.column < 0 || item.column >= columns) {
        continue;
      }
      // The comparison carries over page breaks, so a row split between two pages remains one row.
      // The last row has no successor to trigger this, hence the flush after the loop.
      if (item.row != currentRow) {
        flush();
        currentRow = item.row;
        currentRole = item.role;
      }
      TableCell& cell = cells[size_t(item.column)];
      const QString text = CellText(item);
      if (Present(cell) && !cell.number) {
        cell.text += u' ' + text;  // a band that went on on the next page
      } else {
        cell.text = text;
        if (item.flags & kNumber) {
          cell.number = item.value;
        }
      }
    }
  }
  flush();
  writer.Commit();
}

// A report without a table: every line of text in reading order, the texts of one line in
// consecutive columns.
void WriteLines(XlsxBook& book, const PreparedReport& report) {
  CellStyle strong;
  strong.bold = true;
  const int bold = book.Style(strong);
  int row = 0;
  for (int p = 0; p < report.PageCount(); ++p) {
    const Page page = report.GetPage(p);
    std::map<long, std::vector<const PageItem*>> lines;  // half millimetres from the top
    for (const PageItem& item : page.items) {
      if (item.kind == ItemKind::Text && !item.text.isEmpty() && !(item.flags & kHidden)) {
        // Texts whose rounded half millimetre agrees share a line: y of 10.1 and 10.2 both give
        // 20, while 10.3 gives 21. The map's ordering then yields lines from top to bottom. The
        // pointers refer into page, which outlives the map.
        lines[std::lround(item.y * 2)].push_back(&item);
      }
    }
    for (auto& [key, items] : lines) {
      // Stable, so texts at the same x keep their order on the page.
      std::stable_sort(items.begin(), items.end(),
                       [](const PageItem* a, const PageItem* b) { return a->x < b->x; });
      int col = 0;
      for (const PageItem* item : items) {
        QString text = CellText(*item);
        // The marks stand for values known only here: the page's number, counted from 1, and the
        // number of pages.
        text.replace(QChar(kPageNumberMark), QString::number(p + 1));
        text.replace(QChar(kPageCountMark), QString::number(report.PageCount()));
        const bool isBold = report.Styles()[item->style].font.bold;
        book.Text(row, col++, text, isBold ? bold : 0);
      }
      // Rows run on across pages, with no gap between them.
      ++row;
    }
  }
}

}  // namespace

void ExportXlsx(const PreparedReport& report, const QString& path) {
  if (!report.Table().IsEmpty()) {
    WriteTable(report, path);
    return;
  }
  XlsxBook book(SheetName(report.Title()));
  WriteLines(book, report);
  Commit(book, path);
}

}  // namespace orvane::reporting
