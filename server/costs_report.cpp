#include "costs_report.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QSet>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "platform/db/database.h"
#include "platform/reporting/fp3_file.h"
#include "platform/reporting/prepared_report.h"
#include "platform/reporting/renderer.h"
#include "platform/reporting/report_builder.h"
#include "platform/reporting/text_layout.h"
#include "platform/reporting/xlsx_export.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/formatting.h"

namespace orvane::server {

using namespace orvane::reporting;

namespace {

constexpr int kLayouts = 5;
constexpr int kMaxMonths = 3;
const char* const kLayoutNames[kLayouts] = {
    "Detallado por Trabajador", "Consolidado por Trabajador", "Consolidado por Centro de Costo ",
    "Consolidado por Elemento PEP", "Consolidado por Cuenta Contable"};
const char* const kMonthNames[12] = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                                     "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                                     "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
const QString kTitle = QStringLiteral("Reporte de Costos y Gastos");

[[noreturn]] void Fail(const QString& text) { throw Exception(text); }

// The columns the report reads of each movement the selection selects.
const QString kMovementColumns = QStringLiteral(
    "SELECT A.RMT_MOVI, A.COD_EMPL, B.COD_INTE, A.NRO_CONT, B.NOM_EMPL, B.APE_EMPL, A.COD_CUEN,"
    " C.NOM_CUEN, A.NAT_TRAN, A.CCO_RELA, A.CAM_ADI2, A.COD_CONC,"
    " EXTRACT(MONTH FROM A.FEC_PROC) MES_PROC, A.VAL_TRAN ");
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

// Position of the selection's own FROM: the first one outside parentheses and quotes.
qsizetype TopLevelFrom(const QString& sql) {
  int depth = 0;
  QChar quote;
  for (qsizetype i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      --depth;
    } else if (depth == 0 && (c == u'F' || c == u'f') &&
               QStringView(sql).mid(i, 4).compare(u"FROM", Qt::CaseInsensitive) == 0 &&
               (i == 0 || !sql[i - 1].isLetterOrNumber()) &&
               (i + 4 >= sql.size() || !(sql[i + 4].isLetterOrNumber() || sql[i + 4] == u'_'))) {
      return i;
    }
  }
  return -1;
}

QString Text(const Variant& v) { return v.IsBlank() ? QString() : v.ToString().trimmed(); }

QString Number(const Variant& v) {
  double d = 0;
  return v.TryToDouble(&d) ? QString::number(d, 'f', 0) : Text(v);
}

// "1,234,567.89" in the server's separators; negative amounts with a minus sign.
QString Amount(double value) {
  const rtl::FormatSettings& fs = rtl::CurrentFormatSettings();
  const double rounded = std::round(value * 100) / 100;
  QString digits = QString::number(std::abs(rounded), 'f', 2);
  const qsizetype point = digits.indexOf(u'.');
  QString whole = digits.left(point);
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) {
    whole.insert(i, fs.ThousandSeparator);
  }
  return (rounded < 0 ? QStringLiteral("-") : QString()) + whole + fs.DecimalSeparator +
         digits.mid(point + 1);
}

// A date as typed in the window, read the way the module reads it in the same short date format
// (the client has already accepted it): day and month with or without their zeros, years of two
// digits within the century window.
QDate ParseDate(const Variant& v, const QString& format) {
  rtl::FormatSettings settings = rtl::FormatSettings::Invariant();
  settings.ShortDateFormat = format;
  for (QChar c : format) {
    if (!c.isLetter() && c != u'\'' && c != u'"') {
      settings.DateSeparator = c;
      break;
    }
  }
  rtl::DateTime date = 0;
  return rtl::TryStrToDate(Text(v), &date, settings) ? rtl::ToQDate(date) : QDate();
}

QString NativePath(const QString& path) {
  QString p = path.trimmed();
  p.replace(u'\\', u'/');
  return QDir::cleanPath(p);
}

