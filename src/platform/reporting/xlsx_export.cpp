#include "platform/reporting/xlsx_export.h"

#include <locale.h>
#include <xlsxwriter.h>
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
#include "platform/rtl/exception.h"

namespace orvane::reporting {

namespace {

constexpr double kMaxWidth = 60;

QString CellText(const PageItem& item) {
  QString text = item.text;
  text.replace(u'\n', u' ');
  return (item.flags & kMarkup) ? StripMarkup(text) : text;
}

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

// The library writes its numbers with printf, which follows the C library's locale (a Qt program
// takes it from the environment): while a workbook is written, this thread writes them with a
// point whatever the locale is.
class PointDecimals {
 public:
  PointDecimals() {
    const locale_t base = duplocale(uselocale(nullptr));
    if (base) own_ = newlocale(LC_NUMERIC_MASK, "C", base);
    if (own_) {
      previous_ = uselocale(own_);
    } else if (base) {
      freelocale(base);
    }
  }
  ~PointDecimals() {
    if (!own_) return;
    uselocale(previous_);
    freelocale(own_);
  }
  PointDecimals(const PointDecimals&) = delete;
  PointDecimals& operator=(const PointDecimals&) = delete;

 private:
  locale_t own_ = nullptr;
  locale_t previous_ = nullptr;
};

// Owns the workbook while it is written; the file under its temporary name disappears on error.
class Writer {
 public:
  // In constant memory, rows go straight to disk and the size does not matter, but a sheet can
  // hold no spreadsheet table: tables keep their cells until the file is closed.
  Writer(const QString& path, const QString& temporary, bool constantMemory)
      : path_(path), temporary_(temporary) {
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    tmpdir_ = QFile::encodeName(QFileInfo(temporary).absolutePath());
    options.tmpdir = tmpdir_.data();
    workbook_ = workbook_new_opt(QFile::encodeName(temporary).constData(), &options);
    if (!workbook_) {
      Fail(QStringLiteral("no se pudo crear el libro"));
    }
  }
  ~Writer() {
    if (workbook_) {
      workbook_close(workbook_);
      QFile::remove(temporary_);
    }
  }

  lxw_workbook* Book() { return workbook_; }

  void Commit() {
    const lxw_error error = workbook_close(workbook_);
    workbook_ = nullptr;
    if (error != LXW_NO_ERROR) {
      QFile::remove(temporary_);
      Fail(QString::fromUtf8(lxw_strerror(error)));
    }
    if (std::rename(QFile::encodeName(temporary_).constData(),
                    QFile::encodeName(path_).constData()) != 0) {
      QFile::remove(temporary_);
      Fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
  }

  [[noreturn]] void Fail(const QString& reason) {
    throw OutOfResourcesError(
        QStringLiteral("No fue posible escribir el archivo %1: %2").arg(path_, reason));
  }

 private:
  PointDecimals pointDecimals_;  // first in, last out: it covers the whole workbook
  QString path_, temporary_;
  QByteArray tmpdir_;
  lxw_workbook* workbook_ = nullptr;
};

class Sheet {
 public:
  Sheet(lxw_worksheet* sheet, int columns) : sheet_(sheet), widths_(size_t(columns), 0) {}

  void Text(int row, int col, const QString& text, lxw_format* format) {
    if (text.isEmpty()) {
      return;
    }
    worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(),
                           format);
    Fit(col, double(text.size()));
  }
  void Text(int row, int col, const QByteArray& utf8, qsizetype length, lxw_format* format) {
    worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), utf8.constData(), format);
    Fit(col, double(length));
  }
  void Number(int row, int col, double value, lxw_format* format, qsizetype shownLength) {
    worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), value, format);
    Fit(col, double(shownLength));
  }
  void Fit(int col, double chars) {
    if (col >= 0 && size_t(col) < widths_.size()) {
      widths_[size_t(col)] = std::max(widths_[size_t(col)], chars);
    }
  }
  void ApplyWidths() {
    for (size_t c = 0; c < widths_.size(); ++c) {
      worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c),
                           std::clamp(widths_[c] + 2, 6.0, kMaxWidth), nullptr);
    }
  }
  lxw_worksheet* Get() { return sheet_; }

 private:
  lxw_worksheet* sheet_;
  std::vector<double> widths_;
};

}  // namespace

struct XlsxTableWriter::Impl {
  Impl(const QString& path, const QString& temporary) : writer(path, temporary, false) {}

  Writer writer;
  std::unique_ptr<Sheet> sheet;
  int columns = 0;
  int headerRow = 0;
  int row = 0;
  lxw_format* boldText = nullptr;
  lxw_format* header = nullptr;
  std::vector<lxw_format*> numberFormat, boldNumber;
  std::vector<TableCell> carry;
  std::vector<QByteArray> carryUtf8;  // of the carried texts, which fill many rows
  QList<QByteArray> titles;           // unique, as a table's columns must be
  // Subtotal and total rows, written below the table when it is complete: inside it they would
  // be filtered, sorted and summed with the details.
  std::vector<std::pair<RowRole, std::vector<TableCell>>> totals;
};

