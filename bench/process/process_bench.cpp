// The demo process (payroll costs of a month accumulated by employee and account) over a demo
// company of 20,000 employees, run by 1, 2, 4, 8, 16 and 20 workers through the process client,
// on SQLite and, when ORVANE_TEST_PG_URL names a cluster, on PostgreSQL. Each run's time
// includes the 500 ms between worker starts; the speed-up is against one worker. With n workers
// the last one starts (n - 1) / 2 s late, so a run of T s on one worker reaches at most
// T / ((n - 1) / 2 + T / n): 9 times on 16 workers needs T of 155 s or more. Choose the employees
// so that one worker runs several minutes (40,000 for the PostgreSQL figures).
//   export ORVANE_TEST_PG_URL=$(scripts/pg-test-cluster start build/pg-bench)
//   build/bench/process_bench [--benchmark_filter=PostgreSQL]   (ORVANE_BENCH_EMPLOYEES=N)
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <map>

#include "module/SessionContext.h"
#include "platform/db/database.h"
#include "platform/rpc/class_registry.h"
#include "process/TnxProcesoClient.h"
#include "remote/TnxParametros.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "schema/schema.h"
#include "secrets.h"
#include "server_process.h"
#include "test_database.h"

using namespace orvane;

namespace {

const QString kPassword = QStringLiteral("bench-password");

int Employees() {
  const int n = qEnvironmentVariableIntValue("ORVANE_BENCH_EMPLOYEES");
  return n > 0 ? n : 20000;
}

int Period() { return QDate::currentDate().year() * 100 + 1; }

struct Engine {
  QTemporaryDir dir;
  std::unique_ptr<test::TestDatabase> database;
  std::unique_ptr<test::ServerProcess> server;
  std::unique_ptr<VDCOMConnection> connection;
  std::map<int, double> seconds;  // by workers
};

std::map<db::Engine, std::unique_ptr<Engine>> engines;

Engine& Prepare(db::Engine kind) {
  auto& e = engines[kind];
  if (e) return *e;
  e = std::make_unique<Engine>();
  e->database = std::make_unique<test::TestDatabase>(kind);
  QElapsedTimer timer;
  timer.start();
  {
    auto db = e->database->Connect();
    server::schema::CreateTables(*db);
    server::schema::DemoOptions demo;
    demo.password = kPassword;
    demo.hashPassword = server::HashPassword;
    demo.employees = Employees();
    demo.dataFolder = e->dir.path();
    server::schema::InsertDemoData(*db, demo);
  }
  std::fprintf(stderr, "%s: demo company of %d employees made in %.0f s\n",
               kind == db::Engine::SQLite ? "SQLite" : "PostgreSQL", Employees(),
               timer.elapsed() / 1000.0);
  // Twenty workers; on PostgreSQL the login of the clients' statements the test servers use.
  const QString config = QDir(e->dir.path()).filePath(QStringLiteral("bench.ini"));
  {
    QSettings ini(config, QSettings::IniFormat);
    ini.setValue(QStringLiteral("server/threads"), 20);
    ini.setValue(QStringLiteral("server/data_dir"), e->dir.path());
    if (kind == db::Engine::PostgreSQL) {
      ini.setValue(QStringLiteral("server/pg_client_user"), QStringLiteral("orvane_test_client"));
      ini.setValue(QStringLiteral("server/pg_client_password"),
                   QStringLiteral("client-Orvane-2026"));
    }
  }
  e->server = std::make_unique<test::ServerProcess>(
      QStringLiteral("orvane-appserver"),
      QStringList{QStringLiteral("--db"), e->database->Url(), QStringLiteral("--listen"),
                  QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"), config});
  return *e;
}

// A window's connection and session, as the process client reads them.
void Login(Engine& e) {
  e.connection = std::make_unique<VDCOMConnection>();
  e.connection->SetComputerName(e.server->Endpoint());
  e.connection->SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
  e.connection->SetConnected(true);
  Variant data{Variant("ORVANE"),     Variant("ADMIN"),    Variant(kPassword),   Variant("D"),
               Variant::FromInt32(1), Variant("ZPelcora"), Variant("127.0.0.1"), Variant("DCOM")};
  Variant answer = Variant::EmptyArray(), error = QString();
  if (e.connection->AppServer()
          .Call(QStringLiteral("ProgramLogin"), {data, answer, error})
          .ToInt()) {
    throw Exception(error.ToString());
  }
  SessionContext& s = Session();
  s.gStCodiUsua = QStringLiteral("ADMIN");
  s.gStNombProg = QStringLiteral("ZPelcora");
  s.gInSessionID = answer[12].ToInt();
  s.gStCodiEmpr = QStringLiteral("1");
  s.gStProtocolo = QStringLiteral("DCOM");
  s.gStAliasCnx = QStringLiteral("ORVANE");
  s.gStPassUsua = kPassword;
  s.gStDirIP = QStringLiteral("127.0.0.1");
}

void Run(benchmark::State& state, db::Engine kind, int workers) {
  Engine& e = Prepare(kind);
  for (auto _ : state) {
    state.PauseTiming();
    Login(e);
    VClientDataSet employees;
    employees.SetRemoteServer(e.connection.get());
    employees.SetProviderName(QStringLiteral("DtsPTemporal"));
    employees.SetCommandText(QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1"));
    employees.Open();
    TnxProcesoClient process(nullptr, e.connection.get());
    process.Init();
    process.nxParams->SetParam(QStringLiteral("COD_EMPR"), Variant::FromInt16(1))
        .SetParam(QStringLiteral("PERIODO"), Variant::FromInt32(Period()))
        .SetParam(QStringLiteral("COD_CONT"), Variant::FromInt16(1));
    process.setConsulta(&employees, QStringLiteral("COD_EMPL")).setNumHilos(workers);
    process.setBarraProgreso(nullptr, employees.RecordCount(), nullptr, nullptr, nullptr, nullptr);
    process.SetProgressBuffer(1);
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    process.Procesar(QStringLiteral("NmAcumularCostos"));
    e.seconds[workers] = timer.elapsed() / 1000.0;
    if (process.InResultado() != 0) {
      state.SkipWithError(process.StError().toUtf8().constData());
    }
    state.counters["employees"] = process.TotalRegistros();
    state.counters["workers"] = process.NumeroHilos();
  }
  if (e.seconds.count(1) && e.seconds[workers] > 0) {
    const int cores = QThread::idealThreadCount();
    const double speedup = e.seconds[1] / e.seconds[workers];
    state.counters["speedup"] = speedup;
    state.counters["goal"] = 0.6 * std::min(workers, cores);
    state.counters["cores"] = cores;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  std::vector<db::Engine> kinds{db::Engine::SQLite};
  if (qEnvironmentVariableIsSet("ORVANE_TEST_PG_URL")) kinds.push_back(db::Engine::PostgreSQL);
  for (db::Engine kind : kinds) {
    for (int workers : {1, 2, 4, 8, 16, 20}) {
      const std::string name = std::string("BM_DemoProcess/") +
                               (kind == db::Engine::SQLite ? "SQLite" : "PostgreSQL") +
                               "/workers:" + std::to_string(workers);
      benchmark::RegisterBenchmark(
          name.c_str(), [kind, workers](benchmark::State& state) { Run(state, kind, workers); })
          ->Unit(benchmark::kSecond)
          ->Iterations(1)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto& [kind, e] : engines) {
    e->connection.reset();
    e->server.reset();
  }
  engines.clear();
  return 0;
}
