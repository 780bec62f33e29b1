// The five layouts of the costs report, printed or as a spreadsheet table.

#include <QDateTime>
#include <cmath>

#include "costs_report_parts.h"
#include "platform/reporting/fp3_file.h"
#include "platform/reporting/pdf_writer.h"
#include "platform/reporting/prepared_report.h"
#include "platform/reporting/renderer.h"
#include "platform/reporting/report_builder.h"
#include "platform/reporting/text_layout.h"
#include "platform/reporting/xlsx_export.h"
#include "platform/rtl/date_time.h"

namespace orvane::server::costs {

using namespace orvane::reporting;

namespace {

// Lays out the totals of the report and writes them as pages or as spreadsheet rows. The Layout
// constructor settles the columns and then the page header, which draws the column titles from
// them; Write picks the output and runs Rows, which sends lines through Row and, for layout 0,
// Detailed. Whether table_writer_ is set decides if a line becomes cells or a printed band. The
// printed columns and the table columns are two lists, tied together by tableColumn.
const char* const kMonthNames[12] = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                                     "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                                     "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
const QString kTitle = QStringLiteral("Reporte de Costos y Gastos");

// The text as it fits `width` millimetres: whole, or shortened after a whole word with an
// ellipsis; inside a word only when its first word alone does not fit.
QString Elided(FontCache& fonts, const FontSpec& font, const QString& text, double width) {
  FontMetrics& metrics = fonts.Get(font);
  if (metrics.Width(text) <= width) return text;
  const QString ellipsis = QStringLiteral("\u2026");
  QString cut = text.trimmed();
  // "ANA MARIA LOPEZ" is tried as "ANA MARIA…" and then "ANA…". When no space is left, the
  // remaining word is chopped letter by letter, and if nothing fits the ellipsis alone is
  // returned.
  for (qsizetype space = cut.lastIndexOf(u' '); space > 0; space = cut.lastIndexOf(u' ')) {
    cut = cut.left(space).trimmed();
    if (metrics.Width(cut + ellipsis) <= width) return cut + ellipsis;
  }
  while (!cut.isEmpty() && metrics.Width(cut + ellipsis) > width) cut.chop(1);
  return cut + ellipsis;
}

// Columns of the printed table: a few describing the line, then the months and the total.
struct PrintColumn {
  QString title;
  double x = 0, width = 0;
  bool number = false;
  // Index of the same column in table_.columns. It differs from the index in print_ for layout 0,
  // where four employee columns come first in the table: "Cuenta" is printed column 0 but table
  // column 4.
  int tableColumn = -1;
};

class Layout {
 public:
  Layout(int layout, const Totals& totals, const Company& company, const QString& typeName,
         const CostsReportRequest& request)
      : layout_(layout),
        totals_(totals),
        request_(request),
        builder_(PageSetup::Letter(/*landscape=*/true)) {
    // The formats must be ready before Columns(), which measures amounts in boldNumber_, and
    // Columns() must run before Header(), which reads print_ and hands table_ to the builder.
    // boldNumber_ is copied after the alignment is set, so it is right-aligned too.
    bold_.font.bold = true;
    number_.align = HAlign::Right;
    boldNumber_ = number_;
    boldNumber_.font.bold = true;
    Columns();
    Header(company, typeName, request);
  }

  // The spreadsheet is written straight from the totals; the other formats from the pages.
  void Write(const QString& path, ReportFormat format) {
    if (format == ReportFormat::Spreadsheet) {
      XlsxTableWriter writer(path, kTitle, table_);
      // Setting the pointer before Rows() is what makes Row() and Detailed() produce cells instead
      // of bands. The writer lives in this block, past the last row added.
      table_writer_ = &writer;
      Rows();
      writer.Commit();
      return;
    }
    // Each page goes to the file as soon as it is laid out: a report of any length costs the
    // server little memory.
    if (format == ReportFormat::Prepared) {
      Fp3Writer fp3(path);
      // The sink has to be in place before Rows() adds anything, since pages are handed over while
      // the rows are still being added.
      builder_.SetPageSink([&fp3](const PreparedReport&, const Page& page) { fp3.AddPage(page); });
      Rows();
      // The argument is evaluated first, so the builder finishes its report before the file writer
      // is told to finish.
      fp3.Finish(builder_.Finish());
      return;
    }
    PdfWriter pdf(path);
    builder_.SetPageSink([&pdf](const PreparedReport& report, Page&& page) {
      pdf.AddPage(report, std::move(page));
    });
    Rows();
    pdf.Finish(builder_.Finish().Title());
  }

