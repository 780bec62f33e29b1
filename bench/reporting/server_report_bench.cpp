// GenerarReporte on the real server: a demo company of 5,000 employees (made by
// orvane-appserver --init-demo --demo-employees), accounting type 1, the first quarter of last
// year, the detailed layout (about 40,000 lines) in each format, with the server's peak memory;
// then the preview's first page of the prepared report.
//   ORVANE_BENCH_EMPLOYEES=20000 build/bench/server_report_bench
// ORVANE_BENCH_DB=FILE runs on a demo database made before (--demo-password bench-password).
// With ORVANE_BENCH_PEERS set (scripts/bench-peers), each spreadsheet and PDF run is paired with
// peers writing the same cells and pages (bench/peers), and the counters give the ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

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

// The demo database is created with this password and the login uses it again, so a database given
// through ORVANE_BENCH_DB must have been made with the same one.
const QString kPassword = QStringLiteral("bench-password");

// Shared by the benchmarks. Members are destroyed in reverse order, so the connection goes before
// the server process, and the temporary folder that may hold the server's database goes last.
struct Fixture {
  QTemporaryDir dir;
  QString folder;
  std::unique_ptr<test::ServerProcess> server;
  std::unique_ptr<rpc::DcomConnection> connection;
  // Last year, so the quarter asked for has ended whatever today's date is.
  int year = QDate::currentDate().year() - 1;
};

// Points at a local of main, which sets it before any benchmark runs. The helpers below
// dereference it without a check.
Fixture* fixture = nullptr;

// The server writes to this path and this process reads it back, so both must see the same file
// system. The format doubles as the extension, and each iteration of a format uses the same path.
QString PathOf(const QString& format) {
  return fixture->folder +
         QStringLiteral(
             "/Reporte de Costos y Gastos Detallado por Trabajador "
             "(bench).") +
         format;
}

// Peak resident memory of the server so far, in MB.
double ServerPeakMb() {
  // Read from Linux's /proc. Where that file can't be opened the counter shows -1.
  QFile status(QStringLiteral("/proc/%1/status").arg(fixture->server->Pid()));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // The kernel gives the figure in kB after the six characters of the label: 524288 kB becomes
    // 512.
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  }
  return -1;
}

QString PeersFolder() { return QString::fromUtf8(qgetenv("ORVANE_BENCH_PEERS")); }
// The Python that has the peers' Debian packages.
QString Python() {
  const QString python = QString::fromUtf8(qgetenv("ORVANE_BENCH_PYTHON"));
  return python.isEmpty() ? QStringLiteral("/usr/bin/python3") : python;
}

// Takes a copy, so sorting leaves the caller's run order alone. With an even count it returns the
// upper of the two middle values: 900 and 1000 give 1000. An empty list gives -1.
double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs one peer; the milliseconds it measured itself (after reading its input), or -1.
double RunPeer(const QString& program, const QStringList& args) {
  QProcess peer;
  peer.start(program, args);
  // Waits up to ten minutes. A program that can't be started also ends up here, because the wait
  // then returns false.
  if (!peer.waitForFinished(600000) || peer.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                 peer.readAllStandardError().constData());
    return -1;
  }
  return peer.readAllStandardOutput().trimmed().toDouble();
}

// The peers of one format, once, on what our report of that format wrote.
struct PeerRuns {
  // Stays empty when there is nothing to compare with, which is how Generate knows to skip the
  // peers and their counters.
  QString input;  // the cells or lines taken from our file
  std::vector<std::pair<QString, QStringList>> runs;
  // Parallel to runs: ms[p] collects the times of runs[p], one per iteration.
  std::vector<std::vector<double>> ms;
  QString peerPdf;
};

