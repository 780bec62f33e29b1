// The data grid over 100,000 rows of payroll movements: opening it (binding the data source,
// laying out and painting the first screen), jumping to the last row (moving the cursor and
// painting there), and the memory the grid adds to the dataset's. The grid reads rows in place,
// so none of these depends on the number of rows beyond the scroll bar's range.
//
//   build/bench/grid_bench                (or scripts/bench)
//   targets: open <= 50 ms, jump to last <= 20 ms, memory growth <= 10 % of the dataset's

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <memory>

#include "components/TOrvaneDBgrid.h"
#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"

using namespace orvane;
using namespace orvane::data;

namespace {

constexpr int kRows = 100000;

QApplication& App() {
  static int argc = 1;
  static char name[] = "grid_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// Movements of 2,500 employees: code, contract, name, account, account name, cost centre,
// nature, month, amount.
std::unique_ptr<ClientDataSet> Movements(int filas = kRows) {
  auto ds = std::make_unique<ClientDataSet>();
  FieldDefs& defs = ds->FieldDefs();
  defs.Add("COD_EMPL", FieldType::Float);
  defs.Add("NRO_CONT", FieldType::String, 12);
  defs.Add("NOM_EMPL", FieldType::String, 40);
  defs.Add("COD_CUEN", FieldType::String, 30);
  defs.Add("NOM_CUEN", FieldType::String, 60);
  defs.Add("CCO_RELA", FieldType::String, 30);
  defs.Add("NAT_TRAN", FieldType::FixedChar, 1);
  defs.Add("MES_PROC", FieldType::Smallint);
  defs.Add("VAL_TRAN", FieldType::Float);
  static const char* const kCuentas[] = {"Sueldos y salarios",  "Horas extras y recargos",
                                         "Aportes a pensiones", "Cesantías consolidadas",
                                         "Vacaciones",          "Dotación a trabajadores"};
  ds->BeginLoad();
  for (int i = 0; i < filas; ++i) {
    const int empleado = i % 2500;
    ds->LoadRow(VariantList{Variant(80000000.0 + empleado),
                            Variant(QStringLiteral("C-%1").arg(empleado, 8, 10, QLatin1Char('0'))),
                            Variant(QStringLiteral("Empleado número %1 Gómez").arg(empleado)),
                            Variant(QStringLiteral("5105%1").arg(i % 97, 6, 10, QLatin1Char('0'))),
                            Variant(QString::fromUtf8(kCuentas[i % 6])),
                            Variant(QStringLiteral("CC%1").arg(i % 120, 4, 10, QLatin1Char('0'))),
                            Variant(i % 3 ? "D" : "C"), Variant::FromInt16(int16_t(1 + i % 12)),
                            Variant(1000.0 * (i % 977) + 0.25)});
  }
  ds->Open();
  return ds;
}

struct Pantalla {
  DataSource source;
  TOrvaneDBgrid grid;
  Pantalla() {
    grid.resize(1000, 600);
    grid.show();
  }
  void Pintar() {
    grid.viewport()->repaint();
    QApplication::processEvents();
  }
};

void GridOpen(benchmark::State& state) {
  App();
  auto ds = Movements();
  for (auto _ : state) {
    state.PauseTiming();
    auto pantalla = std::make_unique<Pantalla>();
    pantalla->source.SetDataSet(ds.get());
    QApplication::processEvents();
    state.ResumeTiming();
    pantalla->grid.SetDataSource(&pantalla->source);
    pantalla->Pintar();
    state.PauseTiming();
    pantalla.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(GridOpen)->Unit(benchmark::kMillisecond);

void JumpToLast(benchmark::State& state) {
  App();
  auto ds = Movements();
  Pantalla pantalla;
  pantalla.source.SetDataSet(ds.get());
  pantalla.grid.SetDataSource(&pantalla.source);
  pantalla.Pintar();
  for (auto _ : state) {
    state.PauseTiming();
    ds->First();
    pantalla.Pintar();
    state.ResumeTiming();
    ds->Last();
    pantalla.Pintar();
  }
  if (pantalla.grid.currentIndex().row() != kRows - 1) state.SkipWithError("not on the last row");
}
BENCHMARK(JumpToLast)->Unit(benchmark::kMillisecond);

// The heap a grid on the screen takes over a dataset of `filas` rows, after opening, painting and
// jumping to the last row; the dataset has moved through its rows once before, so that its own
// position tables count as the dataset's.
double GridMB(int filas, double* datasetMB) {
  const size_t antes = mallinfo2().uordblks;
  auto ds = Movements(filas);
  ds->Last();
  ds->First();
  const size_t conDatos = mallinfo2().uordblks;
  Pantalla pantalla;
  pantalla.source.SetDataSet(ds.get());
  pantalla.grid.SetDataSource(&pantalla.source);
  pantalla.Pintar();
  ds->Last();
  pantalla.Pintar();
  if (datasetMB != nullptr) *datasetMB = static_cast<double>(conDatos - antes) / (1024.0 * 1024.0);
  return static_cast<double>(mallinfo2().uordblks - conDatos) / (1024.0 * 1024.0);
}

// What the grid adds to the dataset's memory because of its rows: the grid over 100,000 rows
// against the same grid over none (its window's backing store and the style's caches are the
// same for both).
void Memory(benchmark::State& state) {
  App();
  GridMB(100, nullptr);  // what the process spends once on its first grid: fonts, glyphs
  double datasetMB = 0, vacioMB = 0, llenoMB = 0;
  for (auto _ : state) {
    vacioMB = GridMB(0, nullptr);
    llenoMB = GridMB(kRows, &datasetMB);
  }
  state.counters["dataset_MB"] = datasetMB;
  state.counters["grid_empty_MB"] = vacioMB;
  state.counters["grid_full_MB"] = llenoMB;
  state.counters["growth_pct"] = 100.0 * (llenoMB - vacioMB) / datasetMB;
}
BENCHMARK(Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
