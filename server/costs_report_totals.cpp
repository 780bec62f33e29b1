// The report's figures: the selection's movements added up by month.

#include <QSet>

#include "costs_report_parts.h"
#include "platform/db/database.h"
#include "platform/rtl/date_time.h"

namespace orvane::server::costs {

// Each movement counts once, in its month, as a cost (or a credit, negated) of its employee's
// line, its cost centre, its project element, its account and the grand total.
Totals Collect(db::Connection& db, int company, const CostsReportRequest& request) {
  Totals totals;
  totals.firstMonth = request.from.month();
  totals.months = request.to.month() - request.from.month() + 1;
  const QString statement = MovementStatement(request.selection);
  std::unique_ptr<db::Query> q;
  try {
    q = db.Prepare(statement);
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

}  // namespace orvane::server::costs
