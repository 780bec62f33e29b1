// GenerarReporte on the real server: a demo company of 5,000 employees (made by
// orvane-appserver --init-demo --demo-employees), accounting type 1, the first quarter of last
// year, the detailed layout (about 40,000 lines) in each format, with the server's peak memory;
// then the preview's first page of the prepared report.
//   ORVANE_BENCH_EMPLOYEES=20000 build/bench/server_report_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "costs_selection.h"
#include "platform/db/database.h"
#include "platform/reporting/fp3_file.h"
#include "platform/reporting/prepared_report.h"
#include "platform/reporting/preview_window.h"
#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "server_process.h"

using namespace orvane;

namespace {

const QString kPassword = QStringLiteral("bench-password");

struct Fixture {
  QTemporaryDir dir;
  QString folder;
  std::unique_ptr<test::ServerProcess> server;
  std::unique_ptr<rpc::DcomConnection> connection;
  int year = QDate::currentDate().year() - 1;
};

Fixture* fixture = nullptr;

QString PathOf(const QString& format) {
  return fixture->folder +
         QStringLiteral(
             "/Reporte de Costos y Gastos Detallado por Trabajador "
             "(bench).") +
         format;
}

// Peak resident memory of the server so far, in MB.
double ServerPeakMb() {
  QFile status(QStringLiteral("/proc/%1/status").arg(fixture->server->Pid()));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  }
  return -1;
}

void Generate(benchmark::State& state, const QString& format) {
  Variant params = Variant::NewArray(8);
  const VariantList values = {"O",
                              Variant::FromInt32(0),
                              format,
                              PathOf(format),
                              "1",
                              QStringLiteral("01/01/%1").arg(fixture->year),
                              QStringLiteral("31/03/%1").arg(fixture->year),
                              test::CostsSelection(1)};
  for (int i = 0; i < 8; ++i) params[i] = values[size_t(i)];
  for (auto _ : state) {
    Variant out = Variant::EmptyArray(), error = QString();
    const int result = fixture->connection->AppServer()
                           .Call(QStringLiteral("GenerarReporte"), {params, out, error})
                           .ToInt();
    if (result != 0) state.SkipWithError(error.ToString().toUtf8().constData());
  }
  state.counters["MB"] = QFileInfo(PathOf(format)).size() / 1e6;
  state.counters["server_peak_MB"] = ServerPeakMb();
}

void BM_PreviewFirstPageOfTheFp3(benchmark::State& state) {
  int lines = 0;
  for (auto _ : state) {
    auto report = std::make_shared<reporting::PreparedReport>(
        reporting::LoadPreparedReport(PathOf(QStringLiteral("FP3"))));
    reporting::PreviewWindow window;
    window.SetReport(report);
    window.show();
    window.grab();  // paints the first page
    state.PauseTiming();
    state.counters["pages"] = report->PageCount();
    QSet<int> rows;
    for (int p = 0; p < report->PageCount() && lines == 0; ++p) {
      for (const auto& item : report->GetPage(p).items) {
        if (item.role == reporting::RowRole::Detail && item.row >= 0) rows.insert(item.row);
      }
      if (p == report->PageCount() - 1) lines = int(rows.size());
    }
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);

  Fixture f;
  fixture = &f;
  const QString file = f.dir.filePath(QStringLiteral("demo.db"));
  const int employees = qEnvironmentVariableIsSet("ORVANE_BENCH_EMPLOYEES")
                            ? qEnvironmentVariableIntValue("ORVANE_BENCH_EMPLOYEES")
                            : 5000;
  QElapsedTimer timer;
  timer.start();
  f.server = std::make_unique<test::ServerProcess>(
      QStringLiteral("orvane-appserver"),
      QStringList{QStringLiteral("--db"), QStringLiteral("sqlite:") + file,
                  QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                  QStringLiteral("--init-demo"), QStringLiteral("--demo-employees"),
                  QString::number(employees), QStringLiteral("--demo-password"), kPassword});
  {
    auto db = db::Connection::Open(QStringLiteral("sqlite:") + file);
    f.folder = db->SelectValue(QStringLiteral("SELECT ARC_PHAT FROM GN_PAKAC WHERE COD_EMPR = 1"))
                   .ToString()
                   .trimmed();
    std::fprintf(
        stderr, "demo company of %d employees, %lld movements, made in %lld ms\n", employees,
        static_cast<long long>(
            db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM NM_DNCMO WHERE COD_EMPR = 1"))
                .ToInt64()),
        static_cast<long long>(timer.elapsed()));
  }
  f.connection = std::make_unique<rpc::DcomConnection>();
  f.connection->SetComputerName(f.server->Endpoint());
  f.connection->SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
  f.connection->SetConnected(true);
  Variant login{Variant(QStringLiteral("ORVANE")),
                Variant(QStringLiteral("ADMIN")),
                Variant(kPassword),
                Variant(QStringLiteral("D")),
                Variant::FromInt32(1),
                Variant(QStringLiteral("ZPelcora")),
                Variant(QStringLiteral("127.0.0.1")),
                Variant(QStringLiteral("DCOM"))};
  Variant answer = Variant::EmptyArray(), error = QString();
  if (f.connection->AppServer()
          .Call(QStringLiteral("ProgramLogin"), {login, answer, error})
          .ToInt() != 0) {
    std::fprintf(stderr, "login failed: %s\n", qPrintable(error.ToString()));
    return 1;
  }

  for (const char* format : {"XLSX", "FP3", "PDF"}) {
    benchmark::RegisterBenchmark(
        (std::string("BM_GenerarReporte/detailed/") + format).c_str(),
        [format](benchmark::State& state) { Generate(state, QString::fromLatin1(format)); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(format == std::string("PDF") ? 1 : 2)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("BM_PreviewFirstPageOfTheFp3", BM_PreviewFirstPageOfTheFp3)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (qEnvironmentVariableIsSet("SHOW_SERVER_LOG"))
    std::fprintf(stderr, "%s\n", qPrintable(f.server->Log()));
  f.connection.reset();
  f.server.reset();
  return 0;
}