namespace {

QString TemporaryFor(const QString& path) {
  const QFileInfo info(path);
  return info.dir().filePath(
      QStringLiteral(".%1.%2.tmp")
          .arg(info.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces).left(8)));
}

bool Present(const TableCell& cell) { return cell.number || !cell.text.isEmpty(); }

qsizetype ShownLength(const TableCell& cell) {
  return cell.text.isEmpty() ? cell.shownLength : cell.text.size();
}

}  // namespace

XlsxTableWriter::XlsxTableWriter(const QString& path, const QString& sheetName,
                                 const TableDefinition& table)
    : d_(std::make_unique<Impl>(path, TemporaryFor(path))) {
  lxw_workbook* book = d_->writer.Book();
  d_->columns = int(table.columns.size());
  d_->sheet = std::make_unique<Sheet>(
      workbook_add_worksheet(book, SheetName(sheetName).toUtf8().constData()), d_->columns);
  Sheet& sheet = *d_->sheet;

  lxw_format* title = workbook_add_format(book);
  format_set_bold(title);
  format_set_font_size(title, 12);
  lxw_format* header = d_->header = workbook_add_format(book);
  format_set_bold(header);
  format_set_bg_color(header, 0xD9E1F2);
  format_set_bottom(header, LXW_BORDER_THIN);
  format_set_text_wrap(header);
  format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
  d_->boldText = workbook_add_format(book);
  format_set_bold(d_->boldText);
  d_->numberFormat.assign(size_t(d_->columns), nullptr);
  d_->boldNumber.assign(size_t(d_->columns), nullptr);
  // One format per pattern: the library remembers the style of a format only for the first of
  // equal ones, and would look each copy up again for every cell it writes.
  std::map<QByteArray, std::pair<lxw_format*, lxw_format*>> byPattern;
  for (int c = 0; c < d_->columns; ++c) {
    if (table.columns[c].type != CellType::Number) continue;
    const QByteArray pattern = table.columns[c].numberFormat.toUtf8();
    auto& [plain, bold] = byPattern[pattern];
    if (!plain) {
      plain = workbook_add_format(book);
      bold = workbook_add_format(book);
      format_set_bold(bold);
      if (!pattern.isEmpty()) {
        format_set_num_format(plain, pattern.constData());
        format_set_num_format(bold, pattern.constData());
      }
    }
    d_->numberFormat[size_t(c)] = plain;
    d_->boldNumber[size_t(c)] = bold;
  }

  int& row = d_->row;
  for (qsizetype i = 0; i < table.titleLines.size(); ++i) {
    if (!table.titleLines[i].isEmpty()) {
      worksheet_write_string(sheet.Get(), lxw_row_t(row), 0,
                             table.titleLines[i].toUtf8().constData(),
                             i == 0 ? title : d_->boldText);
    }
    ++row;
  }
  if (!table.titleLines.isEmpty()) {
    ++row;
  }
  d_->headerRow = row;
  for (int c = 0; c < d_->columns; ++c) {
    QString title = table.columns[c].title.trimmed();
    if (title.isEmpty()) title = QStringLiteral("Columna %1").arg(c + 1);
    for (int n = 2; d_->titles.contains(title.toUtf8()); ++n) {
      title = table.columns[c].title.trimmed() + QStringLiteral(" %1").arg(n);
    }
    d_->titles.append(title.toUtf8());
    sheet.Text(row, c, title, header);
  }
  ++row;
  d_->carry.assign(size_t(d_->columns), TableCell());
  d_->carryUtf8.assign(size_t(d_->columns), QByteArray());
}

XlsxTableWriter::~XlsxTableWriter() = default;

