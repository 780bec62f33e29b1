// GenerarReporte's parameters: the layout, the format, the path, the accounting type, the
// months and the selection.

#include <QFileInfo>

#include "costs_report_parts.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/formatting.h"

namespace orvane::server {

using namespace costs;

namespace {

// Turns the parameter list of a report call into a CostsReportRequest, or refuses it through Fail
// at the first value that does not hold. ParseCostsReportRequest checks the values in the order
// they arrive, and later checks rest on earlier ones: the path is compared with the format already
// read, and the months are compared once both dates are valid. ParseDate reads the dates in the
// request's format, which falls back on dd/MM/yyyy.
const char* const kLayoutNames[kLayouts] = {
    "Detallado por Trabajador", "Consolidado por Trabajador", "Consolidado por Centro de Costo ",
    "Consolidado por Elemento PEP", "Consolidado por Cuenta Contable"};

// A date as typed in the window, read the way the module reads it in the same short date format
// (the client has already accepted it): day and month with or without their zeros, years of two
// digits within the century window.
QDate ParseDate(const Variant& v, const QString& format) {
  rtl::FormatSettings settings = rtl::FormatSettings::Invariant();
  settings.ShortDateFormat = format;
  // The separator is the first character of the format that is neither a letter nor a quote: "/"
  // for dd/MM/yyyy, "-" for yyyy-MM-dd. A format without one keeps the invariant separator.
  for (QChar c : format) {
    if (!c.isLetter() && c != u'\'' && c != u'"') {
      settings.DateSeparator = c;
      break;
    }
  }
  rtl::DateTime date = 0;
  // Text that is not a date gives an invalid QDate, which the caller must test with isValid().
  return rtl::TryStrToDate(Text(v), &date, settings) ? rtl::ToQDate(date) : QDate();
}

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
  // Case does not matter: "pdf" has become "PDF" above, and a path ending in ".Pdf" still matches.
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
  // daysInMonth() takes the year into account, so February ends on the 29th in 2024 and on the
  // 28th in 2023.
  if (r.to.day() != r.to.daysInMonth()) {
    Fail(QStringLiteral("La fecha final debe estar a último día del mes."));
  }
  if (r.from.year() != r.to.year()) {
    Fail(QStringLiteral("Las fechas inicial y final deben corresponder al mismo año."));
  }
  // The difference of months only makes sense once the years are known to be equal. January to
  // March gives 2 and passes as three months, the kMaxMonths that a Line has room for; January to
  // April gives 3 and is refused.
  if (r.to.month() - r.from.month() > 2) {
    Fail(QStringLiteral("El reporte sólo permite analizar hasta tres meses de información."));
  }
  // The selection is kept as it came; trimming serves only to detect a blank one.
  r.selection = params[7].ToString();
  if (r.selection.trimmed().isEmpty()) {
    Fail(QStringLiteral("Falta la selección del reporte."));
  }
  return r;
}

}  // namespace orvane::server