// Must be called after the server has written the report, because extract.py reads that file.
// Without a peers folder, or for FP3, it returns an empty PeerRuns.
PeerRuns PreparePeers(const QString& format) {
  PeerRuns peers;
  const QString folder = PeersFolder();
  if (folder.isEmpty() || (format != QLatin1String("XLSX") && format != QLatin1String("PDF")))
    return peers;
  const bool xlsx = format == QLatin1String("XLSX");
  peers.input = fixture->dir.filePath(format + QStringLiteral(".tsv"));
  // Extracting the input is a separate step that isn't part of any measured time. A nonzero result
  // covers a failed start or a crash as well as the script's own failure.
  if (QProcess::execute(Python(), {folder + QStringLiteral("/extract.py"),
                                   xlsx ? QStringLiteral("xlsx") : QStringLiteral("pdf"),
                                   PathOf(format), peers.input}) != 0) {
    std::fprintf(stderr, "extract.py failed on %s\n", qPrintable(PathOf(format)));
    peers.input.clear();
    return peers;
  }
  if (xlsx) {
    // The order matters: Generate reads index 0 as the Python writer and index 1 as the C one.
    peers.runs.push_back({Python(),
                          {folder + QStringLiteral("/xlsx_peer.py"), peers.input,
                           fixture->dir.filePath(QStringLiteral("peer-python.xlsx"))}});
    peers.runs.push_back({QString::fromUtf8(qgetenv("ORVANE_BENCH_XLSX_PEER")),
                          {peers.input, fixture->dir.filePath(QStringLiteral("peer-c.xlsx"))}});
  } else {
    peers.peerPdf = fixture->dir.filePath(QStringLiteral("peer-reportlab.pdf"));
    peers.runs.push_back({Python(),
                          {folder + QStringLiteral("/pdf_peer.py"), peers.input,
                           QString::fromUtf8(qgetenv("ORVANE_BENCH_PDF_FONT")), peers.peerPdf}});
  }
  peers.ms.resize(peers.runs.size());
  return peers;
}

// Times one remote GenerarReporte call per iteration and, when peers are set, runs each peer once
// after it with the clock paused. The counters use medians from its own timer, so that ours and
// the peers' are compared alike.
void Generate(benchmark::State& state, const QString& format) {
  Variant params = Variant::NewArray(8);
  // The order is the argument order of the call, which goes by position. The dates are day first
  // and span January to March of the fixture's year.
  const VariantList values = {"O",
                              Variant::FromInt32(0),
                              format,
                              PathOf(format),
                              "1",
                              QStringLiteral("01/01/%1").arg(fixture->year),
                              QStringLiteral("31/03/%1").arg(fixture->year),
                              test::CostsSelection(1)};
  for (int i = 0; i < 8; ++i) params[i] = values[size_t(i)];
  std::vector<double> ours;
  PeerRuns peers;
  bool first = true;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // Both are filled in by the call; error is read afterwards when the result is nonzero.
    Variant out = Variant::EmptyArray(), error = QString();
    const int result = fixture->connection->AppServer()
                           .Call(QStringLiteral("GenerarReporte"), {params, out, error})
                           .ToInt();
    // Taken straight after the call, in milliseconds, so nothing done for the peers gets into it.
    ours.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (result != 0) state.SkipWithError(error.ToString().toUtf8().constData());
    if (PeersFolder().isEmpty()) continue;
    // Each run of ours is paired with one run of each peer.
    state.PauseTiming();
    // The input is extracted once, from the first iteration's report, and reused for the later
    // runs.
    if (first) peers = PreparePeers(format);
    first = false;
    if (!peers.input.isEmpty()) {
      for (size_t p = 0; p < peers.runs.size(); ++p)
        peers.ms[p].push_back(RunPeer(peers.runs[p].first, peers.runs[p].second));
    }
    state.ResumeTiming();
  }
  // Size in millions of bytes, unlike the server's peak, which is divided by 1024 twice over from
  // bytes.
  state.counters["MB"] = QFileInfo(PathOf(format)).size() / 1e6;
  state.counters["ours_ms"] = Median(ours);
  if (!peers.input.isEmpty()) {
    if (format == QLatin1String("XLSX")) {
      // Goals: at most 1.3 x bare libxlsxwriter, at least 3 x faster than python3-xlsxwriter.
      state.counters["python_xlsxwriter_ms"] = Median(peers.ms[0]);
      state.counters["libxlsxwriter_ms"] = Median(peers.ms[1]);
      // Below 1 means ours is the faster; the ratio on the next line reads the other way, above 1
      // when ours is faster.
      state.counters["ours_over_libxlsxwriter"] = Median(ours) / Median(peers.ms[1]);
      state.counters["python_xlsxwriter_over_ours"] = Median(peers.ms[0]) / Median(ours);
    } else {
      // Goals: at least 2.5 x faster than reportlab, a file no larger than reportlab's.
      state.counters["reportlab_ms"] = Median(peers.ms[0]);
      state.counters["reportlab_over_ours"] = Median(peers.ms[0]) / Median(ours);
      state.counters["reportlab_MB"] = QFileInfo(peers.peerPdf).size() / 1e6;
    }
  }
  // The peak covers the server's whole life, so a later format's figure includes whatever earlier
  // formats, or making the demo data, reached.
  state.counters["server_peak_MB"] = ServerPeakMb();
}

