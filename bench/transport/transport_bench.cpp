// The transport's speed on loopback against a real orvane-appserver on SQLite:
//  - "&Ping" through Generic on one connection, and on 32 connections at once;
//  - one small statement through a provider (SELECT 1, one row of a company's table);
//  - opening 100,000 rows of the report selection's shape into a VClientDataSet, beside SQLite
//    running and stepping the same query in this process.
// Run: build/bench/transport_bench (scripts/bench runs every benchmark).

#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

#include "platform/db/database.h"
#include "platform/rpc/channel.h"
#include "platform/rpc/class_registry.h"
#include "platform/rpc/row_codec.h"
#include "platform/rpc/wire.h"
#include "proto/orvane.grpc.pb.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "server_process.h"

using namespace orvane;

namespace {

constexpr int kRows = 100000;
const char kPassword[] = "bench-Orvane";

// The selection's fifteen columns (floats, short texts, small integers), one table.
const char kCreate[] =
    "CREATE TABLE BE_QBE (COD_EMPL DOUBLE PRECISION, COD_INTE VARCHAR(10), NRO_CONT VARCHAR(12), "
    "NOM_EMPL VARCHAR(25), APE_EMPL VARCHAR(25), COD_IPRO SMALLINT, NOM_IPRO VARCHAR(40), "
    "COD_CUEN VARCHAR(30), NAT_TRAN CHAR(1), NOM_CUEN VARCHAR(60), CCO_RELA VARCHAR(30), "
    "CAM_ADI2 VARCHAR(20), CAM_ADI3 VARCHAR(20), COD_CONC SMALLINT, FEC_PROC TIMESTAMP)";
const char kSelect[] =
    "SELECT COD_EMPL, COD_INTE, NRO_CONT, NOM_EMPL, APE_EMPL, COD_IPRO, NOM_IPRO, COD_CUEN, "
    "NAT_TRAN, NOM_CUEN, CCO_RELA, CAM_ADI2, CAM_ADI3, COD_CONC, EXTRACT(MONTH FROM FEC_PROC) "
    "MES_PROC FROM BE_QBE";

struct Server {
  QTemporaryDir dir;
  QString file;
  std::unique_ptr<test::ServerProcess> process;

  Server() {
    file = dir.filePath(QStringLiteral("bench.db"));
    process = std::make_unique<test::ServerProcess>(
        QStringLiteral("orvane-appserver"),
        QStringList{QStringLiteral("--db"), QStringLiteral("sqlite:") + file,
                    QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                    QStringLiteral("--init-demo"), QStringLiteral("--demo-password"),
                    QString::fromLatin1(kPassword)});
    auto db = db::Connection::Open(QStringLiteral("sqlite:") + file);
    db->ExecuteScript(QString::fromLatin1(kCreate));
    auto bulk = db->BulkInsertInto(
        QStringLiteral("BE_QBE"),
        QStringLiteral("COD_EMPL,COD_INTE,NRO_CONT,NOM_EMPL,APE_EMPL,COD_IPRO,NOM_IPRO,COD_CUEN,"
                       "NAT_TRAN,NOM_CUEN,CCO_RELA,CAM_ADI2,CAM_ADI3,COD_CONC,FEC_PROC")
            .split(QLatin1Char(',')));
    for (int i = 0; i < kRows; ++i) {
      const int e = i % 150;
      bulk->AddRow(
          {Variant(double(79000000 + e)), Variant(QStringLiteral("I%1").arg(e)),
           Variant(QStringLiteral("C-%1").arg(e, 6, 10, QLatin1Char('0'))),
           Variant(QStringLiteral("Nombre %1").arg(e)),
           Variant(QStringLiteral("Apellido Apellido %1").arg(e)),
           Variant::FromInt16(int16_t(i % 12)), Variant(QStringLiteral("Indicador %1").arg(i % 12)),
           Variant(QStringLiteral("51050%1").arg(i % 40)), Variant(i % 9 ? "D" : "C"),
           Variant(QStringLiteral("Cuenta de gasto de personal %1").arg(i % 40)),
           Variant(QStringLiteral("CC%1").arg(i % 25)),
           Variant(QStringLiteral("PRY-%1").arg(i % 7)), Variant(QString()),
           Variant::FromInt16(int16_t(100 + i % 60)), Variant::FromDate(46023.0 + i % 365)});
    }
    bulk->Finish();
  }
};

Server& TheServer() {
  static Server server;
  return server;
}

std::unique_ptr<VDCOMConnection> Login() {
  auto c = std::make_unique<VDCOMConnection>();
  c->SetComputerName(TheServer().process->Endpoint());
  c->SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
  Variant data{Variant("ORVANE"),     Variant("ADMIN"),    Variant(kPassword),   Variant("D"),
               Variant::FromInt32(1), Variant("ZPelcora"), Variant("127.0.0.1"), Variant("DCOM")};
  Variant answer, error;
  if (c->AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt() != 0) {
    std::fprintf(stderr, "login failed: %s\n", qPrintable(error.ToString()));
    std::abort();
  }
  return c;
}

// CPU seconds a process has used so far (user and system, every thread).
double ProcessCpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  // the fields after the program name, which is in parentheses
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU time per call of both processes, beside the wall-clock rate: the machine's other load
// moves the rate, hardly the CPU each call costs.
class CpuPerCall {
 public:
  CpuPerCall() : server_(ProcessCpuSeconds(TheServer().process->Pid())), client_(OwnCpuSeconds()) {}
  void Report(benchmark::State& state, int64_t calls) const {
    if (calls <= 0) return;
    state.counters["server_us"] =
        (ProcessCpuSeconds(TheServer().process->Pid()) - server_) * 1e6 / double(calls);
    state.counters["client_us"] = (OwnCpuSeconds() - client_) * 1e6 / double(calls);
  }