 private:
  static constexpr double kRow = 4.2;

  // Rows come out in the order of the maps' keys: employees by identification and then contract,
  // the others by their text. An empty centre or project sorts first, so its "(Sin …)" line heads
  // the list. Each layout ends with the grand total.
  void Rows() {
    switch (layout_) {
      case 0: Detailed(); break;
      case 1:
        for (const auto& [key, e] : totals_.employees) {
          Row({e.id, e.internalCode, e.name, e.contract}, e.total, RowRole::Detail);
        }
        break;
      // Movements without a cost centre or project element add up on a line of their own that
      // says so, rather than on a line without a name.
      case 2:
        for (const auto& [centre, line] : totals_.costCentres) {
          Row({centre.isEmpty() ? QStringLiteral("(Sin centro de costo)") : centre}, line,
              RowRole::Detail);
        }
        break;
      case 3:
        for (const auto& [project, line] : totals_.projects) {
          Row({project.isEmpty() ? QStringLiteral("(Sin elemento PEP)") : project}, line,
              RowRole::Detail);
        }
        break;
      default:
        for (const auto& [account, line] : totals_.accounts) {
          Row({account, line.first}, line.second, RowRole::Detail);
        }
        break;
    }
    // One text per key column, all empty but the first, so that on the page the label may run over
    // the whole key area.
    QStringList label(keyColumns_, QString());
    label[0] = QStringLiteral("TOTAL GENERAL");
    Row(label, totals_.grand, RowRole::Total);
  }

  // Shares out the width: fixed key columns first, then the amounts, and the key column of width 0
  // takes what is left. For layout 1 with three months, a content width of 250 and amounts of 24,
  // the fixed part is 26 + 28 + 24 + 4 × 24 = 174, so "Nombre" gets 76.
  void Columns() {
    const double content = builder_.Setup().ContentWidth();
    QList<std::pair<QString, double>> keys;  // title, width (0: what is left)
    switch (layout_) {
      case 0:
        // These columns exist only in the table, as the page shows the employee in a group band.
        // Their order must match the four cells that Detailed() writes and the indexes 0 to 3 that
        // BeginEmployee() fills.
        for (const char* title : {"Identificación", "Código interno", "Nombre", "Contrato"}) {
          table_.columns.append({QString::fromUtf8(title), CellType::Text, QString()});
        }
        keys = {{QStringLiteral("Cuenta"), 26},
                {QStringLiteral("Nombre cuenta"), 0},
                {QStringLiteral("Concepto"), 18},
                {QStringLiteral("Centro costo"), 26}};
        break;
      case 1:
        keys = {{QStringLiteral("Identificación"), 26},
                {QStringLiteral("Código interno"), 28},
                {QStringLiteral("Nombre"), 0},
                {QStringLiteral("Contrato"), 24}};
        break;
      case 2: keys = {{QStringLiteral("Centro costo"), 0}}; break;
      case 3: keys = {{QStringLiteral("Elemento PEP"), 0}}; break;
      default: keys = {{QStringLiteral("Cuenta"), 30}, {QStringLiteral("Nombre cuenta"), 0}}; break;
    }
    keyColumns_ = int(keys.size());
    double keysWidth = 0;
    // The column of width 0 counts as 30 here, the same minimum it is given below.
    for (const auto& k : keys) keysWidth += k.second > 0 ? k.second : 30;
    // Amounts of tens of billions get a smaller type rather than pushing columns off the page.
    double amountWidth = AmountWidth();
    // Both number formats shrink together by half a point, and the width is measured again after
    // each step. The lower limit on the size ends the loop even when the columns still do not fit.
    while (keysWidth + (totals_.months + 1) * amountWidth > content &&
           boldNumber_.font.size > 5.5) {
      number_.font.size -= 0.5;
      boldNumber_.font.size -= 0.5;
      amountWidth = AmountWidth();
    }
    double fixed = (totals_.months + 1) * amountWidth;
    for (const auto& k : keys) {
      fixed += k.second;
    }
    double x = 0;
    for (const auto& [title, width] : keys) {
      const double w = width > 0 ? width : std::max(30.0, content - fixed);
      print_.append({title, x, w, false, int(table_.columns.size())});
      table_.columns.append({title, CellType::Text, QString()});
      x += w;
    }
    // The max keeps the amounts at least as wide as measured when the 30 minimum of the text
    // column has left them less room.
    const double amounts = std::max(amountWidth, (content - x) / (totals_.months + 1));
    for (int m = 0; m <= totals_.months; ++m) {
      // firstMonth counts from 1 and the names from 0: with firstMonth 4 and three months, the
      // indexes are 3, 4 and 5, that is ABRIL, MAYO and JUNIO. The pass where m equals months adds
      // the total column.
      const QString title = m < totals_.months
                                ? QString::fromLatin1(kMonthNames[totals_.firstMonth - 1 + m])
                                : QStringLiteral("TOTAL");
      print_.append({title, x, amounts, true, int(table_.columns.size())});
      table_.columns.append({title, CellType::Number, QStringLiteral("#,##0.00")});
      x += amounts;
    }
  }

