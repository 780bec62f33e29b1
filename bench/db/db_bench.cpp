// Speed of the database layer and of the demo data, on SQLite and, when a cluster is named, on
// PostgreSQL:
//   build/bench/db_bench
//   ORVANE_BENCH_PG_URL=postgresql://…/postgres build/bench/db_bench   (a database "orvane_bench"
//   is made on that server, and dropped at the end)
// The demo company has 5,000 employees, as the costs report's benchmark has it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <map>

#include "platform/db/database.h"
#include "platform/rtl/date_time.h"
#include "schema/schema.h"
#include "support/costs_selection.h"

using namespace orvane;

namespace {

// Times filling a demo database and reading it back, through the database layer and, for SQLite,
// through the bare C API as a baseline. Each engine's database is made lazily by DemoSeconds,
// which the benchmarks call before they connect, so any one of them can run alone under a filter.
// Register decides which engines take part, and main drops the PostgreSQL database after the run.
constexpr int kEmployees = 5000;

// Falls back to the test suite's variable. An empty result means no PostgreSQL, and both Register
// and main test for that.
QString PgServer() {
  QByteArray url = qgetenv("ORVANE_BENCH_PG_URL");
  if (url.isEmpty()) url = qgetenv("ORVANE_TEST_PG_URL");
  return QString::fromLocal8Bit(url);
}

// Replaces only the path, so the benchmark's database is reached with the same server and login as
// the administrative connection.
QString PgDatabase() {
  QUrl url(PgServer());
  url.setPath(QStringLiteral("/orvane_bench"));
  return url.toString();
}

QTemporaryDir& Folder() {
  // Holds the SQLite file and the demo data's folder, and is deleted when the process ends.
  static QTemporaryDir folder;
  return folder;
}

QString Url(db::Engine engine) {
  return engine == db::Engine::SQLite ? QStringLiteral("sqlite:") + Folder().filePath("bench.db")
                                      : PgDatabase();
}

// The demo database of an engine with 5,000 employees, made on first use; the time it took.
double DemoSeconds(db::Engine engine) {
  // Remembers the time per engine, so later calls return the first figure and leave the database
  // as it is.
  static std::map<db::Engine, double> seconds;
  if (seconds.count(engine)) return seconds[engine];
  if (engine == db::Engine::PostgreSQL) {
    auto admin = db::Connection::Open(PgServer());
    // Clears what an interrupted run may have left, since CREATE DATABASE fails on an existing
    // name. It runs on the administrative connection because PostgreSQL cannot drop the database
    // one is connected to.
    admin->ExecuteScript("DROP DATABASE IF EXISTS orvane_bench");
    admin->ExecuteScript("CREATE DATABASE orvane_bench TEMPLATE template0 ENCODING 'UTF8'");
  }
  auto db = db::Connection::Open(Url(engine));
  QElapsedTimer timer;
  // Started after the database exists and is connected: the figure covers the tables and the data
  // only.
  timer.start();
  server::schema::CreateTables(*db);
  // The hash function is a stub returning "-", which keeps password hashing out of the fill time.
  server::schema::InsertDemoData(*db, {"bench", [](const QString&) { return QStringLiteral("-"); },
                                       kEmployees, 0, Folder().path()});
  return seconds[engine] = timer.elapsed() / 1000.0;
}

void Fill(benchmark::State& state, db::Engine engine) {
  for (auto _ : state) {
    // Hands over the recorded time instead of measuring here, so the figure is right even if
    // another benchmark made the database first.
    state.SetIterationTime(DemoSeconds(engine));
  }
  auto db = db::Connection::Open(Url(engine));
  state.counters["movements"] = db->SelectValue("SELECT COUNT(*) FROM NM_DNCMO").ToDouble();
}

// The costs report's selection over three months of the previous year: every row streamed.
void Selection(benchmark::State& state, db::Engine engine) {
  DemoSeconds(engine);
  auto db = db::Connection::Open(Url(engine));
  int year, month, day;
  rtl::DecodeDate(rtl::Today(), &year, &month, &day);
  auto q = db->Prepare(test::CostsSelection(1));
  // Bound once and kept for every Execute: 1 March to 31 May of last year.
  q->SetParams({{"PCOD_CONT", Variant::FromInt16(1)},
                {"PFEC_INIC", Variant::FromDate(rtl::EncodeDate(year - 1, 3, 1))},
                {"PFEC_FINA", Variant::FromDate(rtl::EncodeDate(year - 1, 5, 31))}});
  int64_t rows = 0;
  for (auto _ : state) {
    q->Execute();
    while (q->Next()) {
      // Reads every column, so that producing the values is part of the cost and not just
      // stepping.
      for (int i = 0; i < q->ColumnCount(); ++i) benchmark::DoNotOptimize(q->Value(i));
      ++rows;
    }
  }
  state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
  // Rows per pass: 120,000 rows over 3 iterations shows 40,000.
  state.counters["rows"] = double(rows) / double(state.iterations());
}

// 100,000 movements read through the layer, and the same read with the sqlite3 API alone.
constexpr char kMovements[] =
    "SELECT COD_EMPL, NRO_CONT, COD_IPRO, COD_CUEN, NAT_TRAN, VAL_TRAN, CCO_RELA, CAM_ADI2, "
    "CAM_ADI3, COD_CONC, FEC_PROC FROM NM_DNCMO LIMIT 100000";

void LayerRows(benchmark::State& state, db::Engine engine) {
  DemoSeconds(engine);
  auto db = db::Connection::Open(Url(engine));
  auto q = db->Prepare(kMovements);
  for (auto _ : state) {
    q->Execute();
    while (q->Next()) {
      for (int i = 0; i < q->ColumnCount(); ++i) benchmark::DoNotOptimize(q->Value(i));
    }
  }
  // The count is the query's LIMIT, not a tally; change the two together, here and in the raw
  // version.
  state.SetItemsProcessed(state.iterations() * 100000);
}

void RawSqliteRows(benchmark::State& state) {
  DemoSeconds(db::Engine::SQLite);
  sqlite3* db = nullptr;
  sqlite3_open_v2(Folder().filePath("bench.db").toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                  nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kMovements, -1, &stmt, nullptr);
  for (auto _ : state) {
    // Rewinds the statement for another pass without preparing it again.
    sqlite3_reset(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // Text is turned into a QString, as a Qt caller would need it; the rest is read as a
        // double, NULL coming out as 0.
        if (sqlite3_column_type(stmt, i) == SQLITE_TEXT) {
          benchmark::DoNotOptimize(
              QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                sqlite3_column_bytes(stmt, i)));
        } else {
          benchmark::DoNotOptimize(sqlite3_column_double(stmt, i));
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  // Finalized before closing, because sqlite3_close refuses a connection with live statements.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

void Register() {
  std::vector<std::pair<const char*, db::Engine>> engines = {{"SQLite", db::Engine::SQLite}};
  if (!PgServer().isEmpty()) engines.push_back({"PostgreSQL", db::Engine::PostgreSQL});
  for (const auto& [name, engine] : engines) {
    // A single iteration, as the fill happens once per process.
    benchmark::RegisterBenchmark((std::string("DemoFill5000/") + name).c_str(), Fill, engine)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark((std::string("CostsSelection3Months/") + name).c_str(), Selection,
                                 engine)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Rows100k/Layer/") + name).c_str(), LayerRows, engine)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Rows100k/RawSqlite3", RawSqliteRows)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!PgServer().isEmpty()) {
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
    db::Connection::Open(PgServer())
        ->ExecuteScript("DROP DATABASE IF EXISTS orvane_bench WITH (FORCE)");
  }
  return 0;
}