 private:
  double server_;
  double client_;
};

void Ping(VDCOMConnection& c) {
  Variant request{Variant("&Ping")}, response = Variant::EmptyArray();
  if (c.AppServer().Call(QStringLiteral("Generic"), {request, response}).ToInt() != 0) std::abort();
}

void BM_PingOneConnection(benchmark::State& state) {
  auto c = Login();
  const CpuPerCall cpu;
  for (auto _ : state) Ping(*c);
  cpu.Report(state, state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PingOneConnection)->UseRealTime()->MinTime(2.0);

// The bare round trip of the transport, for comparison: a keep-alive beat, waited for the way
// the connection waits for its late-bound calls.
void BM_BareRoundTrip(benchmark::State& state) {
  auto c = Login();
  auto channel = rpc::MakeChannel(TheServer().process->Endpoint());
  auto stub = wire::AppServer::NewStub(channel);
  wire::ConnectionRef ref;
  ref.set_connection_id(c->ConnectionId().toStdString());
  grpc::CompletionQueue queue;
  const CpuPerCall cpu;
  for (auto _ : state) {
    grpc::ClientContext context;
    wire::Empty reply;
    grpc::Status status;
    stub->AsyncKeepAlive(&context, ref, &queue)->Finish(&reply, &status, &reply);
    void* tag = nullptr;
    bool ok = false;
    if (!queue.Next(&tag, &ok) || !status.ok()) std::abort();
  }
  cpu.Report(state, state.iterations());
  state.SetItemsProcessed(state.iterations());
  queue.Shutdown();
  void* tag = nullptr;
  bool ok = false;
  while (queue.Next(&tag, &ok)) {
  }
}
BENCHMARK(BM_BareRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_PingParallel(benchmark::State& state) {
  static std::vector<std::unique_ptr<VDCOMConnection>> connections(64);
  if (state.thread_index() == 0) {
    for (int i = 0; i < state.threads(); ++i) {
      if (!connections[i]) connections[i] = Login();
    }
  }
  std::optional<CpuPerCall> cpu;
  if (state.thread_index() == 0) cpu.emplace();
  // every thread waits for the connections at the start of the timed loop, and for the others
  // at its end
  for (auto _ : state) Ping(*connections[static_cast<size_t>(state.thread_index())]);
  if (cpu) cpu->Report(state, state.iterations() * state.threads());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PingParallel)->Threads(32)->UseRealTime()->MinTime(2.0);

// One small statement through a provider, beside the ping: what a call costs once it borrows a
// pooled database connection and gives it back as it was opened. A statement on a table of a
// company goes through the view that holds it to the user's rights.
void OpenOneRow(benchmark::State& state, const char* sql) {
  auto c = Login();
  struct Count : rpc::RowSink {
    int rows = 0;
    void Fields(const std::vector<rpc::FieldDescriptor>&) override {}
    void Rows(rpc::RowReader&, int n) override { rows += n; }
  };
  const CpuPerCall cpu;
  for (auto _ : state) {
    Count sink;
    c->ProviderOpen({QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql), {}}, sink);
    if (sink.rows != 1) std::abort();
  }
  cpu.Report(state, state.iterations());
  state.SetItemsProcessed(state.iterations());
}
void BM_SelectOne(benchmark::State& state) { OpenOneRow(state, "SELECT 1 FROM DUAL"); }
BENCHMARK(BM_SelectOne)->UseRealTime()->MinTime(2.0);
void BM_SelectOneCompanyRow(benchmark::State& state) {
  OpenOneRow(state, "SELECT NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR = 1");
}
BENCHMARK(BM_SelectOneCompanyRow)->UseRealTime()->MinTime(2.0);

size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_OpenSelectionRemote(benchmark::State& state) {
  auto c = Login();
  size_t memory = 0;
  for (auto _ : state) {
    VClientDataSet qry;
    qry.SetRemoteServer(c.get());
    qry.SetProviderName(QStringLiteral("DtsPQbe"));
    qry.SetCommandText(QString::fromLatin1(kSelect));
    const size_t before = HeapInUse();
    qry.Open();
    memory = HeapInUse() - before;
    if (qry.RecordCount() != kRows) std::abort();
    state.PauseTiming();
    qry.Close();
    state.ResumeTiming();
  }
  state.counters["rows"] = kRows;
  state.counters["dataset_MB"] = double(memory) / (1024 * 1024);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OpenSelectionRemote)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Split of the remote open: the server and the wire alone (rows received, not decoded) ...
void BM_FetchSelectionOnly(benchmark::State& state) {
  auto c = Login();
  struct Count : rpc::RowSink {
    int rows = 0;
    void Fields(const std::vector<rpc::FieldDescriptor>&) override {}
    void Rows(rpc::RowReader&, int n) override { rows += n; }
  };
  for (auto _ : state) {
    Count sink;
    c->ProviderOpen({QStringLiteral("DtsPQbe"), QString::fromLatin1(kSelect), {}}, sink);
    if (sink.rows != kRows) std::abort();
  }
}
BENCHMARK(BM_FetchSelectionOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// What SQLite itself needs: run the same statement in this process (through the database layer,
// whose SQLite functions the dialect uses) and step every row.
void BM_StepSelectionInProcess(benchmark::State& state) {
  auto db = db::Connection::Open(QStringLiteral("sqlite:") + TheServer().file);
  auto query = db->Prepare(QString::fromLatin1(kSelect));
  for (auto _ : state) {
    query->Execute();
    int rows = 0;
    while (query->Next()) ++rows;
    if (rows != kRows) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StepSelectionInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same, reading every value as the server does before it sends them.
void BM_StepAndReadSelectionInProcess(benchmark::State& state) {
  auto db = db::Connection::Open(QStringLiteral("sqlite:") + TheServer().file);
  auto query = db->Prepare(QString::fromLatin1(kSelect));
  for (auto _ : state) {
    query->Execute();
    int rows = 0;
    while (query->Next()) {
      for (int c = 0; c < query->ColumnCount(); ++c) benchmark::DoNotOptimize(query->Value(c));
      ++rows;
    }
    if (rows != kRows) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StepAndReadSelectionInProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// ... and reading every value into the rows of the wire, the way the server streams them.
void BM_StepAndEncodeSelectionInProcess(benchmark::State& state) {
  auto db = db::Connection::Open(QStringLiteral("sqlite:") + TheServer().file);
  auto query = db->Prepare(QString::fromLatin1(kSelect));
  std::string chunk;
  for (auto _ : state) {
    query->Execute();
    int rows = 0;
    chunk.clear();
    rpc::RowWriter writer(&chunk);
    std::vector<ValueView> values(static_cast<size_t>(query->ColumnCount()));
    VariantList spares(values.size());
    while (query->Next()) {
      query->ReadRow(values.data(), spares.data());
      for (const ValueView& v : values) writer.Write(v);
      ++rows;
      if (writer.Size() >= rpc::kChunkBytes) {
        writer.Finish();
        writer.Restart(&chunk);
      }
    }
    writer.Finish();
    if (rows != kRows) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StepAndEncodeSelectionInProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TheServer();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