struct Company {
  QString name, nit;
  QImage logo;
  QString folder;
};

Company ReadCompany(db::Connection& db, int company) {
  const db::Params key = {{QStringLiteral("PCOD_EMPR"), Variant::FromInt16(int16_t(company))}};
  auto q = db.Select(
      QStringLiteral(
          "SELECT NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = :PCOD_EMPR"),
      key);
  if (!q->Next()) {
    Fail(QStringLiteral("La empresa %1 no existe.").arg(company));
  }
  Company c;
  c.name = Text(q->Value(0));
  c.nit = Number(q->Value(1));
  const Variant logo = q->Value(2);
  if (logo.IsBytes() && !logo.BytesRef().isEmpty()) {
    c.logo = QImage::fromData(logo.BytesRef());
  }
  c.folder = Text(db.SelectValue(
      QStringLiteral("SELECT ARC_PHAT FROM GN_PAKAC WHERE COD_EMPR = :PCOD_EMPR"), key));
  return c;
}

// The path must name a file of the company's report folder: a client chooses the name, never the
// place, so that no call can write over the server's own files.
void CheckPath(const Company& company, int code, const QString& path) {
  if (company.folder.isEmpty()) {
    Fail(QStringLiteral("La empresa %1 no tiene carpeta de reportes.").arg(code));
  }
  const QFileInfo folder(NativePath(company.folder));
  if (!folder.isDir()) {
    Fail(QStringLiteral("La carpeta de reportes %1 no existe.").arg(folder.filePath()));
  }
  const QFileInfo target(NativePath(path));
  const QFileInfo parent(target.absolutePath());
  const QString root = folder.canonicalFilePath();
  const QString where = parent.canonicalFilePath();
  if (where.isEmpty() || (where != root && !where.startsWith(root + u'/'))) {
    Fail(QStringLiteral(
             "El reporte debe escribirse en la carpeta de reportes de la empresa (%1): %2")
             .arg(folder.filePath(), path));
  }
  if (target.isDir()) {
    Fail(QStringLiteral("La ruta del reporte es una carpeta: %1").arg(path));
  }
  if (!parent.isWritable()) {
    Fail(QStringLiteral("No es posible escribir en la carpeta %1.").arg(parent.filePath()));
  }
}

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

