// What the framework's tracing costs: the server's call frame around every Generic function,
// developer log entries, and merging the error log's XML.
//   scripts/bench   (or build/bench/diagnostics_bench)

#include <benchmark/benchmark.h>

#include "connection_registry.h"
#include "diagnostics/TnxDevLog.h"
#include "generic_call.h"
#include "server_context.h"

namespace {

using namespace orvane;

// The frame alone, around a function that does nothing.
void BM_GenericFrame(benchmark::State& state) {
  server::ServerConfig config;
  config.trace = state.range(0) != 0;
  server::ServerContext context(config);
  server::ServerConnection connection("bench");
  const server::GenericFunction nada = [](server::CallContext&, const VariantList&, VariantList&,
                                          QString&) { return 0; };
  for (auto _ : state) {
    server::CallContext call{connection, context};
    VariantList data{Variant(1)}, out;
    QString error;
    benchmark::DoNotOptimize(server::RunGenericFunction(call, "Nada", nada, data, out, error));
  }
}
BENCHMARK(BM_GenericFrame)->ArgName("trace")->Arg(0)->Arg(1);

// "&Ping" through the server's Generic method, without the network.
void BM_GenericPing(benchmark::State& state) {
  server::ServerConfig config;
  server::ServerContext context(config);
  server::ServerConnection connection("bench");
  const auto* generic = context.Methods().Find(QStringLiteral("Generic"));
  for (auto _ : state) {
    server::CallContext call{connection, context};
    VariantList args{Variant{Variant("&Ping")}, Variant::EmptyArray()};
    benchmark::DoNotOptimize(generic->handler(call, args));
  }
}
BENCHMARK(BM_GenericPing);

void BM_DevLogEntry(benchmark::State& state) {
  TnxDevLog log;
  log.SetEntorno(TTipoEntorno::teCliente);
  log.SetDebugMode(true);
  for (auto _ : state) {
    if (state.range(0)) {
      log.Add(QStringLiteral("Registros"), 1234.5);
    } else {
      log.Add(QStringLiteral("Registros"));
    }
    if (log.Lineas().size() > 10000) log.Clear(false);
  }
}
BENCHMARK(BM_DevLogEntry)->ArgName("double")->Arg(0)->Arg(1);

// A worker's 1,000 errors merged into a log that holds one, then written out again.
void BM_ErrorLogMerge(benchmark::State& state) {
  TnxDevLog fuente;
  for (int i = 0; i < state.range(0); ++i) {
    fuente.AddError(QStringLiteral("Empleado sin contrato vigente"), QString::number(i),
                    QStringLiteral("COD_EMPL=%1").arg(i), QStringLiteral("Procesar"));
  }
  const QString xml = fuente.GetXMLErrors();
  for (auto _ : state) {
    TnxDevLog destino;
    destino.AddWarning(QStringLiteral("primera"));
    destino.AppendErrors(xml);
    benchmark::DoNotOptimize(destino.GetXMLErrors());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ErrorLogMerge)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
