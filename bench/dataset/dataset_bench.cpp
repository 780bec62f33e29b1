// The dataset on 100,000 rows of the costs report's selection (the 15 columns of QryQbe):
// appending, ordering by two fields, an unindexed Locate of the last row, writing and reading
// the XML packet (from memory, and from a file against pugixml parsing and walking the same
// file), and the memory the rows take.
//
//   build/bench/dataset_bench            (or scripts/bench)

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <pugixml.hpp>

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/data/client_dataset.h"

using namespace orvane;
using namespace orvane::data;

namespace {

// Measures the dataset class through its public calls on one fixed body of generated rows. The
// rows are built once, on first use, and shared by the benchmarks. All but the append test start
// from a dataset filled from them by the bulk path, and those that edit or reorder it work on
// their own copy. The file comparison keeps its own timings and reports them as counters, as the
// memory test does with its heap reading.
constexpr int kRows = 100000;

// The order of the columns is a contract with Rows(): values are matched to fields by position,
// never by name. A column added here needs its value at the same place in every generated row.
void DefineSelection(DataSet& ds) {
  FieldDefs& defs = ds.FieldDefs();
  defs.Clear();
  defs.Add("COD_EMPL", FieldType::Float);
  defs.Add("COD_INTE", FieldType::String, 10);
  defs.Add("NRO_CONT", FieldType::String, 12);
  defs.Add("NOM_EMPL", FieldType::String, 25);
  defs.Add("APE_EMPL", FieldType::String, 25);
  defs.Add("COD_IPRO", FieldType::Smallint);
  defs.Add("NOM_IPRO", FieldType::String, 40);
  defs.Add("COD_CUEN", FieldType::String, 30);
  defs.Add("NAT_TRAN", FieldType::FixedChar, 1);
  defs.Add("NOM_CUEN", FieldType::String, 60);
  defs.Add("CCO_RELA", FieldType::String, 30);
  defs.Add("CAM_ADI2", FieldType::String, 20);
  defs.Add("CAM_ADI3", FieldType::String, 20);
  defs.Add("COD_CONC", FieldType::Smallint);
  defs.Add("MES_PROC", FieldType::Float);
}

// Movements of about 2,000 employees over a year, as the selection would bring them.
const std::vector<VariantList>& Rows() {
  // A function-local static, so the 100,000 rows are generated by the first caller and later
  // callers get the same vector by reference.
  static const std::vector<VariantList> rows = [] {
    const char* names[] = {"José",   "María", "Ana Lucía", "Luis Fernando",
                           "Martha", "Ñusta", "Pedro"};
    const char* surnames[] = {"Peña Gómez", "Rodríguez", "Gutiérrez Ríos", "Muñoz",
                              "López Cárdenas"};
    const char* accounts[] = {"Sueldos y salarios",
                              "Horas extras y recargos",
                              "Aportes a fondos de pensiones",
                              "Cesantías consolidadas",
                              "Vacaciones",
                              "Dotación y suministro a trabajadores"};
    std::vector<VariantList> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      // Employees repeat every 2,000 rows, which gives each of them 50 rows (100,000 / 2,000). The
      // code, contract and name hang on the employee, while account, centre, concept and month
      // follow the row number.
      const int employee = i % 2000;
      // Row 4003, for example, is employee 3: code 79000003, "E00003", "C-00000003", Luis Fernando
      // Muñoz, account "5105000026", nature "D", centre "CC0043", a null CAM_ADI3 (4003 % 5 is 3),
      // concept 143 and month 8.
      out.push_back(
          {79000000.0 + employee, QStringLiteral("E%1").arg(employee, 5, 10, QLatin1Char('0')),
           QStringLiteral("C-%1").arg(employee, 8, 10, QLatin1Char('0')),
           QString::fromUtf8(names[employee % 7]), QString::fromUtf8(surnames[employee % 5]),
           Variant::FromInt16(static_cast<int16_t>(i % 40)),
           QStringLiteral("Elemento PEP %1").arg(i % 40),
           QStringLiteral("5105%1").arg(i % 97, 6, 10, QLatin1Char('0')), i % 3 ? "D" : "C",
           QString::fromUtf8(accounts[i % 6]),
           QStringLiteral("CC%1").arg(i % 120, 4, 10, QLatin1Char('0')), "",
           i % 5 ? Variant::Null() : Variant("Adicional"),
           Variant::FromInt16(static_cast<int16_t>(100 + i % 60)), 1.0 + i % 12});
    }
    return out;
  }();
  return rows;
}