// Runs the selection with the report's columns in place of its own: its rows are distinct
// descriptions of movements without their amounts; with these columns they are the movements
// themselves, each with its amount, as the selection's tables, joins and criteria select them.
Totals Collect(db::Connection& db, int company, const CostsReportRequest& request) {
  Totals totals;
  totals.firstMonth = request.from.month();
  totals.months = request.to.month() - request.from.month() + 1;
  const qsizetype from = TopLevelFrom(request.selection);
  if (from < 0 || !request.selection.trimmed().startsWith(u"SELECT", Qt::CaseInsensitive)) {
    Fail(QStringLiteral("La selección del reporte no es una consulta de los movimientos."));
  }
  std::unique_ptr<db::Query> q;
  try {
    q = db.Prepare(kMovementColumns + request.selection.mid(from));
    q->SetReadOnly(true);
    q->SetParams({
        {QStringLiteral("PCOD_EMPR"), Variant::FromInt16(int16_t(company))},
        {QStringLiteral("PCOD_CONT"), Variant::FromInt16(int16_t(request.accountingType))},
        {QStringLiteral("PFEC_INIC"), Variant::FromDate(rtl::FromQDate(request.from))},
        {QStringLiteral("PFEC_FINA"), Variant::FromDate(rtl::FromQDate(request.to))},
    });
    q->Execute();
  } catch (const db::SqlError& e) {
    Fail(QStringLiteral("La selección del reporte no se pudo ejecutar: %1").arg(e.Message()));
  }

  QSet<qint64> seen;  // joins added to the selection may repeat a movement
  Employee* employee = nullptr;
  while (q->Next()) {
    if (seen.contains(q->Value(kId).ToInt64())) {
      continue;
    }
    seen.insert(q->Value(kId).ToInt64());
    const int month = q->Value(kMonth).ToInt() - totals.firstMonth;
    if (month < 0 || month >= totals.months) {
      continue;
    }
    const double value = q->Value(kValue).ToDouble();
    const double amount = Text(q->Value(kNature)).toUpper() == u"C" ? -value : value;
    ++totals.movements;

    const double id = q->Value(kEmployee).ToDouble();
    const QString contract = Text(q->Value(kContract));
    if (!employee || employee->number != id || employee->contract != contract) {
      employee = &totals.employees[{id, contract}];
      if (employee->id.isEmpty()) {
        employee->number = id;
        employee->id = Number(q->Value(kEmployee));
        employee->internalCode = Text(q->Value(kInternal));
        employee->name = (Text(q->Value(kSurnames)) + u' ' + Text(q->Value(kNames))).trimmed();
        employee->contract = contract;
      }
    }
    employee->total.Add(month, amount);
    const QString account = Text(q->Value(kAccount));
    const QString centre = Text(q->Value(kCentre));
    const Variant conceptCode = q->Value(kConcept);
    auto& line = employee->lines[{
        account, conceptCode.IsBlank() ? std::nullopt : std::optional(conceptCode.ToInt()),
        centre}];
    auto& byAccount = totals.accounts[account];
    if (byAccount.first.isEmpty()) {
      byAccount.first = Text(q->Value(kAccountName));
    }
    line.first = byAccount.first;
    line.second.Add(month, amount);
    byAccount.second.Add(month, amount);
    totals.costCentres[centre].Add(month, amount);
    totals.projects[Text(q->Value(kProject))].Add(month, amount);
    totals.grand.Add(month, amount);
  }
  if (totals.movements == 0) {
    Fail(QStringLiteral("La selección no tiene movimientos para el reporte."));
  }
  return totals;
}

// Columns of the printed table: a few describing the line, then the months and the total.
struct PrintColumn {
  QString title;
  double x = 0, width = 0;
  bool number = false;
  int tableColumn = -1;
};