  // Wide enough for the largest amount in bold: amounts are never cut.
  double AmountWidth() const {
    double largest = 0;
    auto consider = [&largest](const Line& line) {
      for (double v : line.months) largest = std::max(largest, std::abs(v));
      // Months and total are both considered because either can be the larger: 5 and 7 add up to
      // 12, while 100 and -90 add up to only 10.
      largest = std::max(largest, std::abs(line.Total()));
    };
    consider(totals_.grand);
    for (const auto& [key, e] : totals_.employees) consider(e.total);
    for (const auto& [key, line] : totals_.costCentres) consider(line);
    for (const auto& [key, line] : totals_.projects) consider(line);
    for (const auto& [key, line] : totals_.accounts) consider(line.second);
    FontCache fonts;
    // The largest absolute value is measured as a negative, so there is room for the minus sign
    // whatever the sign of the real amounts.
    const double text = fonts.Get(boldNumber_.font).Width(Amount(-largest, request_));
    // A measured text of 30 with a padding of 1 gives 33.5; one of 15 would give 18.5 and is
    // raised to 24.
    return std::max(24.0, text + 2 * boldNumber_.padding + 1.5);
  }

  void Header(const Company& company, const QString& typeName, const CostsReportRequest& request) {
    const double width = builder_.Setup().ContentWidth();
    const QString period = QStringLiteral("Periodo: %1 a %2")
                               .arg(request.from.toString(request.dateFormat),
                                    request.to.toString(request.dateFormat));
    const QString type = QStringLiteral("Tipo de contabilización: %1 - %2")
                             .arg(request.accountingType)
                             .arg(typeName);
    const QDateTime now = rtl::ToQDateTime(rtl::Now());
    const QString layoutName = CostsReportLayoutName(layout_).trimmed();

    Band header(22);
    double left = 0;
    if (!company.logo.isNull()) {
      header.AddImage(QRectF(0, 0, 30, 16), company.logo);
      left = 33;
    }
    // A long company name gets a smaller type rather than being cut.
    const double nameWidth = width * 0.30 - left - 2;
    TextFormat name = bold_;
    name.font.size = 10;
    FontCache fonts;
    // The type goes down from 10 to 6 in half points, and only a name still too long at the last
    // size is shortened by Elided() below.
    while (name.font.size > 6 && fonts.Get(name.font).Width(company.name) > nameWidth) {
      name.font.size -= 0.5;
    }
    header.AddText(QRectF(left, 0, nameWidth, 5),
                   Elided(fonts, name.font, company.name, nameWidth - 2 * name.padding), name);
    header.AddText(QRectF(left, 5.5, nameWidth, 4), QStringLiteral("NIT: ") + company.nit);
    TextFormat centre;
    centre.align = HAlign::Center;
    TextFormat title = centre;
    title.font.bold = true;
    title.font.size = 11;
    TextFormat subtitle = title;
    subtitle.font.size = 9;
    const QRectF middle(width * 0.30, 0, width * 0.40, 5);
    header.AddText(middle, kTitle, title);
    header.AddText(middle.translated(0, 5.5), layoutName, subtitle);
    header.AddText(middle.translated(0, 10.5), type, centre);
    header.AddText(middle.translated(0, 14.5), period, centre);
    TextFormat right;
    right.align = HAlign::Right;
    TextFormat pages = right;
    // This marks the text as holding placeholders. The page numbers cannot be filled in here,
    // since the header is built before any row is added.
    pages.variables = true;
    const QRectF corner(width * 0.72, 0, width * 0.28, 4);
    header.AddText(corner, QStringLiteral("Página [Page#] de [TotalPages#]"), pages);
    header.AddText(corner.translated(0, 4),
                   QStringLiteral("Fecha: ") + now.date().toString(request.dateFormat), right);
    header.AddText(corner.translated(0, 8),
                   QStringLiteral("Hora: ") + now.time().toString(QStringLiteral("HH:mm:ss")),
                   right);
    header.AddLine(QPointF(0, 20), QPointF(width, 20), Qt::black, 0.35);
    builder_.SetPageHeader(header);

    Band columns(6, RowRole::Header);
    columns.AddRect(QRectF(0, 0, width, 5.5), QColor(222, 226, 234));
    // The titles use the same x and width as the amounts and texts in Row(), so a change in
    // Columns() moves both together.
    for (const PrintColumn& c : print_) {
      TextFormat f = c.number ? boldNumber_ : bold_;
      f.valign = VAlign::Center;
      columns.AddText(QRectF(c.x, 0, c.width, 5.5), c.title, f);
    }
    builder_.SetColumnHeader(columns);
    builder_.SetAlternateShading(QColor(240, 240, 240));

    table_.titleLines = {kTitle,     company.name, QStringLiteral("NIT: ") + company.nit,
                         layoutName, type,         period};
    builder_.SetTitle(kTitle);
    // The table goes to the builder only now that its columns and title lines are complete.
    // Write() gives the same definition to the spreadsheet writer.
    builder_.SetTable(table_);
  }

