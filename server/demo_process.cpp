// The demo process of the costs module: for a company, an accounting type and a month, the
// payroll costs of NM_DNCMO summed by employee and account into NM_ACCOS, whose rows of that
// month are replaced employee by employee.

#include <optional>

#include "diagnostics/TnxDevLog.h"
#include "generic_call.h"
#include "platform/db/database.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "process_engine.h"
#include "remote/TnxParametros.h"
#include "server_context.h"
#include "store.h"

namespace orvane::server {

namespace {

int NumberParam(ProcessRun& run, const char* name) {
  TnxParametro* p = run.Params().GetParametro(QString::fromLatin1(name));
  int32_t value = 0;
  if (p->Valor().IsBlank() || !p->Valor().TryToInt(&value)) {
    throw Exception(QStringLiteral("Falta el parámetro %1 del proceso, o no es un número")
                        .arg(QLatin1String(name)));
  }
  return value;
}

struct Period {
  int company = 0, type = 0, period = 0;
  rtl::DateTime from = 0, to = 0;
};

Period ReadPeriod(ProcessRun& run) {
  Period p;
  p.company = NumberParam(run, "COD_EMPR");
  p.type = NumberParam(run, "COD_CONT");
  p.period = NumberParam(run, "PERIODO");
  if (p.company != run.Company()) {
    throw Exception(QStringLiteral("La empresa %1 del proceso no es la de la sesión (%2)")
                        .arg(p.company)
                        .arg(run.Company()));
  }
  const int year = p.period / 100, month = p.period % 100;
  if (year < 1900 || month < 1 || month > 12) {
    throw Exception(QStringLiteral("El periodo %1 no es un mes (AAAAMM)").arg(p.period));
  }
  p.from = rtl::EncodeDate(year, month, 1);
  p.to = rtl::IncMonth(p.from, 1);
  return p;
}

// The statements of one employee's rows, prepared once for a connection and run for each
// employee: a worker that holds its connection neither prepares nor plans them again.
class Accumulator {
 public:
  Accumulator(db::Connection& db, const Period& p, const QString& user)
      : db_(db),
        key_{{QStringLiteral("EMP"), Variant::FromInt16(static_cast<int16_t>(p.company))},
             {QStringLiteral("CON"), Variant::FromInt16(static_cast<int16_t>(p.type))},
             {QStringLiteral("PER"), Variant::FromInt32(p.period)},
             {QStringLiteral("INI"), Variant::FromDate(p.from)},
             {QStringLiteral("FIN"), Variant::FromDate(p.to)},
             {QStringLiteral("USU"), Variant(user.left(20))}},
        company_(p.company) {}

  // Reads one employee's name and sums; false (with the reason) when the employee cannot be
  // processed. Outside the writing transaction: SQLite has one writer at a time.
  bool Read(double employee, QString* name, QString* reason) {
    const Variant code = Variant::FromDouble(employee);
    db::Query& person = Statement(person_,
                                  "SELECT NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = :EMP "
                                  "AND COD_EMPL = :EML",
                                  code);
    person.Execute();
    if (!person.Next()) {
      *reason = QStringLiteral("El empleado %1 no existe en la empresa %2")
                    .arg(QString::number(employee, 'f', 0))
                    .arg(company_);
      return false;
    }
    *name = person.Value(0).ToString().trimmed() + u' ' + person.Value(1).ToString().trimmed();
    person.Close();
    db::Query& sums = Statement(
        sums_,
        "SELECT COD_CUEN, SUM(CASE WHEN NAT_TRAN = 'D' THEN VAL_TRAN ELSE 0 END), SUM(CASE WHEN "
        "NAT_TRAN = 'C' THEN VAL_TRAN ELSE 0 END), COUNT(*) FROM NM_DNCMO WHERE COD_EMPR = :EMP "
        "AND COD_CONT = :CON AND COD_EMPL = :EML AND FEC_PROC >= :INI AND FEC_PROC < :FIN GROUP "
        "BY COD_CUEN ORDER BY COD_CUEN",
        code);
    sums.Execute();
    rows_.clear();
    while (sums.Next()) {
      rows_.push_back({sums.Value(0), sums.Value(1), sums.Value(2), sums.Value(3)});
    }
    sums.Close();
    return true;
  }

  // Replaces the employee's rows of the period with those read; adds their net to *net.
  void Write(double employee, double* net) {
    const Variant code = Variant::FromDouble(employee);
    Statement(clear_,
              "DELETE FROM NM_ACCOS WHERE COD_EMPR = :EMP AND PER_ACUM = :PER AND COD_CONT = :CON "
              "AND COD_EMPL = :EML",
              code)
        .Execute();
    if (rows_.empty()) return;
    db::Query& insert = Statement(
        insert_,
        "INSERT INTO NM_ACCOS (COD_EMPR, PER_ACUM, COD_CONT, COD_EMPL, COD_CUEN, VAL_DEBI, "
        "VAL_CRED, VAL_NETO, NRO_MOVI, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES (:EMP, :PER, :CON, "
        ":EML, :CUE, :DEB, :CRE, :NET, :NRO, :USU, :HORA, 'A')",
        code);
    const Variant now = Variant::FromDate(rtl::Now());
    for (const VariantList& r : rows_) {
      const double debit = r[1].ToDouble(), credit = r[2].ToDouble();
      *net += debit - credit;
      insert.SetParams({{QStringLiteral("CUE"), r[0]},
                        {QStringLiteral("DEB"), Variant::FromDouble(debit)},
                        {QStringLiteral("CRE"), Variant::FromDouble(credit)},
                        {QStringLiteral("NET"), Variant::FromDouble(debit - credit)},
                        {QStringLiteral("NRO"), Variant::FromInt32(r[3].ToInt())},
                        {QStringLiteral("HORA"), now}});
      insert.Execute();
    }
  }