class Layout {
 public:
  Layout(int layout, const Totals& totals, const Company& company, const QString& typeName,
         const CostsReportRequest& request)
      : layout_(layout), totals_(totals), builder_(PageSetup::Letter(/*landscape=*/true)) {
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
      table_writer_ = &writer;
      Rows();
      writer.Commit();
      return;
    }
    Rows();
    const PreparedReport report = builder_.Finish();
    if (format == ReportFormat::Prepared) {
      SavePreparedReport(report, path);
    } else {
      ExportPdf(report, path);
    }
  }

 private:
  static constexpr double kRow = 4.2;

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
    QStringList label(keyColumns_, QString());
    label[0] = QStringLiteral("TOTAL GENERAL");
    Row(label, totals_.grand, RowRole::Total);
  }

  void Columns() {
    const double content = builder_.Setup().ContentWidth();
    QList<std::pair<QString, double>> keys;  // title, width (0: what is left)
    switch (layout_) {
      case 0:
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
    const double amountWidth = AmountWidth();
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
    const double amounts = std::max(amountWidth, (content - x) / (totals_.months + 1));
    for (int m = 0; m <= totals_.months; ++m) {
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
      largest = std::max(largest, std::abs(line.Total()));
    };
    consider(totals_.grand);
    for (const auto& [key, e] : totals_.employees) consider(e.total);
    for (const auto& [key, line] : totals_.costCentres) consider(line);
    for (const auto& [key, line] : totals_.projects) consider(line);
    for (const auto& [key, line] : totals_.accounts) consider(line.second);
    FontCache fonts;
    const double text = fonts.Get(boldNumber_.font).Width(Amount(-largest));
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
    while (name.font.size > 6 && fonts.Get(name.font).Width(company.name) > nameWidth) {
      name.font.size -= 0.5;
    }
    header.AddText(QRectF(left, 0, nameWidth, 5), company.name, name);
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
    builder_.SetTable(table_);
  }

  // One printed line: the texts of the key columns, then the amounts.
  void Row(const QStringList& keys, const Line& line, RowRole role, Band* into = nullptr) {
    if (table_writer_) {
      std::vector<TableCell> cells(size_t(table_.columns.size()));
      for (int k = 0; k < keyColumns_ && k < keys.size(); ++k) {
        cells[size_t(print_[k].tableColumn)].text = keys[k];
      }
      for (int m = 0; m <= totals_.months; ++m) {
        const double value = m < totals_.months ? line.months[size_t(m)] : line.Total();
        cells[size_t(print_[keyColumns_ + m].tableColumn)] = {Amount(value), value};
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
      while (last + 1 < keyColumns_ && (last + 1 >= keys.size() || keys[last + 1].isEmpty())) {
        ++last;
      }
      const PrintColumn& c = print_[k];
      const double width = print_[last].x + print_[last].width - c.x;
      band.AddText(QRectF(c.x, 0.3, width, kRow - 0.3), keys[k], strong ? bold_ : plain_,
                   c.tableColumn);
    }
    for (int m = 0; m <= totals_.months; ++m) {
      const PrintColumn& c = print_[keyColumns_ + m];
      const double value = m < totals_.months ? line.months[size_t(m)] : line.Total();
      band.AddNumber(QRectF(c.x, 0.3, c.width, kRow - 0.3), value, Amount(value),
                     strong ? boldNumber_ : number_, c.tableColumn);
    }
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
        const std::optional<int>& conceptCode = std::get<1>(lineKey);
        Row({std::get<0>(lineKey), line.first,
             conceptCode ? QString::number(*conceptCode) : QString(), std::get<2>(lineKey)},
            line.second, RowRole::Detail);
      }
      Band subtotal;
      QStringList label(keyColumns_, QString());
      label[1] = QStringLiteral("Total empleado");
      Row(label, e.total, RowRole::Subtotal, &subtotal);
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
    group.AddText(QRectF(0, 0.5, width * 0.25, 4.8), e.id, f);
    group.AddText(QRectF(width * 0.12, 0.5, width * 0.5, 4.8), e.name, f);
    TextFormat plain = f;
    plain.font.bold = false;
    group.AddText(QRectF(width * 0.55, 0.5, width * 0.2, 4.8),
                  QStringLiteral("Código interno: ") + e.internalCode, plain);
    group.AddText(QRectF(width * 0.75, 0.5, width * 0.25, 4.8),
                  QStringLiteral("Contrato: ") + e.contract, plain);
    group.AddCell(0, e.id);
    group.AddCell(1, e.internalCode);
    group.AddCell(2, e.name);
    group.AddCell(3, e.contract);
    builder_.BeginGroup(group);
  }

  int layout_;
  const Totals& totals_;
  ReportBuilder builder_;
  TableDefinition table_;
  QList<PrintColumn> print_;
  int keyColumns_ = 0;
  TextFormat plain_, bold_, number_, boldNumber_;
  XlsxTableWriter* table_writer_ = nullptr;
};

}  // namespace

QString CostsReportLayoutName(int layout) {
  return layout >= 0 && layout < kLayouts ? QString::fromUtf8(kLayoutNames[layout]) : QString();
}

