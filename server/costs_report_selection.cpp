// The selection's statement: the report window's query, with the report's columns.

#include "costs_report_parts.h"

namespace orvane::server::costs {

namespace {

// The columns the report reads of each movement the selection selects.
const QString kMovementColumns = QStringLiteral(
    "SELECT A.RMT_MOVI, A.COD_EMPL, B.COD_INTE, A.NRO_CONT, B.NOM_EMPL, B.APE_EMPL, A.COD_CUEN,"
    " C.NOM_CUEN, A.NAT_TRAN, A.CCO_RELA, A.CAM_ADI2, A.COD_CONC,"
    " EXTRACT(MONTH FROM A.FEC_PROC) MES_PROC, A.VAL_TRAN ");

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

}  // namespace

// Its rows are distinct descriptions of movements without their amounts; with these columns they
// are the movements themselves, each with its amount, as the selection's tables, joins and
// criteria select them.
QString MovementStatement(const QString& selection) {
  const qsizetype from = TopLevelFrom(selection);
  if (from < 0 || !selection.trimmed().startsWith(u"SELECT", Qt::CaseInsensitive)) {
    Fail(QStringLiteral("La selección del reporte no es una consulta de los movimientos."));
  }
  return kMovementColumns + selection.mid(from);
}

}  // namespace orvane::server::costs
