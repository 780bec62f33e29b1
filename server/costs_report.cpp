#include "costs_report.h"

#include <malloc.h>
#include <QDir>
#include <charconv>
#include <cmath>

#include "costs_report_parts.h"
#include "platform/db/database.h"
#include "platform/rtl/exception.h"

namespace orvane::server {

namespace costs {

void Fail(const QString& text) { throw Exception(text); }

QString Text(const Variant& v) { return v.IsBlank() ? QString() : v.ToString().trimmed(); }

QString Number(const Variant& v) {
  double d = 0;
  return v.TryToDouble(&d) ? QString::number(d, 'f', 0) : Text(v);
}

// Written for every amount of a report: the digits go straight into the text, without the copies
// of number formatting and inserting.
QString Amount(double value, const CostsReportRequest& request) {
  const double rounded = std::round(value * 100) / 100;
  if (!std::isfinite(rounded)) {
    return QString::number(value);
  }
  char digits[400];  // the fixed notation of the largest double
  const char* end =
      std::to_chars(digits, digits + sizeof digits, std::abs(rounded), std::chars_format::fixed, 2)
          .ptr;
  const qsizetype whole = end - 3 - digits;
  QString out;
  out.reserve(whole + whole / 3 + 4);
  if (rounded < 0) {
    out += u'-';
  }
  for (qsizetype i = 0; i < whole; ++i) {
    if (i > 0 && (whole - i) % 3 == 0) {
      out += request.thousandSeparator;
    }
    out += QLatin1Char(digits[i]);
  }
  out += request.decimalSeparator;
  out += QLatin1Char(end[-2]);
  out += QLatin1Char(end[-1]);
  return out;
}

int AmountLength(double value) {
  const double cents = std::round(std::abs(value) * 100);
  if (!(cents < 1e15)) return int(Amount(value, {}).size());  // beyond exact cents, or NaN
  int digits = 1;
  for (auto whole = static_cast<long long>(cents) / 100; whole >= 10; whole /= 10) ++digits;
  const bool negative = value < 0 && cents > 0;
  return int(negative) + digits + (digits - 1) / 3 + 3;
}

QString NativePath(const QString& path) {
  QString p = path.trimmed();
  p.replace(u'\\', u'/');
  return QDir::cleanPath(p);
}

}  // namespace costs

using namespace costs;

void GenerateCostsReport(db::Connection& db, int company, const CostsReportRequest& request,
                         const SpareConnection& spare) {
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
  const Totals totals = Collect(db, company, request, spare);
  // What reading the selection freed goes back to the system before the file takes its memory:
  // the parts' readers each had an allocator of their own.
  malloc_trim(0);
  ReportOutput output(NativePath(request.path));
  WriteLayout(totals, info, Text(typeName), request, output.Path());
  output.Commit();
}

}  // namespace orvane::server