CostsReportRequest ParseCostsReportRequest(const VariantList& params, const QString& dateFormat) {
  if (params.size() != 8) {
    Fail(QStringLiteral("GenerarReporte espera 8 parámetros y recibió %1.").arg(params.size()));
  }
  if (Text(params[0]) != u"O") {
    Fail(QStringLiteral("El primer parámetro del reporte debe ser \"O\"."));
  }
  CostsReportRequest r;
  r.dateFormat = dateFormat.isEmpty() ? QStringLiteral("dd/MM/yyyy") : dateFormat;
  int32_t layout = -1;
  if (!params[1].IsNumeric() || !params[1].TryToInt(&layout) || layout < 0 || layout >= kLayouts) {
    Fail(QStringLiteral("Tipo de reporte inválido: %1. Los tipos van de 0 a 4.")
             .arg(Text(params[1])));
  }
  r.layout = layout;
  const QString format = Text(params[2]).toUpper();
  QString extension;
  if (format == u"FP3") {
    r.format = ReportFormat::Prepared;
  } else if (format == u"XLSX") {
    r.format = ReportFormat::Spreadsheet;
  } else if (format == u"PDF") {
    r.format = ReportFormat::Pdf;
  } else {
    Fail(QStringLiteral("Formato de reporte inválido: %1. Los formatos son FP3, XLSX y PDF.")
             .arg(Text(params[2])));
  }
  r.path = Text(params[3]);
  if (r.path.isEmpty()) {
    Fail(QStringLiteral("Falta la ruta del reporte."));
  }
  if (!NativePath(r.path).endsWith(u'.' + format, Qt::CaseInsensitive)) {
    Fail(QStringLiteral("La ruta del reporte debe terminar en .%1: %2").arg(format, r.path));
  }
  if (!QFileInfo(NativePath(r.path)).isAbsolute()) {
    Fail(QStringLiteral("La ruta del reporte debe ser completa: %1").arg(r.path));
  }
  bool ok = false;
  const QString type = Text(params[4]);
  r.accountingType = type.toInt(&ok);
  if (!ok || r.accountingType < 0 || r.accountingType > 32767) {
    Fail(QStringLiteral("Tipo de contabilización inválido: %1.").arg(type));
  }
  r.from = ParseDate(params[5], r.dateFormat);
  if (!r.from.isValid()) {
    Fail(QStringLiteral("Fecha inicial inconsistente: %1.").arg(Text(params[5])));
  }
  r.to = ParseDate(params[6], r.dateFormat);
  if (!r.to.isValid()) {
    Fail(QStringLiteral("Fecha final inconsistente: %1.").arg(Text(params[6])));
  }
  if (r.from > r.to) {
    Fail(QStringLiteral("La fecha final debe ser posterior a la fecha inicial."));
  }
  if (r.from.day() != 1) {
    Fail(QStringLiteral("La fecha inicial debe estar a primer día del mes."));
  }
  if (r.to.day() != r.to.daysInMonth()) {
    Fail(QStringLiteral("La fecha final debe estar a último día del mes."));
  }
  if (r.from.year() != r.to.year()) {
    Fail(QStringLiteral("Las fechas inicial y final deben corresponder al mismo año."));
  }
  if (r.to.month() - r.from.month() > 2) {
    Fail(QStringLiteral("El reporte sólo permite analizar hasta tres meses de información."));
  }
  r.selection = params[7].ToString();
  if (r.selection.trimmed().isEmpty()) {
    Fail(QStringLiteral("Falta la selección del reporte."));
  }
  return r;
}

void GenerateCostsReport(db::Connection& db, int company, const CostsReportRequest& request) {
  const Company info = ReadCompany(db, company);
  CheckPath(info, company, request.path);
  const Variant typeName = db.SelectValue(
      QStringLiteral(
          "SELECT NOM_CONT FROM NM_NCCON WHERE COD_EMPR = :PCOD_EMPR AND COD_CONT = :PCOD_CONT"),
      {{QStringLiteral("PCOD_EMPR"), Variant::FromInt16(int16_t(company))},
       {QStringLiteral("PCOD_CONT"), Variant::FromInt16(int16_t(request.accountingType))}});
  if (typeName.IsBlank()) {
    Fail(QStringLiteral("Tipo de contabilización inválido."));
  }
  const Totals totals = Collect(db, company, request);
  Layout(request.layout, totals, info, Text(typeName), request)
      .Write(NativePath(request.path), request.format);
}

}  // namespace orvane::server