// Fills a dataset without the edit cycle: fields first, then BeginLoad, the rows, and Open last.
// The caller owns the result, so its edits and ordering do not reach another benchmark.
std::unique_ptr<ClientDataSet> LoadedSelection() {
  auto ds = std::make_unique<ClientDataSet>();
  DefineSelection(*ds);
  ds->BeginLoad();
  for (const VariantList& row : Rows()) ds->LoadRow(row);
  ds->Open();
  return ds;
}

// The row-by-row path, to set against BulkLoad: every row goes through Append, one SetValue per
// field, and Post.
void AppendWithPost(benchmark::State& state) {
  // Fetched ahead of the loop, so that generating the rows stays out of the timing.
  const auto& rows = Rows();
  for (auto _ : state) {
    ClientDataSet ds;
    DefineSelection(ds);
    ds.CreateDataSet();
    const std::vector<Field*>& fields = ds.Fields();
    for (const VariantList& row : rows) {
      ds.Append();
      // One index serves both lists, which holds only while each row has at least as many values
      // as the dataset has fields.
      for (size_t f = 0; f < fields.size(); ++f) fields[f]->SetValue(row[f]);
      ds.Post();
    }
    benchmark::DoNotOptimize(ds.RecordCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(AppendWithPost)->Unit(benchmark::kMillisecond);

void BulkLoad(benchmark::State& state) {
  // The temporary dataset dies at the end of this statement, so the time covers freeing the rows
  // as well as loading them.
  for (auto _ : state) benchmark::DoNotOptimize(LoadedSelection()->RecordCount());
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BulkLoad)->Unit(benchmark::kMillisecond);

void OrderByTwoFields(benchmark::State& state) {
  auto ds = LoadedSelection();
  // Alternates between two orders, so that no iteration asks for the one already in place. The
  // reported time is therefore an average over both pairs of fields.
  bool flip = false;
  for (auto _ : state) {
    ds->SetIndexFieldNames(flip ? "COD_CUEN;COD_EMPL" : "NOM_EMPL;MES_PROC");
    flip = !flip;
    benchmark::DoNotOptimize(ds->RecNo());
  }
}
BENCHMARK(OrderByTwoFields)->Unit(benchmark::kMillisecond);

void LocateLastRow(benchmark::State& state) {
  auto ds = LoadedSelection();
  // Only the last row has this contract number; its month makes the second key.
  ds->Last();
  ds->Edit();
  ds->FieldByName("NRO_CONT")->SetAsString("C-ÚLTIMO");
  ds->Post();
  // The key is in lower case and the stored value in upper case, so a match needs case folding of
  // "Ú" too, not just of ASCII letters. The month is read while the cursor is still on the edited
  // row (99999 % 12 is 3, so month 4).
  const Variant keys({"c-último", ds->FieldByName("MES_PROC")->AsFloat()});
  for (auto _ : state) {
    // Every search begins from the same cursor position, whatever the previous one left.
    ds->First();
    if (!ds->Locate("NRO_CONT;MES_PROC", keys, LocateOption::CaseInsensitive)) {
      state.SkipWithError("not found");
    }
  }
}
BENCHMARK(LocateLastRow)->Unit(benchmark::kMillisecond);

void LocateLastRowByNumber(benchmark::State& state) {
  auto ds = LoadedSelection();
  ds->Last();
  ds->Edit();
  // Generated codes start at 79000000, so 1.0 occurs in this row alone and the search cannot end
  // earlier.
  ds->FieldByName("COD_EMPL")->SetAsFloat(1.0);
  ds->Post();
  for (auto _ : state) {
    ds->First();
    if (!ds->Locate("COD_EMPL", 1.0)) state.SkipWithError("not found");
  }
}
BENCHMARK(LocateLastRowByNumber)->Unit(benchmark::kMillisecond);

void WriteXml(benchmark::State& state) {
  auto ds = LoadedSelection();
  qint64 bytes = 0;
  for (auto _ : state) {
    const QByteArray packet = ds->DataPacket();
    bytes += packet.size();
    benchmark::DoNotOptimize(packet.data());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(WriteXml)->Unit(benchmark::kMillisecond);

void ReadXml(benchmark::State& state) {
  // Written once outside the loop; only reading it is timed.
  const QByteArray packet = LoadedSelection()->DataPacket();
  for (auto _ : state) {
    ClientDataSet ds;
    ds.LoadDataPacket(packet);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
  state.SetBytesProcessed(state.iterations() * packet.size());
  state.counters["packet_MB"] = static_cast<double>(packet.size()) / 1e6;
}
BENCHMARK(ReadXml)->Unit(benchmark::kMillisecond);

// Takes its list by value because sorting must not disturb the caller's. It needs at least one
// value; an even count averages the middle two, so 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The peer: pugixml reading the file into its own buffer, parsing it in place and visiting every
// attribute of every row (the least any reader of the packet must do).
size_t PugixmlParseAndWalk(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const qint64 size = file.size();
  // The document takes ownership of this buffer and releases it with pugixml's own deallocator, so
  // it has to come from the matching allocator.
  char* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(size_t(size)));
  file.read(buffer, size);
  pugi::xml_document doc;
  // These are pugixml's default flags without the conversion of whitespace in attributes.
  doc.load_buffer_inplace_own(buffer, size_t(size),
                              pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol);
  size_t touched = 0;
  // A missing element yields a null node rather than an error, so a file of another shape gives
  // zero rows and a result of 0.
  for (pugi::xml_node row = doc.child("DATAPACKET").child("ROWDATA").child("ROW"); row;
       row = row.next_sibling("ROW")) {
    for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute())
      touched += std::strlen(a.value()) + std::strlen(a.name());
  }
  return touched;
}

// LoadFromFile and the peer on the same file, in pairs; medians of each and their ratio.
void ReadXmlFileAgainstPugixml(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("selection.xml"));
  const QByteArray packet = LoadedSelection()->DataPacket();
  {
    // The inner scope closes the file, which flushes it before either reader opens it.
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(packet) != packet.size()) {
      state.SkipWithError("cannot write the packet file");
      return;
    }
  }
  const auto timed = [](auto&& read) {
    QElapsedTimer timer;
    timer.start();
    read();
    return double(timer.nsecsElapsed()) / 1e6;
  };
  const auto readOurs = [&] {
    ClientDataSet ds;
    ds.LoadFromFile(path);
    benchmark::DoNotOptimize(ds.RecordCount());
  };
  const auto readPeer = [&] { benchmark::DoNotOptimize(PugixmlParseAndWalk(path)); };
  std::vector<double> ours, peer;
  for (auto _ : state) {
    // A first pair warms the page cache and the heap; then each goes first in every other pair.
    readOurs();
    readPeer();
    // Pair 0 runs ours then the peer, pair 1 the peer then ours, and so on: eight samples each,
    // with neither always reading second.
    for (int pair = 0; pair < 8; ++pair) {
      if (pair % 2) peer.push_back(timed(readPeer));
      ours.push_back(timed(readOurs));
      if (pair % 2 == 0) peer.push_back(timed(readPeer));
    }
  }
  const double mb = double(packet.size()) / 1e6;
  state.counters["packet_MB"] = mb;
  state.counters["ours_ms"] = Median(ours);
  state.counters["pugixml_ms"] = Median(peer);
  state.counters["ours_MBps"] = mb / Median(ours) * 1e3;
  state.counters["pugixml_MBps"] = mb / Median(peer) * 1e3;
  // Above 1 means ours is faster: 100 ms for the peer against 150 ms for ours gives 0.67.
  state.counters["speed_vs_pugixml"] = Median(peer) / Median(ours);  // goal >= 0.5
}
// One iteration already holds the eight pairs. The framework's own time mixes both readers and the
// warm-up, so the counters are the result.
BENCHMARK(ReadXmlFileAgainstPugixml)->Iterations(1)->Unit(benchmark::kMillisecond);

// Heap the loaded dataset holds (records, order, change log), measured once per iteration.
void Memory(benchmark::State& state) {
  (void)Rows();  // the source rows are not the dataset's
  double megabytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto ds = LoadedSelection();
    ds->SetIndexFieldNames("NOM_EMPL;MES_PROC");
    // Read while the dataset is alive and after the order is set, so the difference includes both.
    megabytes = static_cast<double>(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
    benchmark::DoNotOptimize(ds->RecordCount());
  }
  state.counters["dataset_MB"] = megabytes;
}
BENCHMARK(Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
