/*
 * Works out the costs report's expected figures straight from the database tables. A layout index
 * picks a CostsShape, whose SQL keys and key count steer the query in CostsSums and the reading of
 * its rows. CostsGrandTotal then adds up the finished totals, and FormattedAmount turns a figure
 * into printed text. The period follows DemoYear, which reads the clock on each call.
 */
#include "costs_demo.h"

#include <QDate>
#include <QStringList>
#include <cmath>

#include "platform/db/database.h"
#include "platform/rtl/date_time.h"

namespace orvane::test {

int DemoYear() { return QDate::currentDate().year() - 1; }

// A day that does not exist, such as 30 February, gives an empty text.
QString DemoDate(int day, int month, int year) {
  return QDate(year, month, day).toString(QStringLiteral("dd/MM/yyyy"));
}

const char* const kCostsLayoutNames[5] = {
    "Detallado por Trabajador", "Consolidado por Trabajador", "Consolidado por Centro de Costo",
    "Consolidado por Elemento PEP", "Consolidado por Cuenta Contable"};

// The index is not checked and must be 0 to 4. In each entry keyColumns needs as many items as
// groupBy has expressions, because CostsSums finds the month and the sum by that count.
const CostsShape& CostsLayoutShape(int layout) {
  static const CostsShape kShapes[] = {
      {{0, 3, 4, 6, 7}, "A.COD_EMPL, A.NRO_CONT, A.COD_CUEN, A.COD_CONC, A.CCO_RELA", 8, ""},
      {{0, 3}, "A.COD_EMPL, A.NRO_CONT", 4, ""},
      {{0}, "A.CCO_RELA", 1, "(Sin centro de costo)"},
      {{0}, "A.CAM_ADI2", 1, "(Sin elemento PEP)"},
      {{0}, "A.COD_CUEN", 2, ""},
  };
  return kShapes[layout];
}

namespace {

// Numeric keys lose their decimals and texts their padding, so 1001.0 and "1001 " both give
// "1001".
QString KeyText(const Variant& v) {
  double d = 0;
  if (v.IsNumeric() && v.TryToDouble(&d)) return QString::number(d, 'f', 0);
  return v.ToString().trimmed();
}

}  // namespace

std::map<QString, CostsAmounts> CostsSums(db::Connection& db, int layout, const QString& criteria) {
  const CostsShape& shape = CostsLayoutShape(layout);
  // One arg call fills in both texts, so a '%' inside the criteria is not taken for a placeholder.
  // The brackets keep an OR in the criteria from undoing the other conditions. HASTA is exclusive:
  // 1 April lets in all of 31 March, whatever the time of day.
  auto q = db.Select(
      QStringLiteral("SELECT %1, EXTRACT(MONTH FROM A.FEC_PROC) MES,"
                     " SUM(CASE WHEN A.NAT_TRAN = 'C' THEN -A.VAL_TRAN ELSE A.VAL_TRAN END) NETO"
                     "  FROM NM_DNCMO A, NM_NCMCO C, BI_EMPLE B"
                     " WHERE A.COD_EMPR = 1 AND A.COD_CONT = 1"
                     "   AND C.COD_EMPR = A.COD_EMPR AND C.COD_CONT = A.COD_CONT"
                     "   AND C.COD_CUEN = A.COD_CUEN AND C.SUB_CUE1 = A.SUB_CUE1"
                     "   AND C.SUB_CUE2 = A.SUB_CUE2 AND C.SUB_CUE3 = A.SUB_CUE3"
                     "   AND C.SUB_CUE4 = A.SUB_CUE4 AND C.SUB_CUE5 = A.SUB_CUE5"
                     "   AND B.COD_EMPR = A.COD_EMPR AND B.COD_EMPL = A.COD_EMPL"
                     "   AND (A.COD_CUEN LIKE '5%' OR A.COD_CUEN LIKE '7%')"
                     "   AND A.FEC_PROC >= :DESDE AND A.FEC_PROC < :HASTA%2"
                     " GROUP BY %1, EXTRACT(MONTH FROM A.FEC_PROC)")
          .arg(QString::fromLatin1(shape.groupBy),
               criteria.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(criteria)),
      {{QStringLiteral("DESDE"), Variant::FromDate(rtl::EncodeDate(DemoYear(), 1, 1))},
       {QStringLiteral("HASTA"), Variant::FromDate(rtl::EncodeDate(DemoYear(), 4, 1))}});
  std::map<QString, CostsAmounts> sums;
  const int keys = int(shape.keyColumns.size());
  while (q->Next()) {
    QStringList key;
    for (int k = 0; k < keys; ++k) key.append(KeyText(q->Value(k)));
    if (keys == 1 && key[0].isEmpty()) key[0] = QString::fromUtf8(shape.noKey);
    CostsAmounts& a = sums[key.join(u'|')];
    // The month follows the keys and the net amount follows the month. With two keys, February is
    // a 2 in column 2 and its amount, from column 3, goes to a[1] and to the total a[3]. A new
    // entry starts at zero, and += merges rows whose keys become the same text.
    const double value = q->Value(keys + 1).ToDouble();
    a[size_t(q->Value(keys).ToInt() - 1)] += value;
    a[3] += value;
  }
  return sums;
}

double CostsGrandTotal(const std::map<QString, CostsAmounts>& sums) {
  double grand = 0;
  for (const auto& [key, a] : sums) grand += a[3];
  return grand;
}

QString FormattedAmount(double value, QChar decimal, QChar thousand) {
  QString whole = QString::number(std::abs(value), 'f', 2);
  const QString decimals = whole.right(2);
  whole.chop(3);
  // Works from the right on the whole part: "1234567" gets separators at 4 and then 1, giving
  // "1.234.567". Stopping at 0 keeps "123" from starting with one.
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, thousand);
  return (value < 0 ? QStringLiteral("-") : QString()) + whole + decimal + decimals;
}

}  // namespace orvane::test
