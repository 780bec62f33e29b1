// The selection's statement: the report window's query, with the report's columns.

#include <QRegularExpression>
#include <vector>

#include "costs_report_parts.h"

namespace orvane::server::costs {

namespace {

// The columns the report reads of each movement the selection selects.
const QString kMovementColumns = QStringLiteral(
    "SELECT A.RMT_MOVI, A.COD_EMPL, B.COD_INTE, A.NRO_CONT, B.NOM_EMPL, B.APE_EMPL, A.COD_CUEN,"
    " C.NOM_CUEN, A.NAT_TRAN, A.CCO_RELA, A.CAM_ADI2, A.COD_CONC,"
    " EXTRACT(MONTH FROM A.FEC_PROC) MES_PROC, A.VAL_TRAN ");

// The parenthesis depth of each character of a statement; -1 inside quotes.
std::vector<int> Depths(const QString& sql) {
  std::vector<int> depths(size_t(sql.size()), 0);
  int depth = 0;
  QChar quote;
  for (qsizetype i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (!quote.isNull() || c == u'\'' || c == u'"') {
      depths[size_t(i)] = -1;
      if (quote.isNull()) {
        quote = c;
      } else if (c == quote) {
        quote = QChar();
      }
      continue;
    }
    if (c == u')') --depth;
    depths[size_t(i)] = depth;
    if (c == u'(') ++depth;
  }
  return depths;
}

bool WordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

bool WordAt(const QString& sql, qsizetype i, QStringView word) {
  return QStringView(sql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0 &&
         (i == 0 || !WordChar(sql[i - 1])) &&
         (i + word.size() >= sql.size() || !WordChar(sql[i + word.size()]));
}

// The first of the words at `depth` in [from, to), or -1.
qsizetype FindWord(const QString& sql, const std::vector<int>& depths,
                   std::initializer_list<QStringView> words, int depth, qsizetype from,
                   qsizetype to) {
  for (qsizetype i = std::max<qsizetype>(from, 0); i < to; ++i) {
    if (depths[size_t(i)] != depth) continue;
    for (QStringView word : words) {
      if (WordAt(sql, i, word)) return i;
    }
  }
  return -1;
}

// The WHERE clause of a statement at its top level: [begin, end) of its conditions, or begin -1.
std::pair<qsizetype, qsizetype> WhereClause(const QString& statement,
                                            const std::vector<int>& depths) {
  const qsizetype size = statement.size();
  const qsizetype where = FindWord(statement, depths, {u"WHERE"}, 0, 0, size);
  if (where < 0) return {-1, -1};
  const qsizetype body = where + 5;
  const qsizetype end = FindWord(
      statement, depths,
      {u"GROUP", u"ORDER", u"HAVING", u"UNION", u"INTERSECT", u"EXCEPT", u"LIMIT", u"WINDOW"}, 0,
      body, size);
  return {body, end < 0 ? size : end};
}

// With the period's end bound first in its WHERE, SQLite scans the movements' date index up to
// the period's end: given the selection's closing delay first (FEC_PROC <= SYSDATE - …), it scans
// every movement up to today. Added only where the selection already requires the bound of every
// row: its WHERE is a conjunction that holds it, alone or in a parenthesized conjunction.
QString PeriodBoundFirst(const QString& statement) {
  const std::vector<int> depths = Depths(statement);
  const auto [body, end] = WhereClause(statement, depths);
  if (body < 0) return statement;
  const QStringView clause = QStringView(statement).mid(body, end - body);
  if (clause.contains(u"--") || clause.contains(u"/*") ||
      FindWord(statement, depths, {u"OR"}, 0, body, end) >= 0) {
    return statement;
  }
  static const QRegularExpression bound(QStringLiteral(R"(\bA\.FEC_PROC\s*<=\s*:PFEC_FINA\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = bound.match(statement, body);
  const qsizetype at = match.hasMatch() ? match.capturedStart() : -1;
  if (at < 0 || at >= end || depths[size_t(at)] < 0 || depths[size_t(at)] > 1) return statement;
  if (depths[size_t(at)] == 1) {
    // A group of its own (not a call's arguments, not negated) that is a conjunction.
    qsizetype open = at;
    while (open > body && !(statement[open] == u'(' && depths[size_t(open)] == 0)) --open;
    qsizetype close = at;
    while (close < end && !(statement[close] == u')' && depths[size_t(close)] == 0)) ++close;
    qsizetype before = open;
    while (before > body && statement[before - 1].isSpace()) --before;
    const bool conjunct = before == body || WordAt(statement, before - 3, u"AND") ||
                          (before - 1 > body && statement[before - 1] == u'(');
    if (open <= body || close >= end || !conjunct ||
        FindWord(statement, depths, {u"OR"}, 1, open + 1, close) >= 0) {
      return statement;
    }
  }
  return statement.left(body) + QStringLiteral(" A.FEC_PROC <= :PFEC_FINA AND (") +
         clause.toString() + QStringLiteral(") ") + statement.mid(end);
}

}  // namespace

QString EmployeeRangeStatement(const QString& statement) {
  // A comment could hide or fake the words that end the clause.
  if (statement.contains(u"--") || statement.contains(u"/*")) return {};
  const std::vector<int> depths = Depths(statement);
  const auto [body, end] = WhereClause(statement, depths);
  // Parts are as the whole only for plain rows: no groups or limits after the clause, and no
  // compound, whose other queries the bound would not reach.
  if (body < 0 || (end < statement.size() && !WordAt(statement, end, u"ORDER")) ||
      FindWord(statement, depths, {u"LIMIT"}, 0, end, statement.size()) >= 0 ||
      FindWord(statement, depths, {u"UNION", u"INTERSECT", u"EXCEPT"}, 0, 0, statement.size()) >=
          0) {
    return {};
  }
  // The period's index carries the employee: the bound is checked there, before a movement is
  // read.
  return statement.left(body) +
         QStringLiteral(" A.COD_EMPL >= :ORV_EMPL_DESDE AND A.COD_EMPL < :ORV_EMPL_HASTA AND (") +
         statement.mid(body, end - body) + QStringLiteral(") ") + statement.mid(end);
}

// Its rows are distinct descriptions of movements without their amounts; with these columns they
// are the movements themselves, each with its amount, as the selection's tables, joins and
// criteria select them.
QString MovementStatement(const QString& selection) {
  const std::vector<int> depths = Depths(selection);
  const qsizetype from = FindWord(selection, depths, {u"FROM"}, 0, 0, selection.size());
  if (from < 0 || !selection.trimmed().startsWith(u"SELECT", Qt::CaseInsensitive)) {
    Fail(QStringLiteral("La selección del reporte no es una consulta de los movimientos."));
  }
  return PeriodBoundFirst(kMovementColumns + selection.mid(from));
}

}  // namespace orvane::server::costs