  // One printed line: the texts of the key columns, then the amounts.
  void Row(const QStringList& keys, const Line& line, RowRole role, Band* into = nullptr) {
    if (table_writer_) {
      // There is one cell for each table column, and those not set below stay blank. In layout 0
      // the four employee cells are blank on detail lines, as the group header row carries them.
      std::vector<TableCell> cells(size_t(table_.columns.size()));
      for (int k = 0; k < keyColumns_ && k < keys.size(); ++k) {
        cells[size_t(print_[k].tableColumn)].text = keys[k];
      }
      for (int m = 0; m <= totals_.months; ++m) {
        const double value = m < totals_.months ? line.months[size_t(m)] : line.Total();
        cells[size_t(print_[keyColumns_ + m].tableColumn)] = {{}, value, AmountLength(value)};
      }
      table_writer_->AddRow(role, cells);
      return;
    }
    Band band(kRow, role);
    const bool strong = role != RowRole::Detail;
    if (strong) {
      band.AddLine(QPointF(0, 0.2), QPointF(builder_.Setup().ContentWidth(), 0.2), Qt::black,
                   role == RowRole::Total ? 0.35 : 0.2);
    }
    for (int k = 0; k < keyColumns_ && k < keys.size(); ++k) {
      if (keys[k].isEmpty()) {
        continue;
      }
      // A text runs on over the empty key columns after it (the labels of the totals).
      int last = k;
      // For the subtotal label in layout 0, k is 1 and keys 2 and 3 are empty, so last becomes 3
      // and the text spans from the left edge of column 1 to the right edge of column 3. The same
      // happens on a detail line without a concept: the account name runs on over that column.
      while (last + 1 < keyColumns_ && (last + 1 >= keys.size() || keys[last + 1].isEmpty())) {
        ++last;
      }
      const PrintColumn& c = print_[k];
      const double width = print_[last].x + print_[last].width - c.x;
      // Long names and descriptions go on in the lines below; the band grows with them.
      TextFormat text = strong ? bold_ : plain_;
      text.wrap = true;
      band.AddText(QRectF(c.x, 0.3, width, kRow - 0.3), keys[k], text, c.tableColumn);
    }
    for (int m = 0; m <= totals_.months; ++m) {
      const PrintColumn& c = print_[keyColumns_ + m];
      const double value = m < totals_.months ? line.months[size_t(m)] : line.Total();
      band.AddNumber(QRectF(c.x, 0.3, c.width, kRow - 0.3), value, Amount(value, request_),
                     strong ? boldNumber_ : number_, c.tableColumn);
    }
    // A caller that passes `into` receives the band and must place it itself; nothing is added to
    // the builder. In spreadsheet mode the method has already returned, and `into` stays
    // untouched.
    if (into) {
      *into = band;
    } else if (role == RowRole::Detail) {
      builder_.AddDetail(band);
    } else {
      builder_.AddBand(band);
    }
  }