void XlsxTableWriter::AddRow(RowRole role, const std::vector<TableCell>& cells) {
  const int columns = std::min(d_->columns, int(cells.size()));
  if (role == RowRole::GroupHeader) {
    for (int c = 0; c < columns; ++c) {
      if (Present(cells[size_t(c)])) {
        d_->carry[size_t(c)] = cells[size_t(c)];
        d_->carryUtf8[size_t(c)] = cells[size_t(c)].text.toUtf8();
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
      if ((!cell || !Present(*cell)) && role != RowRole::Total) cell = &d_->carry[size_t(c)];
      if (cell) row[size_t(c)] = *cell;
    }
    d_->totals.emplace_back(role, std::move(row));
    if (role == RowRole::Total) {
      std::fill(d_->carry.begin(), d_->carry.end(), TableCell());
      std::fill(d_->carryUtf8.begin(), d_->carryUtf8.end(), QByteArray());
    }
    return;
  }
  WriteRow(role, cells);
}

void XlsxTableWriter::WriteRow(RowRole role, const std::vector<TableCell>& cells) {
  const int columns = std::min(d_->columns, int(cells.size()));
  Sheet& sheet = *d_->sheet;
  const bool bold = role != RowRole::Detail;
  const int row = d_->row++;
  for (int c = 0; c < d_->columns; ++c) {
    const TableCell* cell = c < columns ? &cells[size_t(c)] : nullptr;
    bool carried = false;
    if ((!cell || !Present(*cell)) && role != RowRole::Total) {
      cell = &d_->carry[size_t(c)];
      carried = true;
    }
    if (!cell || !Present(*cell)) {
      continue;
    }
    lxw_format* number = bold ? d_->boldNumber[size_t(c)] : d_->numberFormat[size_t(c)];
    if (cell->number) {
      sheet.Number(row, c, *cell->number,
                   number ? number
                   : bold ? d_->boldText
                          : nullptr,
                   ShownLength(*cell));
    } else if (carried) {
      sheet.Text(row, c, d_->carryUtf8[size_t(c)], cell->text.size(),
                 bold ? d_->boldText : nullptr);
    } else {
      sheet.Text(row, c, cell->text, bold ? d_->boldText : nullptr);
    }
  }
}

void XlsxTableWriter::Commit() {
  Sheet& sheet = *d_->sheet;
  // The details are a spreadsheet table: header row, filter buttons, banded rows. A table needs
  // a row below its header, empty when there are no details.
  if (d_->row == d_->headerRow + 1) ++d_->row;
  const int lastRow = d_->row - 1;
  worksheet_freeze_panes(sheet.Get(), lxw_row_t(d_->headerRow + 1), 0);
  if (d_->columns > 0) {
    std::vector<lxw_table_column> columns(size_t(d_->columns));
    std::vector<lxw_table_column*> pointers;
    for (int c = 0; c < d_->columns; ++c) {
      columns[size_t(c)].header = d_->titles[c].data();
      columns[size_t(c)].header_format = d_->header;
      columns[size_t(c)].format = d_->numberFormat[size_t(c)];
      pointers.push_back(&columns[size_t(c)]);
    }
    pointers.push_back(nullptr);
    lxw_table_options options{};
    options.style_type = LXW_TABLE_STYLE_TYPE_LIGHT;
    options.style_type_number = 9;
    options.columns = pointers.data();
    const lxw_error error =
        worksheet_add_table(sheet.Get(), lxw_row_t(d_->headerRow), 0, lxw_row_t(lastRow),
                            lxw_col_t(d_->columns - 1), &options);
    if (error != LXW_NO_ERROR) d_->writer.Fail(QString::fromUtf8(lxw_strerror(error)));
  }
  // Subtotals and the grand total below the table, after an empty row.
  if (!d_->totals.empty()) ++d_->row;
  for (const auto& [role, cells] : d_->totals) WriteRow(role, cells);
  sheet.ApplyWidths();
  d_->writer.Commit();
}

namespace {

// The rows of a tabular report, rebuilt from the cells of its pages.
void WriteTable(const PreparedReport& report, const QString& path) {
  XlsxTableWriter writer(path, report.Title(), report.Table());
  const int columns = int(report.Table().columns.size());
  std::vector<TableCell> cells(static_cast<size_t>(columns));
  int32_t currentRow = -1;
  RowRole currentRole = RowRole::None;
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
void WriteLines(lxw_workbook* book, const PreparedReport& report) {
  lxw_worksheet* sheet =
      workbook_add_worksheet(book, SheetName(report.Title()).toUtf8().constData());
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  int row = 0;
  for (int p = 0; p < report.PageCount(); ++p) {
    const Page page = report.GetPage(p);
    std::map<long, std::vector<const PageItem*>> lines;  // half millimetres from the top
    for (const PageItem& item : page.items) {
      if (item.kind == ItemKind::Text && !item.text.isEmpty() && !(item.flags & kHidden)) {
        lines[std::lround(item.y * 2)].push_back(&item);
      }
    }
    for (auto& [key, items] : lines) {
      std::stable_sort(items.begin(), items.end(),
                       [](const PageItem* a, const PageItem* b) { return a->x < b->x; });
      int col = 0;
      for (const PageItem* item : items) {
        QString text = CellText(*item);
        text.replace(QChar(kPageNumberMark), QString::number(p + 1));
        text.replace(QChar(kPageCountMark), QString::number(report.PageCount()));
        const bool isBold = report.Styles()[item->style].font.bold;
        worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col++), text.toUtf8().constData(),
                               isBold ? bold : nullptr);
      }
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
  Writer writer(path, TemporaryFor(path), true);
  WriteLines(writer.Book(), report);
  writer.Commit();
}

}  // namespace orvane::reporting