  // One employee: read, then written inside the caller's transaction (inTransaction) or one of
  // its own.
  bool Employee(double employee, bool inTransaction, QString* name, QString* reason, double* net) {
    if (!Read(employee, name, reason)) return false;
    if (inTransaction) {
      Write(employee, net);
      return true;
    }
    db::Transaction own(db_);
    Write(employee, net);
    own.Commit();
    return true;
  }

 private:
  // The statement, prepared on first use, with the period's values and the employee's code.
  db::Query& Statement(std::unique_ptr<db::Query>& query, const char* sql, const Variant& code) {
    if (!query) {
      query = db_.Prepare(QString::fromLatin1(sql));
      query->SetParams(key_);
    }
    query->SetParam(QStringLiteral("EML"), code);
    return *query;
  }

  db::Connection& db_;
  const db::Params key_;
  const int company_;
  std::unique_ptr<db::Query> person_, clear_, sums_, insert_;
  std::vector<VariantList> rows_;  // the sums read, by account
};

int AcumularCostos(ProcessRun& run, QString& error) {
  const Period p = ReadPeriod(run);
  WorkerRecords records = run.Records(QStringLiteral("COD_EMPL"));
  const int column = records.Column(QStringLiteral("COD_EMPL"));
  if (column < 0 && !records.rows.empty()) {
    throw Exception(QStringLiteral("Los registros del proceso no traen el campo COD_EMPL"));
  }
  run.Start(static_cast<int>(records.rows.size()),
            QStringLiteral("Acumulando costos del periodo %1").arg(p.period));

  // With "<%__TRX%>" the worker's whole range is one transaction; otherwise each employee is.
  // A worker holds its connection for the run where the gate lets it (PostgreSQL); else it
  // borrows one per employee.
  CallContext& call = run.Call();
  std::unique_ptr<LongLeaseGate> gate;
  if (run.Tags().trx) {
    gate = std::make_unique<LongLeaseGate>(call);
  } else if (call.server.Database().DriverId() == QLatin1String("PG")) {
    gate = LongLeaseGate::TryEnter(call);
  }
  std::optional<Store::Lease> held;
  std::optional<Accumulator> accumulator;
  std::optional<db::Transaction> transaction;
  if (gate) {
    held.emplace(call.server.Database().Acquire(call.connection.Login().user));
    accumulator.emplace(**held, p, run.User());
  }
  if (run.Tags().trx) {
    transaction.emplace(**held);
    run.UseTransaction(&**held);
  }
  int employees = 0;
  double net = 0;
  bool first = true;
  double previous = 0;
  QString previousName;
  for (const VariantList& row : records.rows) {
    if (run.CancelRequested()) break;
    const double employee = row[column].ToDouble();
    // The records come ordered by employee: the movements of one count once.
    if (!first && employee == previous) {
      run.Processed(employee, previousName);
      continue;
    }
    first = false;
    previous = employee;
    QString name, reason;
    bool done = false;
    double employeeNet = 0;
    try {
      if (accumulator) {
        done =
            accumulator->Employee(employee, transaction.has_value(), &name, &reason, &employeeNet);
      } else {
        Store::Lease db = call.server.Database().Acquire(call.connection.Login().user);
        done =
            Accumulator(*db, p, run.User()).Employee(employee, false, &name, &reason, &employeeNet);
      }
    } catch (const Exception& e) {
      reason = e.Message();
      done = false;
    }
    if (done) {
      ++employees;
      net += employeeNet;
    } else {
      run.AddError(reason, QStringLiteral("COD_EMPL=%1").arg(employee, 0, 'f', 0));
    }
    previousName = name;
    run.Processed(employee, name);
  }
  run.FlushProgress();
  run.UseTransaction(nullptr);
  // A cancelled worker in a transaction leaves nothing of its range.
  if (transaction && !run.Cancelled()) transaction->Commit();
  transaction.reset();
  accumulator.reset();
  held.reset();
  run.Salida()
      .SetParam(QStringLiteral("EMPLEADOS"),
                Variant::FromInt32(run.Cancelled() && run.Tags().trx ? 0 : employees))
      .SetParam(QStringLiteral("VAL_NETO"),
                Variant::FromDouble(run.Cancelled() && run.Tags().trx ? 0 : net));
  if (run.Errors() > 0) {
    error = QStringLiteral("%1 empleados no se pudieron procesar (hilo %2)")
                .arg(run.Errors())
                .arg(run.Tags().threadId);
    return 1;
  }
  return 0;
}

}  // namespace

ServerProcessDef DemoCostsProcess() {
  return {QStringLiteral("NmAcumularCostos"), QStringLiteral("ZPelcora"), AcumularCostos};
}

}  // namespace orvane::server