  void Detailed() {
    const double width = builder_.Setup().ContentWidth();
    for (const auto& [key, e] : totals_.employees) {
      if (table_writer_) {
        table_writer_->AddRow(RowRole::GroupHeader,
                              {{e.id, {}}, {e.internalCode, {}}, {e.name, {}}, {e.contract, {}}});
      } else {
        BeginEmployee(e, width);
      }
      for (const auto& [lineKey, line] : e.lines) {
        // A movement without a concept prints a blank, while a concept with code 0 still prints
        // "0".
        const std::optional<int>& conceptCode = std::get<1>(lineKey);
        Row({std::get<0>(lineKey), line.first,
             conceptCode ? QString::number(*conceptCode) : QString(), std::get<2>(lineKey)},
            line.second, RowRole::Detail);
      }
      Band subtotal;
      QStringList label(keyColumns_, QString());
      // The label starts in the second key column, which relies on layout 0 having at least two of
      // them.
      label[1] = QStringLiteral("Total empleado");
      Row(label, e.total, RowRole::Subtotal, &subtotal);
      // For a spreadsheet, Row() has already written the subtotal and left the band empty. On the
      // page, this closes the group that BeginEmployee() opened, so the two calls must stay paired
      // for each employee.
      if (!table_writer_) {
        builder_.EndGroup(subtotal);
      }
    }
  }

  // The employee's group on the page: its band shows the employee, its cells fill the table.
  void BeginEmployee(const Employee& e, double width) {
    Band group(5.5, RowRole::GroupHeader);
    TextFormat f = bold_;
    f.valign = VAlign::Center;
    group.AddRect(QRectF(0, 0.5, width, 4.8), QColor(228, 233, 242));
    TextFormat plain = f;
    plain.font.bold = false;
    // Each text keeps to its own part of the line, shortened with an ellipsis when it is longer.
    const auto text = [&](double from, double to, const QString& value, const TextFormat& format) {
      // The bounds are fractions of the content width, less 1 as a gap. With a width of 250, the
      // name goes from 30 to 137.5 and has 106.5 for itself.
      const QRectF rect(width * from, 0.5, width * (to - from) - 1, 4.8);
      group.AddText(rect, Elided(fonts_, format.font, value, rect.width() - 2 * format.padding),
                    format);
    };
    text(0, 0.12, e.id, f);
    text(0.12, 0.55, e.name, f);
    text(0.55, 0.75, QStringLiteral("Código interno: ") + e.internalCode, plain);
    text(0.75, 1, QStringLiteral("Contrato: ") + e.contract, plain);
    // The cells carry the full values, whereas the texts drawn above may have been shortened.
    group.AddCell(0, e.id);
    group.AddCell(1, e.internalCode);
    group.AddCell(2, e.name);
    group.AddCell(3, e.contract);
    builder_.BeginGroup(group);
  }

  int layout_;
  // totals_ and request_ are references, so the caller's objects must outlive the Layout.
  const Totals& totals_;
  const CostsReportRequest& request_;
  ReportBuilder builder_;
  TableDefinition table_;
  QList<PrintColumn> print_;
  int keyColumns_ = 0;
  TextFormat plain_, bold_, number_, boldNumber_;
  FontCache fonts_;  // fonts are costly to open: once per report, not per employee
  // Null while the report goes to pages; set by Write() for the spreadsheet and not owned.
  XlsxTableWriter* table_writer_ = nullptr;
};

}  // namespace

// The Layout lives for this one statement, so the references it keeps to the arguments stay valid.
// A layout number other than 0 to 3 falls to the default cases, which print the accounts.
void WriteLayout(const Totals& totals, const Company& company, const QString& typeName,
                 const CostsReportRequest& request, const QString& path) {
  Layout(request.layout, totals, company, typeName, request).Write(path, request.format);
}

}  // namespace orvane::server::costs