// Needs the FP3 file that the FP3 run of Generate leaves behind, so that benchmark has to run
// first. The timed part is loading the file, showing the window and painting it.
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
    // A printed line is made of several items with the same row number, so distinct rows are
    // counted: twelve cells of row 7 add one line.
    QSet<int> rows;
    for (int p = 0; p < report->PageCount() && lines == 0; ++p) {
      for (const auto& item : report->GetPage(p).items) {
        if (item.role == reporting::RowRole::Detail && item.row >= 0) rows.insert(item.row);
      }
      // Set on the last page and not before, because a nonzero value ends the loop. It also keeps
      // later iterations from counting again.
      if (p == report->PageCount() - 1) lines = int(rows.size());
    }
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin when constructed. A value set
  // by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);

  Fixture f;
  fixture = &f;
  // A demo database made before (with --demo-password bench-password) saves making one.
  const QString existing = QString::fromLocal8Bit(qgetenv("ORVANE_BENCH_DB"));
  const QString file = existing.isEmpty() ? f.dir.filePath(QStringLiteral("demo.db")) : existing;
  // Has no effect on a database made before, since it is passed on just with --init-demo.
  const int employees = qEnvironmentVariableIsSet("ORVANE_BENCH_EMPLOYEES")
                            ? qEnvironmentVariableIntValue("ORVANE_BENCH_EMPLOYEES")
                            : 5000;
  QElapsedTimer timer;
  timer.start();
  // Port 0 lets the system choose a free port; the client takes the real address from Endpoint().
  QStringList args{QStringLiteral("--db"), QStringLiteral("sqlite:") + file,
                   QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
  if (existing.isEmpty()) {
    args << QStringLiteral("--init-demo") << QStringLiteral("--demo-employees")
         << QString::number(employees) << QStringLiteral("--demo-password") << kPassword;
  }
  f.server = std::make_unique<test::ServerProcess>(QStringLiteral("orvane-appserver"), args);
  {
    // Opened after the server has started, since the server creates the demo file, and closed at
    // the end of this block, before anything is measured.
    auto db = db::Connection::Open(QStringLiteral("sqlite:") + file);
    f.folder = db->SelectValue(QStringLiteral("SELECT ARC_PHAT FROM GN_PAKAC WHERE COD_EMPR = 1"))
                   .ToString()
                   .trimmed();
    std::fprintf(
        stderr, "demo company of %lld employees, %lld movements, ready in %lld ms\n",
        static_cast<long long>(
            db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1"))
                .ToInt64()),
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
    // The lambda copies a pointer to a string literal, which outlives the loop. Real time is used
    // because the work happens in the server process, whose CPU time isn't counted here. With
    // peers there are five iterations, so the median is the third value.
    benchmark::RegisterBenchmark(
        (std::string("BM_GenerarReporte/detailed/") + format).c_str(),
        [format](benchmark::State& state) { Generate(state, QString::fromLatin1(format)); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(!PeersFolder().isEmpty()       ? 5
                     : format == std::string("PDF") ? 1
                                                    : 2)
        ->UseRealTime();
  }
  // Registered after the reports because it reads the FP3 one.
  benchmark::RegisterBenchmark("BM_PreviewFirstPageOfTheFp3", BM_PreviewFirstPageOfTheFp3)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (qEnvironmentVariableIsSet("SHOW_SERVER_LOG"))
    std::fprintf(stderr, "%s\n", qPrintable(f.server->Log()));
  // The client disconnects while the server is still running; the log above is also read before
  // the server goes.
  f.connection.reset();
  f.server.reset();
  return 0;
}
